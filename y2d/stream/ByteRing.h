#ifndef Y2D_BYTERING_H
#define Y2D_BYTERING_H

#include "y2d/stream/Result.h"

#include <cstddef>
#include <cstdint>

// A growable ring of bytes: the stream's put-back buffer, the token buffer
// of the ASCII token reader, and the buffers of the section coders.
class WT_Byte_Ring {
public:
    WT_Byte_Ring() = default;
    WT_Byte_Ring(const WT_Byte_Ring&) = delete;
    WT_Byte_Ring& operator=(const WT_Byte_Ring&) = delete;
    ~WT_Byte_Ring();

    size_t size() const { return _used; }
    size_t capacity() const { return _capacity; }
    bool empty() const { return _used == 0; }

    // Appends after the last byte held. Out_Of_Memory leaves the ring as it was.
    WT_Result add(size_t count, const void* bytes);
    // Puts the bytes in front of those held, in their order.
    WT_Result add_front(size_t count, const void* bytes);
    // Copies count bytes beginning offset bytes after the first.
    void peek(size_t count, size_t offset, void* destination) const;
    void remove(size_t count);
    // Drops the last count bytes held.
    void drop_last(size_t count) { _used = count < _used ? _used - count : 0; }
    void take(size_t count, void* destination);
    void clear() { remove(_used); }
    // Frees the storage as well.
    void release();

private:
    WT_Result reserve(size_t count);

    size_t _used = 0;
    size_t _capacity = 0;
    size_t _start = 0;
    uint8_t* _storage = nullptr;
};

#endif
