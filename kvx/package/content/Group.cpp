/*
 * Writes a group as an element that refers to its members by id, and reads those references back
 * as unresolved entries. Members are not serialized from here.
 */
#include "kvx/package/content/Group.h"

#include "kvx/package/utility/IdList.h"
#include "kvx/package/writer/XMLSerializer.h"

namespace KVXToolkit {

KVXGroup::KVXGroup(const KVXCore::KVXString& id, KVXContent* content) : KVXContentElement(id, content) {}

void KVXGroup::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (_startElement(serializer, flags, u"Group"))
        serializer.endElement();
}

void KVXGroup::_serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags)
{
    // The base attributes come first, then the member list in the order the members were added.
    KVXContentElement::_serializeAttributes(serializer, flags);
    serializer.addAttribute(u"contentElementRefs", KVXIdList(serializer, _members.elements()));
}

void KVXGroup::parseAttributeList(KVXXMLAttributes attributes, tUnresolvedList& unresolved)
{
    // Name and kind are matched by position, and the last argument is the array length.
    static const char* const kNames[] = {"contentElementRefs"};
    static const int32_t kKinds[] = {1};
    _parseElementAttributes(attributes, unresolved, "KVXToolkit::KVXGroup::parseAttributeList", kNames, kKinds, 1);
}

} // namespace KVXToolkit
