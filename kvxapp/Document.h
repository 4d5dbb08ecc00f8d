#ifndef KVXAPP_DOCUMENT_H
#define KVXAPP_DOCUMENT_H

#include "kvxcore/File.h"
#include "kvxcore/GroupedIndex.h"
#include "kvxcore/Owner.h"
#include "kvxcore/String.h"

#include <list>
#include <map>
#include <vector>

namespace KVXToolkit {
class KVXManifest;
}

namespace KVXApplicationFramework {

class KVXAppGlobalSection;
class KVXAppSection;

// The application view of one open package: its sections in the order the
// user sees them, its global sections, and the manifest it was read through.
class KVXAppDocument : public KVXCore::KVXOwner {
public:
    static constexpr KVXCore::KVXWChar kModelSectionType[] = u"com.quorvex.kvx.zArezi";

    KVXAppDocument();
    ~KVXAppDocument() override;

    // With a reference section, directly behind it (after) or in front of it;
    // without one, at the back (after) or the front.
    void addSection(KVXAppSection* section, bool own, KVXAppSection* reference, bool after);
    // Returns the section, or null when it was owned here and deleted.
    KVXAppSection* removeSection(KVXAppSection* section, bool deleteSection);

    void save(const KVXCore::KVXFile& file, const KVXCore::KVXString& password,
              const KVXCore::KVXString& sourceProductVendor, const KVXCore::KVXString& sourceProductName,
              const KVXCore::KVXString& sourceProductVersion, const KVXCore::KVXString& kvxProductVendor,
              const KVXCore::KVXString& kvxProductVersion, int32_t contentMergeMode, int32_t deflateLevel);

    uint32_t sectionCount() const { return uint32_t(_sectionIndex.size()); }
    bool holdsSection(const KVXAppSection* section) const;
    // The sections front to back.
    std::vector<KVXAppSection*> sections() const;
    std::vector<KVXAppSection*> sectionsOfType(const KVXCore::KVXString& type) const;

    // One global section per type; a later one of the same type replaces it.
    void setGlobalSection(KVXAppGlobalSection* globalSection);
    std::vector<KVXAppGlobalSection*> globalSections() const;

    KVXToolkit::KVXManifest* manifest() const { return _manifest; }
    void setManifest(KVXToolkit::KVXManifest* manifest) { _manifest = manifest; }

    void ownableDeleted(KVXCore::KVXOwnable* ownable) override;

private:
    typedef std::list<KVXAppSection*> _Order;
    typedef KVXCore::KVXGroupedIndex<KVXCore::KVXString, KVXAppSection*> _ByType;
    // Where a held section stands in the other lists, so it leaves them at once.
    struct _Place {
        _Order::iterator order;
        _ByType::Place byType;
    };
    // Keyed by the ownable part, as deletion notices name it.
    typedef std::map<const KVXCore::KVXOwnable*, _Place> _Index;

    static const KVXCore::KVXOwnable* _Key(const KVXAppSection* section);
    void _forget(_Index::iterator held);

    _Index _sectionIndex;
    std::map<KVXCore::KVXString, KVXAppGlobalSection*> _globalSections;
    _ByType _sectionsByType;
    _Order _documentOrder;
    KVXToolkit::KVXManifest* _manifest;
};

} // namespace KVXApplicationFramework

#endif
