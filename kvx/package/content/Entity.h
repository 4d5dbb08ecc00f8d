#ifndef KVX_PACKAGE_ENTITY_H
#define KVX_PACKAGE_ENTITY_H

#include "kvx/package/content/Class.h"
#include "kvx/package/content/ContentElement.h"
#include "kvx/package/content/Feature.h"

#include "kvxcore/containers/Vector.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace KVXToolkit {

// The abstract thing that objects stand for: belongs to classes (and
// inherits from them), has features, and has parent and child entities,
// which pass on nothing. "entityRefs", "classRefs" and "featureRefs" name
// the children, the classes and the features.
class KVXEntity : public KVXContentElement {
public:
    typedef KVXCore::KVXOrderedVector<KVXEntity*> EntityList;
    typedef KVXCore::KVXOrderedVector<KVXFeature*> FeatureList;

    explicit KVXEntity(const KVXCore::KVXString& id = KVXCore::KVXString(), KVXContent* content = nullptr);
    // Leaves the lists of its parents and children.
    ~KVXEntity() override;

    // Deletes every entity of the list (each once) in time linear in their
    // links: those among them simply go, those to entities that stay are
    // undone on the other side.
    static void DeleteAll(const std::vector<KVXEntity*>& entities);

    // Links both sides, each entity at most once on either side.
    void addChildEntity(KVXEntity* child);
    // Appended as given; repeats are the caller's matter.
    void addClass(KVXClass* element) { _classes.append(element); }
    void addFeature(KVXFeature* feature) { _features.append(feature); }

    // Parents and children in the order they were linked, so the same
    // hierarchy always writes the same bytes.
    const EntityList& parentEntities() const { return _parents.list; }
    const EntityList& childEntities() const { return _children.list; }
    const KVXClass::ClassList& classes() const { return _classes; }
    const FeatureList& features() const { return _features; }
    bool hasChildEntity(const KVXEntity* child) const { return _children.contains(child); }
    bool hasParentEntity(const KVXEntity* parent) const { return _parents.contains(parent); }

    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    void _serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags) override;
    void _collectAncestors(ElementList& out) override;
    using KVXContentElement::parseAttributeList;
    // "entityRefs", "classRefs" and "featureRefs" become unresolved entries
    // of kinds 1, 2 and 3.
    void parseAttributeList(KVXXMLAttributes attributes, tUnresolvedList& unresolved) override;

private:
    // One side of the hierarchy: the entities in the order linked, each
    // once. Most lists are short and are searched in place; a long one
    // keeps an index, so linking stays constant time. Only a long one pays
    // for the index.
    struct Links {
        static constexpr size_t kSearched = 16;
        typedef std::unordered_set<const KVXEntity*> Index;
        EntityList list;
        std::unique_ptr<Index> index;

        bool contains(const KVXEntity* entity) const;
        bool insert(KVXEntity* entity);
        void erase(const KVXEntity* entity);
        void clear();
    };

    Links _parents;
    Links _children;
    KVXClass::ClassList _classes;
    FeatureList _features;
};

} // namespace KVXToolkit

#endif
