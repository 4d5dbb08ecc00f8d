/*
 * Keeps a queue of bytes in one circular array: the held bytes start at _start, run for _used
 * bytes and wrap at _capacity. Adding at either end reserves room first, then copies in up to two
 * pieces, split where the array ends. Taking is a peek followed by a remove.
 */
#include "y2d/stream/ByteRing.h"

#include <cstring>
#include <limits>
#include <new>

WT_Byte_Ring::~WT_Byte_Ring()
{
    delete[] _storage;
}

void WT_Byte_Ring::release()
{
    delete[] _storage;
    _storage = nullptr;
    _used = _capacity = _start = 0;
}

// Grows to hold count more bytes: (needed) + 1 + a quarter of (needed + 1),
// with the held bytes moved to the start of the new storage.
WT_Result WT_Byte_Ring::reserve(size_t count)
{
    // Holding the total to half of size_t's range keeps the extra quarter below from overflowing.
    if (count > std::numeric_limits<size_t>::max() / 2 - _used)
        return WT_Result::Out_Of_Memory;
    size_t needed = _used + count;
    if (needed <= _capacity)
        return WT_Result::Success;
    // With 10 bytes held and 5 more asked for, needed is 15 and the capacity 15 + 1 + 4 = 20.
    size_t capacity = needed + 1 + (needed + 1) / 4;
    uint8_t* storage = new (std::nothrow) uint8_t[capacity];
    if (!storage)
        return WT_Result::Out_Of_Memory;
    // Must come before _start and _capacity change, since peek unwraps the old storage by them.
    peek(_used, 0, storage);
    delete[] _storage;
    _storage = storage;
    _capacity = capacity;
    _start = 0;
    return WT_Result::Success;
}

WT_Result WT_Byte_Ring::add(size_t count, const void* bytes)
{
    if (count == 0)
        return WT_Result::Success;
    WT_RETURN_IF_FAILED(reserve(count));
    size_t end = (_start + _used) % _capacity;
    size_t first = count < _capacity - end ? count : _capacity - end;
    std::memcpy(_storage + end, bytes, first);
    std::memcpy(_storage, static_cast<const uint8_t*>(bytes) + first, count - first);
    _used += count;
    return WT_Result::Success;
}

WT_Result WT_Byte_Ring::add_front(size_t count, const void* bytes)
{
    if (count == 0)
        return WT_Result::Success;
    WT_RETURN_IF_FAILED(reserve(count));
    // Steps back with wrap: capacity 20, _start 3 and count 5 give 18, so two bytes land at 18 and
    // three at 0.
    size_t start = (_start + _capacity - count % _capacity) % _capacity;
    size_t first = count < _capacity - start ? count : _capacity - start;
    std::memcpy(_storage + start, bytes, first);
    std::memcpy(_storage, static_cast<const uint8_t*>(bytes) + first, count - first);
    _start = start;
    _used += count;
    return WT_Result::Success;
}

void WT_Byte_Ring::peek(size_t count, size_t offset, void* destination) const
{
    if (count == 0)
        return;
    size_t from = (_start + offset) % _capacity;
    size_t first = count < _capacity - from ? count : _capacity - from;
    std::memcpy(destination, _storage + from, first);
    std::memcpy(static_cast<uint8_t*>(destination) + first, _storage, count - first);
}

void WT_Byte_Ring::remove(size_t count)
{
    // Also catches an empty ring without storage, where the modulo below would divide by zero.
    if (count >= _used) {
        _used = 0;
        _start = 0;
        return;
    }
    _start = (_start + count) % _capacity;
    _used -= count;
}

void WT_Byte_Ring::take(size_t count, void* destination)
{
    peek(count, 0, destination);
    remove(count);
}
