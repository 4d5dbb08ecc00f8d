/*
 * Keeps the links between entities and writes an entity's references to children, classes and
 * features as id lists. A link is stored twice, in the parent's _children and in the child's
 * _parents, so addChildEntity, the destructor and DeleteAll have to keep both sides in step. Each
 * side is a Links, whose methods keep its ordered list and its optional index holding the same
 * entities.
 */
#include "kvx/package/content/Entity.h"

#include "kvx/package/utility/GraphWalk.h"
#include "kvx/package/utility/IdList.h"
#include "kvx/package/writer/XMLSerializer.h"

#include <algorithm>
#include <utility>

namespace KVXToolkit {

KVXEntity::KVXEntity(const KVXCore::KVXString& id, KVXContent* content) : KVXContentElement(id, content) {}

KVXEntity::~KVXEntity()
{
    // The lists are moved into locals first, so the loops walk lists that no erase can change. An
    // entity linked to itself is skipped, as its own lists are already empty here.
    EntityList children;
    EntityList parents;
    std::swap(children, _children.list);
    std::swap(parents, _parents.list);
    for (KVXEntity* child : children.elements())
        if (child != this)
            child->_parents.erase(this);
    for (KVXEntity* parent : parents.elements())
        if (parent != this)
            parent->_children.erase(this);
}

void KVXEntity::DeleteAll(const std::vector<KVXEntity*>& entities)
{
    std::unordered_set<const KVXEntity*> doomed;
    const std::vector<KVXEntity*> unique = KVXDistinct(entities, doomed);
    for (KVXEntity* entity : unique) {
        for (KVXEntity* child : entity->_children.list.elements())
            if (!doomed.count(child))
                child->_parents.erase(entity);
        for (KVXEntity* parent : entity->_parents.list.elements())
            if (!doomed.count(parent))
                parent->_children.erase(entity);
        // With every list emptied before the first delete, the destructors find no links to follow
        // and so never reach an entity that is already gone.
        entity->_children.clear();
        entity->_parents.clear();
    }
    for (KVXEntity* entity : unique)
        delete entity;
}

bool KVXEntity::Links::contains(const KVXEntity* entity) const
{
    if (index)
        return index->count(entity) != 0;
    const auto& elements = list.elements();
    return std::find(elements.begin(), elements.end(), entity) != elements.end();
}

bool KVXEntity::Links::insert(KVXEntity* entity)
{
    if (index) {
        if (!index->insert(entity).second)
            return false;
    } else if (contains(entity)) {
        return false;
    } else if (list.size() == kSearched) {
        // Reached when a 17th distinct entity arrives: the 16 listed ones and the new one go into
        // the index. It is installed last, so if building it throws, the list is unchanged and
        // still searched in place.
        std::unique_ptr<Index> made(new Index(list.elements().begin(), list.elements().end()));
        made->insert(entity);
        list.append(entity);
        index = std::move(made);
        return true;
    }
    list.append(entity);
    return true;
}

void KVXEntity::Links::clear()
{
    list.clear();
    index.reset();
}

void KVXEntity::Links::erase(const KVXEntity* entity)
{
    if (!contains(entity))
        return;
    // An index stays in use even when the list shrinks below 16 again, because contains() trusts
    // it whenever it exists; only clear() drops it.
    if (index)
        index->erase(entity);
    list.erase(const_cast<KVXEntity*>(entity));
}

void KVXEntity::addChildEntity(KVXEntity* child)
{
    if (!child)
        return;
    child->_parents.insert(this);
    _children.insert(child);
}

void KVXEntity::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (_startElement(serializer, flags, u"Entity"))
        serializer.endElement();
}

void KVXEntity::_serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags)
{
    KVXContentElement::_serializeAttributes(serializer, flags);
    serializer.addAttribute(u"entityRefs", KVXIdList(serializer, _children.list.elements()));
    serializer.addAttribute(u"classRefs", KVXIdList(serializer, _classes.elements()));
    serializer.addAttribute(u"featureRefs", KVXIdList(serializer, _features.elements()));
}

void KVXEntity::_collectAncestors(ElementList& out)
{
    // Only the classes are handed on, not parents or features.
    KVXAppendAncestors(_classes, out);
}

void KVXEntity::parseAttributeList(KVXXMLAttributes attributes, tUnresolvedList& unresolved)
{
    // The two arrays are parallel, and the final 3 is their length: "classRefs" at position 1 gets
    // kind 2.
    static const char* const kNames[] = {"entityRefs", "classRefs", "featureRefs"};
    static const int32_t kKinds[] = {1, 2, 3};
    _parseElementAttributes(attributes, unresolved, "KVXToolkit::KVXEntity::parseAttributeList", kNames, kKinds, 3);
}

} // namespace KVXToolkit
