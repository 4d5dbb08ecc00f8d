/*
 * Reads an interface from its name, href and objectId attributes and writes the same three back as
 * an empty "Interface" element, whatever the flags.
 */
#include "kvx/package/sections/Interface.h"

#include "kvx/package/writer/XMLSerializer.h"

namespace KVXToolkit {

void KVXInterface::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXInterface::parseAttributeList");
    static const char* const kNames[] = {"name", "href", "objectId"};
    // The index passed as which is a position in kNames, so that array and this choice must change
    // together: 0 is name, 1 is href, the rest objectId.
    KVXXMLReadAttributes(attributes, kKVXPrefixKVX, kNames, 3, [this](size_t which, const char* value) {
        (which == 0 ? _name : which == 1 ? _href : _objectId) = value;
    });
}

void KVXInterface::serializeXML(KVXXMLSerializer& serializer, uint32_t)
{
    serializer.startElement(u"Interface", u"kvx:");
    serializer.addAttribute(u"objectId", _objectId);
    serializer.addAttribute(u"name", _name);
    serializer.addAttribute(u"href", _href);
    serializer.endElement();
}

} // namespace KVXToolkit
