#ifndef KVX_PACKAGE_UTILITY_SHAREDDOCUMENTSTREAM_H
#define KVX_PACKAGE_UTILITY_SHAREDDOCUMENTSTREAM_H

#include "kvxcore/streams/BufferStream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KVXToolkit {

class KVXXMLSerializable;

// Reads a document whose bytes it shares with the resource that made them,
// so it stays readable after the resource has made the next one or is gone.
class KVXSharedDocumentStream : public KVXCore::KVXBufferInputStream {
public:
    explicit KVXSharedDocumentStream(const std::shared_ptr<const std::vector<uint8_t>>& bytes)
        : KVXCore::KVXBufferInputStream(bytes->data(), bytes->size()), _bytes(bytes)
    {
    }
    ~KVXSharedDocumentStream() override = default;

private:
    std::shared_ptr<const std::vector<uint8_t>> _bytes;
};

// Writes the root with the flags into memory (16384 bytes to start, no
// maximum) and returns a new stream over the bytes, which document then
// holds too. "Failed to allocate stream" or "Failed to allocate serializer"
// (KVXMemoryException, naming the function) when memory runs out; document
// is unchanged on any failure.
KVXCore::KVXInputStream* KVXWriteSharedDocument(KVXXMLSerializable& root, uint32_t flags, const char* function,
                                                std::shared_ptr<const std::vector<uint8_t>>& document);

} // namespace KVXToolkit

#endif
