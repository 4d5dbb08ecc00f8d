#ifndef KVXCORE_FILESTREAM_H
#define KVXCORE_FILESTREAM_H

#include "kvxcore/files/File.h"
#include "kvxcore/streams/Stream.h"

namespace KVXCore {

// Reads through an open file descriptor, counting the bytes left.
class KVXFileInputStream : public KVXInputStream {
public:
    KVXFileInputStream();
    KVXFileInputStream(KVXFileDescriptor* descriptor, bool ownsDescriptor);
    ~KVXFileInputStream() override;

    // A second attach replaces the first descriptor and deletes it when it was owned.
    void attach(KVXFileDescriptor* descriptor, bool ownsDescriptor);

    uint64_t available() override;
    size_t read(void* buffer, size_t count) override;
    int64_t seek(int origin, int64_t offset) override;

    // The attached descriptor (null until attached); still the stream's when owned.
    KVXFileDescriptor* descriptor() const { return _descriptor; }

private:
    void _release();
    KVXFileDescriptor* _require(const char* function) const;

    bool _ownsDescriptor;
    uint64_t _available;
    uint64_t _size;
    KVXFileDescriptor* _descriptor;
};

// Writes through a file descriptor open for writing.
class KVXFileOutputStream : public KVXOutputStream {
public:
    KVXFileOutputStream();
    KVXFileOutputStream(KVXFileDescriptor* descriptor, bool ownsDescriptor);
    ~KVXFileOutputStream() override;

    void attach(KVXFileDescriptor* descriptor, bool ownsDescriptor);

    void flush() override;
    size_t write(const void* buffer, size_t count) override;

    KVXFileDescriptor* descriptor() const { return _descriptor; }

private:
    void _release();
    KVXFileDescriptor* _require(const char* function) const;

    bool _ownsDescriptor;
    KVXFileDescriptor* _descriptor;
};

} // namespace KVXCore

#endif
