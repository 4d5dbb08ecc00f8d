#include "QuillsetEditor/StreamCopy.h"

#include <memory>
#include <vector>

KVXCore::KVXTempFile* copyStreamToTempFile(KVXCore::KVXInputStream* input, const char* prefix,
                                           bool deleteOnDestruction)
{
    const size_t kBlockSize = 16384;
    std::unique_ptr<KVXCore::KVXTempFile> file(
        KVXCore::KVXTempFile::Create(KVXCore::KVXString(prefix ? prefix : ""), deleteOnDestruction));
    if (!file || !input)
        return nullptr;
    KVXCore::KVXOutputStream* output = file->getOutputStream();
    std::vector<uint8_t> block(kBlockSize);
    bool seen = false;
    size_t read = 0, written = 0;
    do {
        read = input->read(block.data(), kBlockSize);
        if (read > kBlockSize)
            return nullptr;
        // A read that gives nothing writes nothing, so an input that ends on
        // a block boundary still ends with equal counts.
        written = 0;
        if (read > 0) {
            seen = true;
            written = output->write(block.data(), read);
        }
    } while (read == kBlockSize && written == read);
    if (!seen || written != read)
        return nullptr;
    // Bytes still buffered must reach the file too, or the copy is not whole.
    output->flush();
    return file.release();
}
