#ifndef KVXCORE_STREAM_H
#define KVXCORE_STREAM_H

#include "kvxcore/base/CoreMemory.h"

namespace KVXCore {

// Seek origins, as the run-time library numbers them.
enum KVXSeekOrigin { kKVXSeekSet = 0, kKVXSeekCurrent = 1, kKVXSeekEnd = 2 };

class KVXInputStream : public virtual KVXCoreMemory {
public:
    ~KVXInputStream() override = default;
    // Bytes that can still be read; never wraps below zero.
    virtual uint64_t available() = 0;
    // Bytes read; fewer than asked at the end of the data.
    virtual size_t read(void* buffer, size_t count) = 0;
    // Returns the position before the seek.
    virtual int64_t seek(int origin, int64_t offset) = 0;
};

class KVXOutputStream : public virtual KVXCoreMemory {
public:
    ~KVXOutputStream() override = default;
    virtual void flush() = 0;
    // Bytes written.
    virtual size_t write(const void* buffer, size_t count) = 0;
};

} // namespace KVXCore

#endif
