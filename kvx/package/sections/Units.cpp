/*
 * Reads the type attribute into one string and writes it back as the only attribute of a Units
 * element.
 */
#include "kvx/package/sections/Units.h"

#include "kvx/package/writer/XMLSerializer.h"

namespace KVXToolkit {

void KVXUnits::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXUnits::parseAttributeList");
    static const char* const kNames[] = {"type"};
    KVXXMLReadAttributes(attributes, kKVXPrefixesAll, kNames, 1,
                         [this](size_t, const char* value) { _type = value; });
}

void KVXUnits::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // The element name is fixed, but its prefix is asked for with the caller's output flags.
    serializer.startElement(u"Units", namespacePrefix(flags));
    serializer.addAttribute(u"type", _type);
    serializer.endElement();
}

} // namespace KVXToolkit
