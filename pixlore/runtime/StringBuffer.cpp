/*
 * Holds a text as a private copy of its bytes, with a byte count and an encoding tag. Content
 * changes end in the counted set or in _release, which keep one rule: without an array the count
 * is 0, while the tag may still be meaningful. The narrow subclass only works out the count,
 * terminator included, before passing the text on. Conversion between encodings is left to
 * CodePage.
 */
#include "pixlore/runtime/StringBuffer.h"

#include "pixlore/posix/CodePage.h"

#include <cstring>
#include <limits>
#include <new>

namespace Pixlore {

StringBuffer::StringBuffer() : _byteLength(0), _data(nullptr), _encoding(kNarrow) {}

StringBuffer::StringBuffer(int32_t byteLength, const void* bytes, int32_t encoding)
    : _byteLength(0), _data(nullptr), _encoding(encoding)
{
    set(byteLength, bytes, encoding);
}

StringBuffer::StringBuffer(const StringBuffer& other) : _byteLength(0), _data(nullptr), _encoding(other._encoding)
{
    // A source without data passes on its tag alone. Calling set here would turn its length of 0
    // into a real zero-length array, and the copy would no longer be without data.
    if (other._data)
        set(other._byteLength, other._data, other._encoding);
}

StringBuffer::~StringBuffer()
{
    _release();
}

void StringBuffer::_release()
{
    delete[] _data;
    _data = nullptr;
    _byteLength = 0;
}

char* StringBuffer::data()
{
    return _data;
}

const char* StringBuffer::data() const
{
    return _data;
}

int32_t StringBuffer::byteLength() const
{
    return _byteLength;
}

int32_t StringBuffer::encoding() const
{
    return _encoding;
}

void StringBuffer::set(int32_t byteLength, const void* bytes, int32_t encoding)
{
    // The new array is filled before the old one goes: bytes may point into it.
    char* fresh = nullptr;
    if (byteLength >= 0) {
        // Length 0 still gets a non-null array, so a stored zero-length text differs from a buffer
        // without data.
        fresh = new (std::nothrow) char[static_cast<size_t>(byteLength)]();
        if (fresh && bytes && byteLength > 0)
            std::memcpy(fresh, bytes, static_cast<size_t>(byteLength));
    }
    // The old content goes even when the allocation failed, so a failed set never leaves stale
    // text under the new encoding.
    _release();
    _encoding = encoding;
    if (fresh) {
        _data = fresh;
        _byteLength = byteLength;
    }
}

StringBuffer& StringBuffer::operator=(const StringBuffer& other)
{
    if (this == &other)
        return *this;
    if (other._data) {
        set(other._byteLength, other._data, other._encoding);
    } else {
        _release();
        _encoding = other._encoding;
    }
    return *this;
}

bool StringBuffer::isEmpty() const
{
    if (_byteLength <= 0 || !_data)
        return true;
    for (int32_t i = 0; i < _byteLength; ++i)
        if (_data[i] != 0)
            return false;
    return true;
}

bool StringBuffer::operator==(const StringBuffer& other) const
{
    // Two zero-length buffers of one encoding are equal as long as both hold an array.
    if (_encoding != other._encoding || _byteLength != other._byteLength || !_data || !other._data)
        return false;
    return std::memcmp(_data, other._data, static_cast<size_t>(_byteLength)) == 0;
}

AsciiStringBuffer::AsciiStringBuffer(const char* text)
{
    set(text);
}

void AsciiStringBuffer::set(const char* text)
{
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    // The terminator is counted too: "abc" stores 4 bytes, and a length of 2147483647 would
    // overflow the count.
    if (length >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        StringBuffer::set(-1, nullptr, kNarrow);
        return;
    }
    StringBuffer::set(static_cast<int32_t>(length + 1), text, kNarrow);
}

int32_t stringByteLength(const void* text, int32_t encoding)
{
    if (!text)
        return 0;
    size_t bytes;
    switch (encoding) {
    case StringBuffer::kNarrow:
    case StringBuffer::kUtf8:
        bytes = std::strlen(static_cast<const char*>(text)) + 1;
        break;
    case StringBuffer::kUtf16:
    case StringBuffer::kWide: {
        const char16_t* units = static_cast<const char16_t*>(text);
        size_t length = 0;
        while (units[length])
            ++length;
        // Two units before the terminator give 2 * 2 + 2 = 6 bytes.
        bytes = 2 * length + 2;
        break;
    }
    case StringBuffer::kMultibyte:
        return CodePage::multibyteByteLength(static_cast<const char*>(text));
    default:
        return 0;
    }
    return bytes > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ? 0 : static_cast<int32_t>(bytes);
}

void convertString(const StringBuffer& from, StringBuffer& to, int32_t targetEncoding)
{
    CodePage::convertString(from, to, targetEncoding);
}

const StringBuffer& emptyString()
{
    static const StringBuffer empty;
    return empty;
}

} // namespace Pixlore
