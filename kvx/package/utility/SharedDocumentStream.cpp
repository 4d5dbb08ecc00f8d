#include "kvx/package/utility/SharedDocumentStream.h"

#include "kvx/package/xml/XML.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"
#include "kvxcore/strings/UUID.h"

#include <new>

namespace KVXToolkit {

namespace {

const size_t kInitialDocumentBytes = 0x4000;

} // namespace

KVXCore::KVXInputStream* KVXWriteSharedDocument(KVXXMLSerializable& root, uint32_t flags, const char* function,
                                                std::shared_ptr<const std::vector<uint8_t>>& document)
{
    KVXCore::KVXPointer<KVXCore::KVXBufferOutputStream> buffer(
        new (std::nothrow) KVXCore::KVXBufferOutputStream(kInitialDocumentBytes, 0));
    if (!buffer)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate stream", function);
    KVXCore::KVXUUID ids;
    KVXCore::KVXPointer<KVXXMLSerializer> serializer(new (std::nothrow) KVXXMLSerializer(&ids));
    if (!serializer)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate serializer", function);
    serializer->attach(buffer.get());
    try {
        root.serializeXML(*serializer, flags);
    } catch (...) {
        serializer->discardStream();
        throw;
    }
    serializer->releaseStream();

    std::shared_ptr<const std::vector<uint8_t>> bytes;
    KVXCore::KVXInputStream* stream = nullptr;
    try {
        const uint8_t* held = buffer->buffer();
        bytes = std::make_shared<const std::vector<uint8_t>>(held, held + buffer->bytes());
        stream = new KVXSharedDocumentStream(bytes);
    } catch (const std::bad_alloc&) {
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate stream", function);
    }
    document = bytes;
    return stream;
}

} // namespace KVXToolkit
