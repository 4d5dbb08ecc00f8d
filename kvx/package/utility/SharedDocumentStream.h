#ifndef KVX_PACKAGE_UTILITY_SHAREDDOCUMENTSTREAM_H
#define KVX_PACKAGE_UTILITY_SHAREDDOCUMENTSTREAM_H

#include "kvxcore/BufferStream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KVXToolkit {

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

} // namespace KVXToolkit

#endif
