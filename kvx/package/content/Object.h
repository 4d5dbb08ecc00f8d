#ifndef KVX_PACKAGE_OBJECT_H
#define KVX_PACKAGE_OBJECT_H

#include "kvx/package/content/ContentElement.h"
#include "kvx/package/content/Entity.h"
#include "kvx/package/content/Feature.h"

#include "kvxcore/containers/Vector.h"

#include <vector>

namespace KVXToolkit {

// One drawable occurrence of an entity, which it inherits from. Objects form
// a tree of parents and children that the content holds, not the tree;
// children are written nested in their parent's element. "entityRef" names
// the entity and "featureRefs" the features.
class KVXObject : public KVXRenderable {
public:
    typedef KVXCore::KVXOrderedVector<KVXObject*> ObjectList;

    // The builder's form: no id, no entity until the content gives one.
    KVXObject();
    // Refuses an empty id and a missing entity.
    KVXObject(const KVXCore::KVXString& id, KVXEntity* entity, KVXContent* content);
    // Leaves its parent; its children are left without one.
    ~KVXObject() override;

    // Deletes every object of the list (each once) in time linear in their
    // number: links among them simply go, a parent that stays loses its child.
    static void DeleteAll(const std::vector<KVXObject*>& objects);

    // Takes the child from a former parent first. A child that is this
    // object or one of its ancestors is refused: the tree would become a
    // cycle that no document can hold.
    void addChildObject(KVXObject* child);
    // False, changing nothing, when the object is not a child of this one.
    bool removeChildObject(KVXObject* child);
    // Whether the object is this one's parent, or its parent's, and so on.
    bool hasAncestor(const KVXObject* object) const;
    // Appended as given; repeats are the caller's matter.
    void addFeature(KVXFeature* feature) { _features.append(feature); }
    void setEntity(KVXEntity* entity) { _entity = entity; }

    KVXEntity* entity() const { return _entity; }
    KVXObject* parent() const { return _parent; }
    const ObjectList& children() const { return _children; }
    const KVXEntity::FeatureList& features() const { return _features; }

    // The element holds its properties, then its children's elements.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    // Raises for an object without an entity.
    void _serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags) override;
    void _collectAncestors(ElementList& out) override;
    using KVXRenderable::parseAttributeList;
    // "entityRef" and "featureRefs" become unresolved entries of kinds 1 and 2.
    void parseAttributeList(KVXXMLAttributes attributes, tUnresolvedList& unresolved) override;

private:
    KVXEntity* _entity;
    KVXObject* _parent;
    ObjectList _children;
    KVXEntity::FeatureList _features;
};

} // namespace KVXToolkit

#endif
