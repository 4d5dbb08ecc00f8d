/*
 * Writes a feature with the ids of its classes, reads those references back as unresolved entries,
 * and offers the classes as the source of inherited properties. Each override adds only the class
 * part to what KVXRenderable does.
 */
#include "kvx/package/content/Feature.h"

#include "kvx/package/utility/IdList.h"
#include "kvx/package/writer/XMLSerializer.h"

namespace KVXToolkit {

KVXFeature::KVXFeature(const KVXCore::KVXString& id, KVXContent* content) : KVXRenderable(id, content) {}

void KVXFeature::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // The element is closed only if _startElement reports that it was opened.
    if (_startElement(serializer, flags, u"Feature"))
        serializer.endElement();
}

void KVXFeature::_serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags)
{
    KVXRenderable::_serializeAttributes(serializer, flags);
    serializer.addAttribute(u"classRefs", KVXIdList(serializer, _classes.elements()));
}

void KVXFeature::_collectAncestors(ElementList& out)
{
    KVXAppendAncestors(_classes, out);
}

void KVXFeature::parseAttributeList(KVXXMLAttributes attributes, tUnresolvedList& unresolved)
{
    // A new reference attribute needs an entry in both arrays and a higher count.
    static const char* const kNames[] = {"classRefs"};
    static const int32_t kKinds[] = {1};
    _parseElementAttributes(attributes, unresolved, "KVXToolkit::KVXFeature::parseAttributeList", kNames, kKinds, 1);
}

} // namespace KVXToolkit
