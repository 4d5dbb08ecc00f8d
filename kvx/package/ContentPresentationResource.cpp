/*
 * Wraps the plain resource's output in an element of its own for the descriptor form.
 */
#include "kvx/package/ContentPresentationResource.h"

#include "kvx/package/writer/XMLSerializer.h"

namespace KVXToolkit {

KVXContentPresentationResource::KVXContentPresentationResource(KVXPackageReader* reader) : KVXResource(reader) {}

KVXContentPresentationResource::~KVXContentPresentationResource()
{
    _notifyDelete();
}

void KVXContentPresentationResource::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // The presentation flag wins when both flags are set, so the element is written only for a
    // descriptor without it.
    if (!(flags & kKVXXMLDescriptor) || (flags & kKVXXMLPresentation)) {
        KVXResource::serializeXML(serializer, flags);
        return;
    }
    const bool started = flags & kKVXXMLElementStarted;
    if (!started)
        serializer.startElement(u"ContentPresentationResource", namespacePrefix(flags));
    KVXResource::serializeXML(serializer, flags | kKVXXMLElementStarted);
    serializer.endElement();
}

} // namespace KVXToolkit
