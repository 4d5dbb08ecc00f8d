/*
 * Keeps an image's transparency as one byte buffer whose meaning depends on the kind given at
 * construction. Apart from the widening getter, the public key and table accessors just pick a
 * width or a kind and pass on to four shared helpers, which refuse a call that does not fit the
 * kind. The setters keep the count and byte length in step with the buffer, and the helpers that
 * read size their copies by it.
 */
#include "pixlore/codecs/properties/FormatCodecTransparency.h"

#include <cstring>
#include <limits>

namespace Pixlore {

FormatCodecTransparency::FormatCodecTransparency(int32_t kind)
    : _kind(kind), _count(0), _byteLength(0), _bitsPerEntry(0)
{
    _makeStructured(kTransparency);
}

FormatCodecPropertyInterface* FormatCodecTransparency::clone() const
{
    return new FormatCodecTransparency(*this);
}

int32_t FormatCodecTransparency::getKind() const
{
    return _kind;
}

int32_t FormatCodecTransparency::getCount() const
{
    return _count;
}

int32_t FormatCodecTransparency::getBitsPerEntry() const
{
    return _bitsPerEntry;
}

// The width has to match the one last stored, so 32-bit keys can't be read through getKeys16. The
// caller's buffer must hold all of _data, for instance 15 bytes for five 24-bit keys.
bool FormatCodecTransparency::_getKeys(int32_t bits, void* keys) const
{
    if (_kind != kKeyColors || _count < 1 || _bitsPerEntry != bits || !keys)
        return false;
    std::memcpy(keys, _data.data(), _data.size());
    return true;
}

bool FormatCodecTransparency::getKeys64(uint64_t* keys) const
{
    return _getKeys(64, keys);
}

bool FormatCodecTransparency::getKeys32(uint32_t* keys) const
{
    return _getKeys(32, keys);
}

bool FormatCodecTransparency::getKeys16(uint16_t* keys) const
{
    return _getKeys(16, keys);
}

bool FormatCodecTransparency::getKeys24(uint8_t* keys) const
{
    return _getKeys(24, keys);
}

bool FormatCodecTransparency::getKeys24As32(uint32_t* keys) const
{
    // The count is not tested here, so after setKeys24 with a count of 0 this answers true where
    // getKeys24 answers false.
    if (_kind != kKeyColors || _bitsPerEntry != 24)
        return false;
    if (_count > 0 && !keys)
        return false;
    uint8_t* out = reinterpret_cast<uint8_t*>(keys);
    for (int32_t key = 0; key < _count; ++key) {
        // Stored keys lie three bytes apart and results four: key 2 moves from bytes 6 to 8 to
        // bytes 8 to 10, and byte 11 becomes 0.
        std::memcpy(out + 4 * key, &_data[size_t(3) * key], 3);
        out[4 * key + 3] = 0;
    }
    return true;
}

void FormatCodecTransparency::_setKeys(int32_t bits, int32_t count, const void* keys)
{
    const int32_t bytesPerKey = bits / 8;
    // Dividing the limit avoids overflow in the product: 24-bit keys stop at 715827882, whose
    // 2147483646 bytes still fit _byteLength.
    if (_kind != kKeyColors || count < 0 || count > std::numeric_limits<int32_t>::max() / bytesPerKey)
        return;
    if (count > 0 && !keys)
        return;
    // The new buffer is filled before any member changes, so a failed allocation leaves the old
    // keys whole.
    std::vector<uint8_t> fresh(size_t(count) * bytesPerKey);
    if (count > 0)
        std::memcpy(fresh.data(), keys, fresh.size());
    _data.swap(fresh);
    _count = count;
    _byteLength = count * bytesPerKey;
    _bitsPerEntry = bits;
}

void FormatCodecTransparency::setKeys64(int32_t count, const void* keys)
{
    _setKeys(64, count, keys);
}

void FormatCodecTransparency::setKeys32(int32_t count, const void* keys)
{
    _setKeys(32, count, keys);
}

void FormatCodecTransparency::setKeys16(int32_t count, const void* keys)
{
    _setKeys(16, count, keys);
}

void FormatCodecTransparency::setKeys24(int32_t count, const void* keys)
{
    _setKeys(24, count, keys);
}

bool FormatCodecTransparency::_getTable(int32_t kind, uint8_t* table) const
{
    if (_kind != kind || !table)
        return false;
    if (!_data.empty())
        std::memcpy(table, _data.data(), _data.size());
    return true;
}

void FormatCodecTransparency::_setTable(int32_t kind, const uint8_t* table)
{
    if (_kind != kind || !table)
        return;
    _data.assign(table, table + kTableSize);
    _count = kTableSize;
    _byteLength = kTableSize;
}

bool FormatCodecTransparency::getIndexTable(uint8_t* table) const
{
    return _getTable(kIndexTable, table);
}

void FormatCodecTransparency::setIndexTable(const uint8_t* table)
{
    _setTable(kIndexTable, table);
}

bool FormatCodecTransparency::getGrayTable(uint8_t* table) const
{
    return _getTable(kGrayTable, table);
}

void FormatCodecTransparency::setGrayTable(const uint8_t* table)
{
    _setTable(kGrayTable, table);
}

} // namespace Pixlore
