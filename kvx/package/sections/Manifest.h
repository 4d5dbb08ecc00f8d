#ifndef KVX_PACKAGE_MANIFEST_H
#define KVX_PACKAGE_MANIFEST_H

#include "kvx/package/xml/XML.h"
#include "kvx/package/reader/ManifestReader.h"
#include "kvx/package/utility/PropertyContainer.h"

#include "kvxcore/base/KindTest.h"
#include "kvxcore/containers/GroupedIndex.h"
#include "kvxcore/containers/IdTable.h"
#include "kvxcore/containers/NodeIndex.h"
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
    // What is kept of a held section beside its list entry: its place among
    // the sections of its type, so that it leaves them at once, and how many
    // entries of the name index lead to it (more than one once it is provided
    // again after a rename). The count takes the place's tail padding.
    struct _Held : _ByType::Place {
        uint32_t names = 0;
    };
    // A held section by its list (the global one with kGlobalNode set) and
    // its entry there; the entry gives the section, hence the key.
    typedef uint32_t _Node;
    static constexpr _Node kNoNode = KVXCore::KVXNodeIndex::kNone;
    static constexpr _Node kGlobalNode = 0x80000000u;

    SectionList& _listOf(_Node node) const { return node & kGlobalNode ? _globalSections : _sections; }
    _Held& _heldOf(_Node node) const
    {
        return (node & kGlobalNode ? _globalHeld : _plainHeld)[node & ~kGlobalNode];
    }
    static const KVXCore::KVXOwnable* _Key(const KVXSection* section);
    const KVXCore::KVXOwnable* _keyOf(_Node node) const { return _Key(_listOf(node)[node & ~kGlobalNode]); }
    auto _keysOfNodes() const
    {
        return [this](_Node node) -> const void* { return _keyOf(node); };
    }
    // The held section's node, or kNoNode.
    _Node _find(const KVXCore::KVXOwnable* key) const { return _index.find(key, _keysOfNodes()); }
    // Places the node of every held section in an empty index.
    void _placeAll() const noexcept;

    void _forgetSection(_Node node);
    // Drops the entries of forgotten sections from the lists; the index is
    // made anew in its own room.
    void _compact() const;
    void _clearSections();

    double _version;
    KVXCore::KVXString _objectId;
    // A forgotten section leaves a null behind until the lists are next read.
    mutable SectionList _sections;
    mutable SectionList _globalSections;
    // Beside the lists, entry for entry.
    mutable std::vector<_Held> _plainHeld;
    mutable std::vector<_Held> _globalHeld;
    mutable size_t _holes;
    // The nodes of the held sections by the address of their ownable part,
    // as deletion notices name them: a few bytes a section, where there is
    // one for every sheet.
    mutable KVXCore::KVXNodeIndex _index;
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
