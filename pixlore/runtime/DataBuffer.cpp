/*
 * Owns a heap block whose pointer is null exactly when the size is 0. Construction and copying go
 * through resize and assignment, which replace the block, so pointers from data() do not outlive
 * them.
 */
#include "pixlore/runtime/DataBuffer.h"

#include "pixlore/runtime/BlockCopy.h"

#include <cstddef>

namespace Pixlore {

DataBuffer::DataBuffer() : _size(0), _data(nullptr) {}

DataBuffer::DataBuffer(int32_t size) : _size(0), _data(nullptr)
{
    resize(size);
}

DataBuffer::DataBuffer(const DataBuffer& other) : _size(0), _data(nullptr)
{
    *this = other;
}

DataBuffer::~DataBuffer()
{
    delete[] _data;
}

int32_t DataBuffer::size() const
{
    return _size;
}

uint8_t* DataBuffer::data()
{
    return _data;
}

const uint8_t* DataBuffer::data() const
{
    return _data;
}

void DataBuffer::resize(int32_t size)
{
    // The old block goes first and the fields are emptied, so a failed allocation leaves a valid
    // empty buffer.
    delete[] _data;
    _data = nullptr;
    _size = 0;
    if (size > 0) {
        _data = new uint8_t[static_cast<size_t>(size)];
        _size = size;
    }
}

DataBuffer& DataBuffer::operator=(const DataBuffer& other)
{
    // Equal pointers mean self-assignment or two empty buffers; neither needs work.
    if (_data == other._data)
        return *this;
    // Allocate before letting go, so a failure leaves this buffer as it was.
    uint8_t* fresh = other._size > 0 ? new uint8_t[static_cast<size_t>(other._size)] : nullptr;
    if (fresh)
        fastCopy(fresh, other._data, static_cast<unsigned>(other._size));
    delete[] _data;
    _data = fresh;
    _size = fresh ? other._size : 0;
    return *this;
}

} // namespace Pixlore
