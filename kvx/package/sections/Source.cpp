/*
 * Fills a source's three text fields from XML attributes and writes them back as one kvx:Source
 * element.
 */
#include "kvx/package/sections/Source.h"

#include "kvx/package/writer/XMLSerializer.h"

namespace KVXToolkit {

KVXSource& KVXSource::operator=(const KVXSource& other)
{
    // The three fields only; the namespace prefix stays this object's.
    _href = other._href;
    _provider = other._provider;
    _objectId = other._objectId;
    return *this;
}

void KVXSource::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXSource::parseAttributeList");
    // The callback picks the field by position in this array: 0 is the href, 1 the provider, and
    // what remains the object id, so the names and the choice must change together.
    static const char* const kNames[] = {"href", "provider", "objectId"};
    KVXXMLReadAttributes(attributes, kKVXPrefixesAll, kNames, 3, [this](size_t which, const char* value) {
        (which == 0 ? _href : which == 1 ? _provider : _objectId) = KVXCore::KVXString(value);
    });
}

void KVXSource::serializeXML(KVXXMLSerializer& serializer, uint32_t)
{
    serializer.startElement(u"Source", u"kvx:");
    serializer.addAttribute(u"provider", _provider);
    serializer.addAttribute(u"href", _href);
    serializer.addAttribute(u"objectId", _objectId);
    serializer.endElement();
}

} // namespace KVXToolkit
