#ifndef KVX_PACKAGE_CONTENT_H
#define KVX_PACKAGE_CONTENT_H

#include "kvx/package/XML.h"
#include "kvx/package/reader/ContentReader.h"
#include "kvx/package/reader/ContentResourceReader.h"

#include "kvxcore/Owner.h"
#include "kvxcore/SkipList.h"
#include "kvxcore/Stream.h"
#include "kvxcore/String.h"
#include "kvxcore/UUID.h"

#include <map>
#include <set>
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
    // The manifest reference (0x10); the document forms are not written here yet.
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
    virtual void mergeContent(KVXContent* other, bool keepExisting);
    // Whether mergeContent can take this content's elements into another or
    // another's into this one. The merge is not built here yet, so a content
    // is only carried as it stands.
    virtual bool canMerge() const { return false; }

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
    // Every nested set of the parse under way, by id; owned by their owners.
    PropertySetMap _propertySetsById;
    ResourceInstanceMap _instancesByResource;
    bool _loaded;
    KVXCore::KVXString _version;
    DeferredList<KVXClass> _deferredBaseClasses;
    DeferredList<KVXEntity> _deferredChildEntities;
    DeferredList<KVXGroup> _deferredGroupMembers;
    DeferredList<KVXPropertySet> _deferredPropertySets;
    // During a merge: each set of the other content and its counterpart here.
    std::map<KVXPropertySet*, KVXPropertySet*> _mergeMapping;
    // Shared sets that another took the place of, kept while elements may
    // still refer to them.
    std::vector<KVXPropertySet*> _replacedSets;

private:
    KVXContent(const KVXContent&) = delete;
    KVXContent& operator=(const KVXContent&) = delete;

    // Makes the element under the id (a new one for an empty id) and
    // registers it, or deletes it and raises when its kind holds the id.
    template <typename Element, typename Make>
    Element* _add(KVXCore::KVXStringKeySkipList<Element*>& map, const KVXCore::KVXString& id, Make make,
                  const char16_t* taken, const char* function);
    KVXCore::KVXString _newId(const KVXCore::KVXString& id);
    void _dropInstance(KVXInstance* instance);
};

} // namespace KVXToolkit

#endif
