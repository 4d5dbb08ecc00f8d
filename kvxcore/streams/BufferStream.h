#ifndef KVXCORE_BUFFERSTREAM_H
#define KVXCORE_BUFFERSTREAM_H

#include "kvxcore/streams/Stream.h"

namespace KVXCore {

// Reads a caller's memory block (never copied, never freed), or passes
// everything through to a chained input stream.
class KVXBufferInputStream : public KVXInputStream {
public:
    // Nothing to read until a chained stream is attached.
    KVXBufferInputStream();
    KVXBufferInputStream(const void* block, size_t size);
    KVXBufferInputStream(KVXInputStream* chained, bool ownsChained);
    ~KVXBufferInputStream() override;

    // A previously owned chained stream is deleted first.
    void attach(KVXInputStream* chained, bool ownsChained);

    uint64_t available() override;
    size_t read(void* buffer, size_t count) override;
    // Without a chained stream the position stays inside the block.
    int64_t seek(int origin, int64_t offset) override;

    KVXInputStream* chained() const { return _chained; }

private:
    KVXBufferInputStream(const KVXBufferInputStream&) = delete;
    KVXBufferInputStream& operator=(const KVXBufferInputStream&) = delete;

    const uint8_t* _block;
    size_t _position;
    size_t _size;
    size_t _available;
    KVXInputStream* _chained;
    bool _ownsChained;
};

// Either a growable block that collects everything written (no chained
// stream), or a write buffer in front of a chained stream.
class KVXBufferOutputStream : public KVXOutputStream {
public:
    // Growable: the block is allocated at the initial size on the first
    // write and at least doubles on every growth; a positive maximum limits
    // the growth, 0 or a negative one means none.
    KVXBufferOutputStream(size_t initialSize, int64_t maximum);
    // Buffering: holds up to bufferSize bytes before passing them on.
    KVXBufferOutputStream(KVXOutputStream* chained, bool ownsChained, size_t bufferSize);
    // Fixed: writes into the caller's block, which never grows and is not freed.
    KVXBufferOutputStream(void* block, size_t capacity);
    // Bytes still held are not passed on: flush first.
    ~KVXBufferOutputStream() override;

    void flush() override;
    size_t write(const void* data, size_t count) override;

    virtual size_t bytes() const;
    // A new[] copy of the bytes held, which the caller releases with delete[];
    // null and 0 before anything was written.
    virtual size_t buffer(uint8_t** copy) const;
    // The block itself, still the stream's (may be null).
    virtual const uint8_t* buffer() const;

    size_t capacity() const { return _capacity; }

private:
    KVXBufferOutputStream(const KVXBufferOutputStream&) = delete;
    KVXBufferOutputStream& operator=(const KVXBufferOutputStream&) = delete;

    void _passOn();
    void _grow(size_t count);

    uint8_t* _block;
    size_t _held;
    size_t _capacity;
    size_t _free;
    KVXOutputStream* _chained;
    bool _ownsChained;
    int64_t _maximum;
    size_t _initialSize;
};

} // namespace KVXCore

#endif
