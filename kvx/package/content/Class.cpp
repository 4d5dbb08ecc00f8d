/*
 * Reads and writes the XML form of a class and reports its direct base classes as ancestors; what
 * content elements have in common is left to KVXContentElement.
 */
#include "kvx/package/content/Class.h"

#include "kvx/package/utility/IdList.h"
#include "kvx/package/writer/XMLSerializer.h"

namespace KVXToolkit {

KVXClass::KVXClass(const KVXCore::KVXString& id, KVXContent* content) : KVXContentElement(id, content) {}

void KVXClass::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (_startElement(serializer, flags, u"Class"))
        serializer.endElement();
}

void KVXClass::_serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags)
{
    KVXContentElement::_serializeAttributes(serializer, flags);
    serializer.addAttribute(u"classRefs", KVXIdList(serializer, _baseClasses.elements()));
}

void KVXClass::_collectAncestors(ElementList& out)
{
    KVXAppendAncestors(_baseClasses, out);
}

void KVXClass::parseAttributeList(KVXXMLAttributes attributes, tUnresolvedList& unresolved)
{
    static const char* const kNames[] = {"classRefs"};
    // Pairs with kNames by index; a new attribute needs an entry in both arrays and a higher count
    // in the call below.
    static const int32_t kKinds[] = {1};
    _parseElementAttributes(attributes, unresolved, "KVXToolkit::KVXClass::parseAttributeList", kNames, kKinds, 1);
}

} // namespace KVXToolkit
