#ifndef KVXCORE_STREAMFILEDESCRIPTOR_H
#define KVXCORE_STREAMFILEDESCRIPTOR_H

#include "kvxcore/files/File.h"
#include "kvxcore/files/FileName.h"
#include "kvxcore/streams/Stream.h"

#include <cstdio>
#include <string>

namespace KVXCore {

// A disk file through the run-time library's buffered streams.
// The wide name reaches the operating system as its bytes (KVXFileNameToUTF8).
class KVXStreamFileDescriptor : public KVXFileDescriptor {
public:
    KVXStreamFileDescriptor(const KVXFile& file, const KVXString& mode);
    ~KVXStreamFileDescriptor() override;

    void open() override;
    // Takes over a run-time stream opened elsewhere (for example on a file
    // created exclusively), as open would have; the descriptor then owns it.
    void adopt(FILE* stream);
    void close() override;
    uint64_t size() override;
    size_t read(void* buffer, size_t count) override;
    int64_t seek(int origin, int64_t offset) override;
    size_t write(const void* buffer, size_t count) override;
    void flush() override;

    bool isOpen() const { return _stream != nullptr; }

private:
    void _requireOpen(const char* function) const;
    void _recordSize(const char* function);

    FILE* _stream;
    uint64_t _size;
    KVXString _mode;
};

} // namespace KVXCore

#endif
