#ifndef KVX_PACKAGE_CONTENT_H
#define KVX_PACKAGE_CONTENT_H

#include "kvx/package/xml/XML.h"
#include "kvx/package/reader/ContentReader.h"
#include "kvx/package/reader/ContentResourceReader.h"
#include "kvx/package/utility/ContentIdIndex.h"

#include "kvxcore/base/Owner.h"
#include "kvxcore/containers/SkipList.h"
#include "kvxcore/streams/Stream.h"
#include "kvxcore/strings/String.h"
#include "kvxcore/strings/UUID.h"

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace KVXToolkit {

class KVXClass;
class KVXContentElement;
class KVXContentManager;
class KVXEntity;
class KVXFeature;
class KVXGroup;
class KVXInstance;
class KVXObject;
class KVXPackageReader;
class KVXPropertySet;

// References a content's parse resolves at the end of a section or of the
// document, without a string for each id: an owner and where its id stands
// in the one block that takes the reference texts as they come.
template <typename Element>
struct KVXDeferredIds {
    struct Entry {
        Element* owner;
        uint32_t start;
        uint32_t length;
    };
    std::vector<Entry> entries;
    std::u16string units;

    KVXCore::KVXIdSlots::Text id(const Entry& entry) const
    {
        return KVXCore::KVXIdSlots::Text(units.data() + entry.start, entry.length);
    }
    void swap(KVXDeferredIds& other)
    {
        entries.swap(other.entries);
        units.swap(other.units);
    }
    void clear()
    {
        entries.clear();
        units.clear();
    }
};

// One content document of a package: the package-wide classes, features,
// entities, objects, groups and shared property sets, each kept by its id,
// and the instances the sections' content resources place. A content named
// in a manifest reads its document only when asked; until then a save
// carries its stored bytes unchanged. The content is its own reader: its
// document's parse events come back into it.
class KVXContent : public KVXContentReader,
                   public KVXContentResourceReader,
                   public KVXCore::KVXOwnable,
                   public KVXXMLBuildable,
                   public KVXXMLSerializable {
public:
    typedef KVXCore::KVXStringKeySkipList<KVXClass*> ClassMap;
    typedef KVXCore::KVXStringKeySkipList<KVXFeature*> FeatureMap;
    typedef KVXCore::KVXStringKeySkipList<KVXEntity*> EntityMap;
    typedef KVXCore::KVXStringKeySkipList<KVXObject*> ObjectMap;
    typedef KVXCore::KVXStringKeySkipList<KVXGroup*> GroupMap;
    typedef KVXCore::KVXStringKeySkipList<KVXInstance*> InstanceMap;
    typedef KVXCore::KVXStringKeySkipList<KVXPropertySet*> PropertySetMap;
    typedef std::map<KVXCore::KVXString, std::set<KVXInstance*>> ResourceInstanceMap;

    // A content named in a package's manifest: not loaded; its id may come
    // later from the manifest's attributes.
    KVXContent(KVXPackageReader* reader, const KVXCore::KVXString& contentId);
    // A new content: loaded, as it has nothing to read; an empty id becomes
    // a new one from the manager.
    KVXContent(KVXContentManager* manager, const KVXCore::KVXString& contentId);
    ~KVXContent() override;

    using KVXXMLBuildable::parseAttributeList;
    // The manifest's "Content" element: the first "href" and "contentId".
    void parseAttributeList(KVXXMLAttributes attributes) override;
    // The manifest reference (0x10), else the content document (0x100);
    // nothing for any other form.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    // The id followed by ".content.xml", made when first asked for and kept.
    virtual const KVXCore::KVXString& href() const;
    // A new stream over the document in the package; the caller deletes it.
    // Null for a content without a package reader.
    virtual KVXCore::KVXInputStream* getInputStream();
    // The manager's source of new ids; raises without a manager.
    KVXCore::KVXUUID* getIDProvider();

    // Each takes a new id for an empty one and refuses an id its kind holds.
    virtual KVXClass* addClass(KVXClass* baseClass, const KVXCore::KVXString& id);
    virtual KVXFeature* addFeature(KVXClass* element, const KVXCore::KVXString& id);
    virtual KVXEntity* addEntity(KVXEntity* parent, const KVXCore::KVXString& id);
    virtual KVXObject* addObject(KVXEntity* entity, KVXObject* parent, const KVXCore::KVXString& id);
    virtual KVXGroup* addGroup(const KVXCore::KVXString& id);
    // Takes the place of a set held under the id; the set it replaces stays
    // alive until the content unloads, since elements may refer to it.
    virtual KVXPropertySet* addSharedPropertySet(const KVXCore::KVXString& label, const KVXCore::KVXString& id);

    virtual KVXClass* findClass(const KVXCore::KVXString& id) const;
    // Objects, groups, entities, features and classes, searched in this order.
    virtual KVXContentElement* findElement(const KVXCore::KVXString& id) const;

    // Deletes everything held; the content is then not loaded.
    virtual void unload();
    // Deletes the instances read from that resource.
    virtual void unloadResource(const KVXCore::KVXString& resourceObjectId);
    virtual bool isResourceLoaded(const KVXCore::KVXString& resourceObjectId) const;
    virtual bool isLoaded() const { return _loaded; }

    // Reads the document into the content once, through the filter and
    // under the mask. A document that cannot be read whole leaves the
    // content empty and not loaded.
    virtual void load(KVXContentReader* filter, uint32_t providerFlags);
    // Reads the document into another callback; the content does not change.
    virtual void load(KVXXMLCallback& callback);

    // Takes the other content's elements in, matched by id; with
    // keepExisting a value held here wins. Both are loaded first. A merge
    // that fails changes nothing here, and the other content is only read.
    virtual void mergeContent(KVXContent* other, bool keepExisting);

    // The content reader's hooks: each element is kept under its id and its
    // references resolved, at once or when its section or the document ends.
    const char* provideVersion(const char* version) override;
    KVXClass* provideClass(KVXClass* element, KVXXMLBuildable::tUnresolvedList& unresolved) override;
    KVXFeature* provideFeature(KVXFeature* element, KVXXMLBuildable::tUnresolvedList& unresolved) override;
    KVXEntity* provideEntity(KVXEntity* element, KVXXMLBuildable::tUnresolvedList& unresolved) override;
    KVXObject* provideObject(KVXObject* element, KVXXMLBuildable::tUnresolvedList& unresolved) override;
    KVXGroup* provideGroup(KVXGroup* element, KVXXMLBuildable::tUnresolvedList& unresolved) override;
    KVXPropertySet* provideSharedProperty(KVXPropertySet* set, KVXXMLBuildable::tUnresolvedList& unresolved) override;
    KVXObject* provideChildObject(KVXObject* child, KVXObject* parent,
                                  KVXXMLBuildable::tUnresolvedList& unresolved) override;
    KVXPropertySet* providePropertySet(KVXPropertySet* set, KVXPropertyContainer* owner,
                                       KVXXMLBuildable::tUnresolvedList& unresolved) override;
    void resolveClasses() override;
    void resolveEntities() override;
    void resolveGroups() override;
    void resolvePropertySets() override;

    // Draws the instance from the object or else the feature the reference
    // names, and keeps it under its id and its resource.
    KVXInstance* provideInstance(KVXInstance* instance, const KVXCore::KVXString& renderableRef,
                                 const KVXCore::KVXString& resourceObjectId) override;

    const KVXCore::KVXString& contentId() const { return _contentId; }
    // A content held by a manager moves to its new id there; an id another
    // content of that manager holds is refused and nothing changes.
    void setContentId(const KVXCore::KVXString& id);
    KVXContentManager* contentManager() const { return _manager; }
    void setContentManager(KVXContentManager* manager) { _manager = manager; }
    KVXPackageReader* packageReader() const { return KVXContentReader::packageReader(); }
    const KVXCore::KVXString& version() const { return _version; }
    void setVersion(const KVXCore::KVXString& version) { _version = version; }

    // An element a document named with an id its kind already held: the
    // later one is kept, the earlier one set aside until the content unloads.
    struct tReplacedElement {
        const char16_t* kind;
        KVXCore::KVXString id;
    };
    const std::vector<tReplacedElement>& replacedElements() const { return _replaced; }

    const ClassMap& classes() const { return _classes; }
    const FeatureMap& features() const { return _features; }
    const EntityMap& entities() const { return _entities; }
    const ObjectMap& objects() const { return _objects; }
    const GroupMap& groups() const { return _groups; }
    const InstanceMap& instances() const { return _instances; }
    const PropertySetMap& sharedPropertySets() const { return _sharedPropertySets; }
    const ResourceInstanceMap& instancesByResource() const { return _instancesByResource; }

protected:
    void _setLoaded(bool loaded) { _loaded = loaded; }
    // Parses the document with expat into the callback. A stream that
    // reports bytes but gives none, and a document that ends early, are
    // read errors (KVXIOException, with the line for a parse error).
    static void _parseContentDocument(KVXCore::KVXInputStream& stream, KVXXMLCallback& callback);
    // The content's own share of a parse that broke off goes with the reader's.
    void _resetParse() override;

    // References a parse resolves at the end of a section or of the document.
    template <typename Element>
    using DeferredList = std::vector<std::pair<Element*, KVXCore::KVXString>>;

    KVXCore::KVXString _contentId;
    mutable KVXCore::KVXString _href;
    KVXContentManager* _manager;
    ClassMap _classes;
    FeatureMap _features;
    EntityMap _entities;
    ObjectMap _objects;
    GroupMap _groups;
    InstanceMap _instances;
    PropertySetMap _sharedPropertySets;
    // What the maps hold, hashed by id for the lookups, and the nested sets
    // of the parse under way (owned by their owners).
    KVXContentIdIndex _ids;
    ResourceInstanceMap _instancesByResource;
    bool _loaded;
    KVXCore::KVXString _version;
    KVXDeferredIds<KVXClass> _deferredBaseClasses;
    KVXDeferredIds<KVXEntity> _deferredChildEntities;
    DeferredList<KVXGroup> _deferredGroupMembers;
    KVXDeferredIds<KVXPropertySet> _deferredPropertySets;
    // During a merge: each set of the other content and its counterpart here.
    std::unordered_map<KVXPropertySet*, KVXPropertySet*> _mergeMapping;
    // Elements and shared sets that another took the place of under their
    // id, kept while elements may still refer to them.
    struct _SetAside {
        std::vector<KVXClass*> classes;
        std::vector<KVXFeature*> features;
        std::vector<KVXEntity*> entities;
        std::vector<KVXObject*> objects;
        std::vector<KVXGroup*> groups;
        std::vector<KVXPropertySet*> sets;
    } _setAside;
    std::vector<tReplacedElement> _replaced;

private:
    KVXContent(const KVXContent&) = delete;
    KVXContent& operator=(const KVXContent&) = delete;

    // Makes the element under the id (a new one for an empty id) and
    // registers it, or deletes it and raises when its kind holds the id.
    template <typename Element, typename Make>
    Element* _add(KVXCore::KVXStringKeySkipList<Element*>& map, const KVXCore::KVXString& id, Make make,
                  const char16_t* taken, const char* function);
    KVXCore::KVXString _newId(const KVXCore::KVXString& id);
    // The kind of the index that mirrors each map.
    static KVXContentIdIndex::Kind<KVXClass> _kindOf(const ClassMap&) { return &KVXContentIdIndex::classes; }
    static KVXContentIdIndex::Kind<KVXFeature> _kindOf(const FeatureMap&) { return &KVXContentIdIndex::features; }
    static KVXContentIdIndex::Kind<KVXEntity> _kindOf(const EntityMap&) { return &KVXContentIdIndex::entities; }
    static KVXContentIdIndex::Kind<KVXObject> _kindOf(const ObjectMap&) { return &KVXContentIdIndex::objects; }
    static KVXContentIdIndex::Kind<KVXGroup> _kindOf(const GroupMap&) { return &KVXContentIdIndex::groups; }
    static KVXContentIdIndex::Kind<KVXInstance> _kindOf(const InstanceMap&) { return &KVXContentIdIndex::instances; }
    static KVXContentIdIndex::Kind<KVXPropertySet> _kindOf(const PropertySetMap&)
    {
        return &KVXContentIdIndex::sharedSets;
    }
    // What one of this content's maps holds under the id, or null.
    template <typename Element>
    Element* _held(const KVXCore::KVXStringKeySkipList<Element*>& map, const KVXCore::KVXString& id) const
    {
        return _ids.find(_kindOf(map), id);
    }
    // Puts the element under the id in the map and the index; an element
    // held there already gives way only with replace. True when the element
    // is now held. A failure changes nothing.
    template <typename Element>
    bool _hold(KVXCore::KVXStringKeySkipList<Element*>& map, const KVXCore::KVXString& id, Element* element,
               bool replace);
    // Takes the id out of the map and the index.
    template <typename Element>
    void _letGo(KVXCore::KVXStringKeySkipList<Element*>& map, const KVXCore::KVXString& id);
    void _dropInstance(KVXInstance* instance);
    // Opens the document; a reader that has no such entry is a read error.
    KVXCore::KVXInputStream* _openDocument(const char* function);
    // Registers what a document delivered under its id (a new one when it
    // has none and the content can draw one), setting aside what it replaces.
    // Returns the element set aside, if any.
    template <typename Element>
    Element* _keep(KVXCore::KVXStringKeySkipList<Element*>& map, std::vector<Element*>& setAside, Element* element,
               const char16_t* kind);
    void _deferSets(KVXPropertySet* set, const KVXCore::KVXString& text);

    // The merge, in its steps.
    class _MergeJournal;
    void _validateMerge(KVXContent& other);
    void _mergeElements(KVXContent& other, bool keepExisting, _MergeJournal& journal);
    void _mergePropertySet(KVXPropertySet* source, KVXPropertySet* destination, bool keepExisting, bool matchById,
                           _MergeJournal& journal);
    void _mergeObjects(KVXContent& other, bool keepExisting, _MergeJournal& journal);
    void _acquireChildObjects(KVXObject* source, KVXObject* destination, bool keepExisting, _MergeJournal& journal);
    void _acquirePropertySetReferences(KVXPropertySet* source, KVXPropertySet* destination);
    void _mergeReferences(KVXContent& other);
    KVXPropertySet* _counterpart(KVXPropertySet* source) const;
};

template <typename Element>
inline bool KVXContent::_hold(KVXCore::KVXStringKeySkipList<Element*>& map, const KVXCore::KVXString& id,
                              Element* element, bool replace)
{
    auto& table = _ids.*_kindOf(map);
    Element*& indexed = table[id];
    bool added;
    try {
        added = map.insert(id, element, replace);
    } catch (...) {
        if (!indexed)
            table.erase(id);
        throw;
    }
    if (added || replace)
        indexed = element;
    return added || replace;
}

template <typename Element>
inline void KVXContent::_letGo(KVXCore::KVXStringKeySkipList<Element*>& map, const KVXCore::KVXString& id)
{
    map.erase(id);
    _ids.erase(_kindOf(map), id);
}

} // namespace KVXToolkit

#endif
