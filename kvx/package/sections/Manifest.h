#ifndef KVX_PACKAGE_MANIFEST_H
#define KVX_PACKAGE_MANIFEST_H

#include "kvx/package/xml/XML.h"
#include "kvx/package/reader/ManifestReader.h"
#include "kvx/package/utility/PropertyContainer.h"

#include "kvxcore/base/KindTest.h"
#include "kvxcore/containers/GroupedIndex.h"
#include "kvxcore/containers/IdTable.h"
#include "kvxcore/strings/String.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

namespace KVXToolkit {

class KVXContentManager;
class KVXGlobalSection;

// The model of a package's "manifest.xml": its document interfaces, its
// properties, its content documents and its sections. Filled by a parse or
// by the package writer; written in the manifest form.
class KVXManifest : public KVXManifestReader, public KVXXMLSerializable, public KVXPropertyContainer {
public:
    typedef std::vector<KVXSection*> SectionList;

    // Version 6.0 and a new owned content manager. Sections, resources and
    // contents read through a manifest given the package reader take their
    // bytes from it.
    explicit KVXManifest(const KVXCore::KVXString& objectId, KVXPackageReader* reader = nullptr);
    // Deletes the interfaces and the sections and content manager it owns.
    ~KVXManifest() override;

    double provideVersion(double version) override;
    const char* provideObjectId(const char* objectId) override;
    KVXDependency* provideDependency(KVXDependency* dependency) override;
    KVXInterface* provideInterface(KVXInterface* interface) override;
    KVXProperty* provideProperty(KVXProperty* property) override;
    KVXSection* provideSection(KVXSection* section) override;
    KVXContent* provideContent(KVXContent* content) override;

    void ownershipReleased(KVXCore::KVXOwnable* ownable) override;
    void ownableDeleted(KVXCore::KVXOwnable* ownable) override;

    // For an owner about to delete every section held here: when the
    // manifest owns none of them, it stops observing them and forgets them
    // all at once, not one deletion at a time, and returns true. Otherwise it
    // changes nothing and returns false.
    bool forgetSectionsOwnedElsewhere();
    // The latest section provided under that name, or null.
    KVXSection* findSection(const KVXCore::KVXString& name) const;
    void setContentManager(KVXContentManager* manager, bool own, bool deletePrevious);
    // Raises KVXDoesNotExistException "There must be at least one document
    // interface" after the start of "Manifest" when it holds none.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    double version() const { return _version; }
    const KVXCore::KVXString& objectId() const { return _objectId; }
    // In the order provided; a section is listed once.
    const SectionList& sections() const;
    const SectionList& globalSections() const;
    bool holdsSection(const KVXSection* section) const;
    // Interfaces in object-id order.
    std::vector<KVXInterface*> interfaces() const;
    // The sections of a type in the order provided.
    SectionList sectionsOfType(const KVXCore::KVXString& type) const;
    KVXContentManager* contentManager() const { return _contentManager; }
    // For the package writer: the manager written from now on, without any
    // change of ownership; returns the one held before.
    KVXContentManager* exchangeContentManager(KVXContentManager* manager);
    // The text "version" carries: "%#2.2g" made locale-free.
    static KVXCore::KVXString VersionText(double version);

private:
    typedef KVXCore::KVXGroupedIndex<KVXCore::KVXString, KVXSection*> _ByType;
    // Where a held section stands, so that it leaves every list at once. The
    // section is the one whose ownable part is the key, so that a hash node,
    // with its link and key, takes 40 bytes: there is one for every section.
    struct _Held {
        _ByType::Place byType;
        uint32_t slot;
        // Entries of the name index that lead here: more than one once the
        // section is provided again after a rename.
        uint32_t names : 31;
        uint32_t global : 1;
        _Held() : slot(0), names(0), global(0) {}
    };
    // Keyed by the ownable part, as deletion notices name it.
    typedef std::unordered_map<const KVXCore::KVXOwnable*, _Held> _HeldIndex;
    static KVXSection* _SectionOf(const _HeldIndex::value_type& held);

    void _forgetSection(_HeldIndex::iterator held);
    // Drops the places of forgotten sections from the two lists.
    void _compact() const;

    double _version;
    KVXCore::KVXString _objectId;
    // A forgotten section leaves a null behind until the lists are next read.
    mutable SectionList _sections;
    mutable SectionList _globalSections;
    mutable size_t _holes;
    _HeldIndex _held;
    // The names as they were provided, each copied once into the table's block.
    KVXCore::KVXIdTable<KVXSection*> _sectionsByName;
    _ByType _sectionsByType;
    std::map<KVXCore::KVXString, KVXInterface*> _interfaces;
    KVXContentManager* _contentManager;
    // Whether a section is a global one, cast for once per class of section.
    KVXCore::KVXKindTest<KVXGlobalSection> _isGlobal;
};

} // namespace KVXToolkit

#endif
