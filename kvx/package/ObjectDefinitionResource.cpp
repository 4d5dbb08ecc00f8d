/*
 * Builds an XML document in memory from a root element, the namespaces declared through
 * addNamespace and the output of the object and instance serializers. getInputStream runs
 * serializeXML into a buffer, copies the result into shared bytes and hands out a stream over
 * them. Each call serializes again, so a namespace added between two calls shows up in the second
 * stream.
 */
#include "kvx/package/ObjectDefinitionResource.h"

#include "kvx/package/utility/SharedDocumentStream.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/BufferStream.h"
#include "kvxcore/Exception.h"
#include "kvxcore/Pointer.h"
#include "kvxcore/UUID.h"

#include <new>

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

const size_t kInitialDocumentBytes = 16384;

} // namespace

KVXObjectDefinitionResource::KVXObjectDefinitionResource(const KVXString& rootElementName, const KVXString& role)
    : KVXResource(KVXString(), role, KVXString(u"text/xml"), KVXString()), _rootElementName(rootElementName)
{
}

KVXObjectDefinitionResource::~KVXObjectDefinitionResource()
{
    _notifyDelete();
}

const KVXXMLNamespace& KVXObjectDefinitionResource::addNamespace(const KVXString& prefix, const KVXString& uri)
{
    // Refused up front, because emplace would quietly keep the earlier declaration and ignore the
    // new URI.
    if (_namespaces.count(prefix))
        KVX_THROW(KVXCore::KVXUnexpectedException, u"This namespace has already been defined.",
                  "KVXToolkit::KVXObjectDefinitionResource::addNamespace");
    KVXXMLNamespace declared(prefix, uri);
    return _namespaces.emplace(prefix, declared).first->second;
}

KVXCore::KVXInputStream* KVXObjectDefinitionResource::getInputStream(bool)
{
    const char* function = "KVXToolkit::KVXObjectDefinitionResource::getInputStream";
    KVXCore::KVXPointer<KVXCore::KVXBufferOutputStream> buffer(
        new (std::nothrow) KVXCore::KVXBufferOutputStream(kInitialDocumentBytes, 0));
    if (!buffer)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate stream", function);
    KVXCore::KVXUUID ids;
    // Declared after the buffer and the ids, so it is destroyed before either of the objects it
    // was given.
    KVXCore::KVXPointer<KVXXMLSerializer> serializer(new (std::nothrow) KVXXMLSerializer(&ids));
    if (!serializer)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate serializer", function);
    serializer->attach(buffer.get());
    serializeXML(*serializer, kKVXXMLObjectDefinition);
    serializer->releaseStream();

    std::shared_ptr<const std::vector<uint8_t>> bytes;
    KVXCore::KVXInputStream* stream = nullptr;
    try {
        const uint8_t* held = buffer->buffer();
        // The bytes are copied because the buffer dies when this method returns, while the
        // caller's stream lives on.
        bytes = std::make_shared<const std::vector<uint8_t>>(held, held + buffer->bytes());
        stream = new KVXSharedDocumentStream(bytes);
    } catch (const std::bad_alloc&) {
        // The two allocations above throw instead of returning null, so their failure is turned
        // into the same exception as the ones before.
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate stream", function);
    }
    // Set only once the stream exists, so a failed allocation leaves _document as it was.
    _document = bytes;
    return stream;
}

void KVXObjectDefinitionResource::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (!(flags & kKVXXMLObjectDefinition)) {
        KVXResource::serializeXML(serializer, flags);
        return;
    }
    KVXString prefix = flags & kKVXXMLDescriptor ? namespacePrefix(flags) : KVXString();
    serializer.startElement(_rootElementName, prefix);
    // Declarations go in right after the start of the root, before any child element is written; a
    // prefix "dc" becomes the attribute "xmlns:dc".
    for (const Namespaces::value_type& entry : _namespaces) {
        KVXString name(u"xmlns:");
        name.append(entry.second.prefix());
        serializer.addAttribute(name, entry.second.uri());
    }
    _serialize(serializer, flags);
    objectSerializer().serializeXML(serializer, flags);
    instanceSerializer().serializeXML(serializer, flags);
    serializer.endElement();
}

} // namespace KVXToolkit
