/*
 * Reads and writes one placement of a renderable. Reading fills the plain fields but not the
 * renderable pointer, which must be set separately before serializeXML is called, or that call
 * throws.
 */
#include "kvx/package/content/Instance.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"

#include <cstring>

namespace KVXToolkit {

KVXInstance::KVXInstance()
    : _renderable(nullptr), _node(0), _visibility(kVisible), _geometricVariation(kNoVariation)
{
}

void KVXInstance::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXInstance::parseAttributeList");
    static const char* const kNames[] = {"id", "node", "visible", "transparent", "geometricVariation"};
    // The callback gets the position of the name in kNames, so the case order must follow the
    // array; default stands for position 4, "geometricVariation".
    KVXXMLReadAttributes(attributes, 0, kNames, 5, [&](size_t which, const char* value) {
        switch (which) {
        case 0:
            _id = value;
            break;
        case 1:
            KVXXMLParseIntegers(value, &_node, 1);
            break;
        case 2:
            // Only the exact text "true" counts as true, so a value such as "1" hides the
            // instance.
            setVisible(std::strcmp(value, "true") == 0);
            break;
        case 3:
            setTransparent(std::strcmp(value, "true") == 0);
            break;
        default:
            KVXXMLParseIntegers(value, &_geometricVariation, 1);
            break;
        }
    });
}

void KVXInstance::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (!(flags & kKVXXMLSectionContent))
        return;
    serializer.startElement(u"Instance", u"kvx:");
    serializer.addAttribute(u"id", _id);
    if (!_renderable)
        KVX_THROW(KVXCore::KVXNullPointerException, u"The renderable reference in object should not be NULL",
                  "KVXToolkit::KVXInstance::serializeXML");
    // The new id is stored on the renderable, so later references to it use the same one.
    if (_renderable->id().isEmpty())
        _renderable->setId(serializer.newObjectId(true));
    serializer.addAttribute(u"renderableRef", _renderable->id());
    serializer.addAttribute(u"node", int(_node));
    // Values equal to the constructor's defaults are left out: flags of 0x3 (visible and
    // transparent) write only "transparent".
    if (!isVisible())
        serializer.addAttribute(u"visible", u"false");
    if (isTransparent())
        serializer.addAttribute(u"transparent", u"true");
    if (_geometricVariation != kNoVariation)
        serializer.addAttribute(u"geometricVariation", int(_geometricVariation));
    serializer.endElement();
}

} // namespace KVXToolkit
