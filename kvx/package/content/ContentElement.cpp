/*
 * Answers property lookups for an element out of its own sets first and then out of the elements
 * it takes properties from, and writes the element as XML. Subclasses say where to go on through
 * the virtual _collectAncestors, which both kinds of walk call. Searches and property lists visit
 * an ancestor once, while the list of property sets follows every path. When writing,
 * kKVXXMLElementStarted in the flags tells whether a start tag is open already, and so who has to
 * close it.
 */
#include "kvx/package/content/ContentElement.h"

#include "kvx/package/utility/GraphWalk.h"
#include "kvx/package/writer/XMLSerializer.h"

#include <unordered_set>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXContentElement::KVXContentElement(const KVXString& id, KVXContent* content)
{
    // The builder passes an empty id, which a new element holds already.
    if (!id.isEmpty())
        setId(id);
    setContent(content);
}

// Leaves the list as it is, so unless a class overrides this, every lookup ends at the element's
// own sets.
void KVXContentElement::_collectAncestors(ElementList&) {}

// A class among its own bases, directly or through others, comes from
// documents; each ancestor is visited once, so such a walk ends.
template <typename Visit>
bool KVXContentElement::_walkAncestors(Visit visit)
{
    ElementList start;
    _collectAncestors(start);
    // Most of the cost is saved here for an element without ancestors: no visited set is built.
    if (start.empty())
        return false;
    // The element itself counts as visited, since callers have searched it before the walk. If A
    // takes from B and B from A, a walk from A visits B and ends.
    std::unordered_set<KVXContentElement*> visited{this};
    return KVXWalkEachOnce(start, visited, [&](KVXContentElement* ancestor, ElementList& next) {
        // Asked before the ancestor's own ancestors are queued, so a hit ends the walk at once and
        // a nearer level wins over a farther one.
        if (visit(ancestor))
            return true;
        ancestor->_collectAncestors(next);
        return false;
    });
}

KVXProperty* KVXContentElement::findProperty(const KVXString& name, const KVXString& category, bool searchClosed)
{
    // The element's own property hides one of the same name and category in an ancestor.
    if (KVXProperty* own = KVXPropertySet::findProperty(name, category, searchClosed))
        return own;
    KVXProperty* hit = nullptr;
    _walkAncestors([&](KVXContentElement* ancestor) {
        // The set's search only: the ancestor's own ancestors come through the walk.
        hit = ancestor->KVXPropertySet::findProperty(name, category, searchClosed);
        return hit != nullptr;
    });
    return hit;
}

KVXPropertySet* KVXContentElement::findPropertySet(const KVXString& key, int keyKind)
{
    if (KVXPropertySet* own = getPropertySet(key, keyKind))
        return own;
    KVXPropertySet* hit = nullptr;
    _walkAncestors([&](KVXContentElement* ancestor) {
        hit = ancestor->getPropertySet(key, keyKind);
        return hit != nullptr;
    });
    return hit;
}

KVXContentElement::PropertyListIterator* KVXContentElement::getProperties(const KVXString& category,
                                                                          bool searchClosed)
{
    PropertyList out;
    // One index serves the element and all its ancestors, so the element has to be collected first
    // for its entries to come before theirs.
    SeenIndex seen;
    _collectProperties(out, seen, category, searchClosed);
    _walkAncestors([&](KVXContentElement* ancestor) {
        ancestor->_collectProperties(out, seen, category, searchClosed);
        // Never a hit: a list needs the whole walk.
        return false;
    });
    return KVXIteratorOrNull(out);
}

KVXContentElement::PropertyListIterator* KVXContentElement::getAllProperties(bool searchClosed)
{
    PropertyList out;
    SeenIndex seen;
    _collectAllProperties(out, seen, searchClosed);
    _walkAncestors([&](KVXContentElement* ancestor) {
        ancestor->_collectAllProperties(out, seen, searchClosed);
        return false;
    });
    return KVXIteratorOrNull(out);
}

KVXContentElement::PropertySetIterator* KVXContentElement::getAllPropertySets(bool searchClosed)
{
    PropertySetList out;
    _collectPropertySets(out, searchClosed);
    // Repeats are kept here, so the ancestors are walked once per path.
    ElementList ancestors;
    // If an element takes from B and C, and both take from A, A stands in this list twice and its
    // sets are given twice.
    KVXWalkEveryPath<KVXContentElement*>(
        this, [](KVXContentElement* element, ElementList& next) { element->_collectAncestors(next); }, ancestors,
        "KVXToolkit::KVXContentElement::getAllPropertySets");
    for (KVXContentElement* ancestor : ancestors)
        ancestor->_collectPropertySets(out, searchClosed);
    return KVXIteratorOrNull(out);
}

KVXProperty* KVXContentElement::findPropertyBySchemaId(const KVXString& schemaId, const KVXString& name,
                                                       const KVXString& category)
{
    return findPropertyInSet(schemaId, name, category, kKeySchemaId);
}

KVXProperty* KVXContentElement::findPropertyBySetId(const KVXString& setId, const KVXString& name,
                                                    const KVXString& category)
{
    return findPropertyInSet(setId, name, category, kKeySetId);
}

KVXContentElement::PropertyListIterator* KVXContentElement::getPropertiesBySchemaId(const KVXString& schemaId)
{
    // The search stops at the first match, so a set with the same key in a farther ancestor adds
    // nothing. Without a match the result is null.
    KVXPropertySet* set = findPropertySet(schemaId, kKeySchemaId);
    return set ? set->getAllProperties(false) : nullptr;
}

KVXContentElement::PropertyListIterator* KVXContentElement::getPropertiesBySetId(const KVXString& setId)
{
    KVXPropertySet* set = findPropertySet(setId, kKeySetId);
    return set ? set->getAllProperties(false) : nullptr;
}

void KVXContentElement::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (!(flags & kKVXXMLContent))
        return;
    // A caller that passes kKVXXMLElementStarted has written the start tag and attributes itself,
    // and must also end the element.
    const bool wrap = !(flags & kKVXXMLElementStarted);
    if (wrap) {
        serializer.startElement(u"ContentElement", KVXPropertyContainer::serializer().namespacePrefix(flags));
        _serializeAttributes(serializer, flags);
    }
    KVXPropertySet::serializeXML(serializer, flags | kKVXXMLElementStarted);
    if (wrap)
        serializer.endElement();
}

void KVXContentElement::_serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags)
{
    KVXPropertySet::_serializeAttributes(serializer, flags);
}

bool KVXContentElement::_startElement(KVXXMLSerializer& serializer, uint32_t flags, const KVXCore::KVXWChar* name)
{
    if (!(flags & kKVXXMLContent))
        return false;
    serializer.startElement(name, KVXPropertyContainer::serializer().namespacePrefix(flags));
    // A virtual call, so the attributes of the actual class are written. They must come before any
    // content of the element.
    _serializeAttributes(serializer, flags);
    // Named with its class to bypass an override, which may be the very caller of this method. The
    // added flag keeps it from starting or ending an element, so after true the caller adds its
    // own content and calls endElement.
    KVXContentElement::serializeXML(serializer, flags | kKVXXMLElementStarted);
    return true;
}

void KVXContentElement::_parseElementAttributes(KVXXMLAttributes attributes, tUnresolvedList& unresolved,
                                                const char* function, const char* const* names,
                                                const int32_t* kinds, size_t count)
{
    // Checked first, so that nothing reaches unresolved if the check throws.
    KVXXMLRequireAttributes(attributes, function);
    _parseAttributes(attributes, unresolved, names, kinds, count);
}

} // namespace KVXToolkit
