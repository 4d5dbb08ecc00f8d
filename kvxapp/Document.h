#ifndef KVXAPP_DOCUMENT_H
#define KVXAPP_DOCUMENT_H

#include "kvxcore/base/KindTest.h"
#include "kvxcore/files/File.h"
#include "kvxcore/containers/ChainPool.h"
#include "kvxcore/containers/GroupedIndex.h"
#include "kvxcore/base/Owner.h"
#include "kvxcore/strings/String.h"
#include "kvxcore/containers/NodeIndex.h"

#include <map>
#include <unordered_set>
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

    // Told as sections (not global sections) enter and leave the document,
    // so a view can keep its own index of them instead of scanning.
    class Watcher {
    public:
        virtual ~Watcher() = default;
        virtual void sectionAdded(KVXAppSection* section) = 0;
        // Also for a section deleted elsewhere: then only its address may be used.
        virtual void sectionRemoved(KVXAppSection* section) = 0;
        // The document is going; nothing more may be asked of it.
        virtual void documentEnded() = 0;
    };

    KVXAppDocument();
    ~KVXAppDocument() override;

    // With a reference section, directly behind it (after) or in front of it;
    // without one, at the back (after) or the front. A global section goes
    // among the global sections instead (setGlobalSection), whatever the
    // reference and the after flag.
    void addSection(KVXAppSection* section, bool own, KVXAppSection* reference, bool after);
    // Returns the section, or null when it was owned here and deleted. A
    // section removed but still owned here is deleted when the document
    // ends, unless another owner takes it first.
    KVXAppSection* removeSection(KVXAppSection* section, bool deleteSection);

    void save(const KVXCore::KVXFile& file, const KVXCore::KVXString& password,
              const KVXCore::KVXString& sourceProductVendor, const KVXCore::KVXString& sourceProductName,
              const KVXCore::KVXString& sourceProductVersion, const KVXCore::KVXString& kvxProductVendor,
              const KVXCore::KVXString& kvxProductVersion, int32_t contentMergeMode, int32_t deflateLevel);

    uint32_t sectionCount() const { return uint32_t(_sectionIndex.size()); }
    bool holdsSection(const KVXAppSection* section) const;
    // The sections front to back.
    std::vector<KVXAppSection*> sections() const;
    // The user gave a held section another plot order: before the document
    // order is next walked, the section takes its place there by plot order
    // among the others, which keep theirs. So a save writes the sheets in
    // the order they are shown. Others are ignored.
    void plotOrderChanged(KVXAppSection* section);
    std::vector<KVXAppSection*> sectionsOfType(const KVXCore::KVXString& type) const;

    // One global section per type; a later one of the same type replaces it.
    // The document observes it (it leaves the document when deleted
    // elsewhere) and gives it to the sections of its type.
    void setGlobalSection(KVXAppGlobalSection* globalSection);
    std::vector<KVXAppGlobalSection*> globalSections() const;
    bool holdsGlobalSection(const KVXAppGlobalSection* globalSection) const;

    // Not owned; a watcher added twice is told once.
    void addWatcher(Watcher* watcher);
    void removeWatcher(Watcher* watcher);

    KVXToolkit::KVXManifest* manifest() const { return _manifest; }
    void setManifest(KVXToolkit::KVXManifest* manifest) { _manifest = manifest; }

    void ownershipReleased(KVXCore::KVXOwnable* ownable) override;
    void ownableDeleted(KVXCore::KVXOwnable* ownable) override;

protected:
    // Shows the held sections in the given order, which names each of them
    // once, as removing them all and adding them back at the end in that
    // order would (the sections by type follow it too), in one pass and
    // without telling the watchers: the sections stay in the document.
    void _reorderSections(const std::vector<KVXAppSection*>& order);
    // Whether any watcher is told of sections coming and going.
    bool _watched() const { return !_watchers.empty(); }
    // For a document no watcher watches: removes every held section (not
    // the global ones) as removeSection one at a time front to back would,
    // deleting those owned here, with the lists emptied at once.
    void _removeAllSections();

private:
    typedef KVXCore::KVXChainPool<KVXAppSection*> _Order;
    typedef KVXCore::KVXGroupedIndex<KVXCore::KVXString, KVXAppSection*> _ByType;

    static const KVXCore::KVXOwnable* _Key(const KVXAppSection* section);
    // The order node of the held section whose ownable part that is, or kNone.
    _Order::Node _heldNode(const KVXCore::KVXOwnable* key) const;
    // The key of a held section's order node, by which the index finds it.
    auto _keyOfNode() const
    {
        return [this](_Order::Node node) -> const void* { return _Key(_orderNodes.value(node)); };
    }
    void _forget(_Order::Node held);
    void _addGlobalSection(KVXAppGlobalSection* globalSection, bool own);
    // The section as a global section, or null; cast only for a class of
    // global sections, as thousands of plain ones come and go.
    KVXAppGlobalSection* _asGlobal(KVXAppSection* section);
    // Takes a global section out of the map and out of its sections.
    bool _forgetGlobalSection(const KVXCore::KVXOwnable* globalSection);
    // A removed section still owned here, or one no longer.
    void _keepRemoved(KVXAppSection* section);
    // Moves the sections whose plot order changed to their places; one pass
    // over the order, whatever the number of changes since the last.
    void _settleOrder() const;
    // The order as it stands, settled or not.
    std::vector<KVXAppSection*> _orderedSections() const;
    // Empties every list of held sections, the global ones apart.
    void _clearSectionLists();

    // The held sections by their ownable part, as deletion notices name them:
    // their order nodes, each leading to its section; never walked.
    KVXCore::KVXNodeIndex _sectionIndex;
    // Where each held section stands among the sections of its type, by its
    // order node, so it leaves them at once.
    std::vector<_ByType::Place> _typePlaces;
    KVXCore::KVXKindTest<KVXAppGlobalSection> _isGlobal;
    std::map<KVXCore::KVXString, KVXAppGlobalSection*> _globalSections;
    _ByType _sectionsByType;
    // Settled when walked, so a reorder of every sheet costs one pass.
    mutable _Order _orderNodes;
    mutable _Order::Chain _documentOrder;
    mutable std::unordered_set<const KVXCore::KVXOwnable*> _unsettled;
    // Sections and global sections out of the document that it still owns.
    std::map<const KVXCore::KVXOwnable*, KVXAppSection*> _removedOwned;
    KVXToolkit::KVXManifest* _manifest;
    std::vector<Watcher*> _watchers;
};

} // namespace KVXApplicationFramework

#endif
