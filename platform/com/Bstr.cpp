/*
 * Implements counted 16-bit strings in one heap block: a 4-byte length, the data, then a zero
 * unit. A BSTR points at the data, so code that needs the length or the block itself steps back
 * over the prefix. The allocation functions meet in allocateBytes and report failure as null.
 * ComBSTR owns one such string, frees it once, and turns a failed allocation into an E_OUTOFMEMORY
 * exception, or into a result code in copyTo.
 */
#include "platform/com/Bstr.h"

#include "platform/com/HResultError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Largest byte count a BSTR may carry: the prefix is 32 bits and the block
// must stay addressable with its prefix and terminator.
const uint32_t kMaxBytes = 0x7FFFFFF0u;

// The text must be non-null and carry the prefix; callers test for null first.
uint32_t storedBytes(BSTR text)
{
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof bytes, sizeof bytes);
    return bytes;
}

BSTR allocateBytes(const void* data, uint32_t bytes)
{
    if (bytes > kMaxBytes)
        return nullptr;
    // Prefix, data rounded up to whole units, and one zero unit.
    size_t dataSpace = (static_cast<size_t>(bytes) + 1) & ~static_cast<size_t>(1);
    // For 5 bytes the data space is 6 and the block 4 + 6 + 2 = 12 bytes; the last memset then
    // clears the padding byte and the terminator. The prefix still says 5.
    char* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + dataSpace + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    char* text = block + sizeof(uint32_t);
    if (data)
        std::memcpy(text, data, bytes);
    else
        std::memset(text, 0, bytes);
    std::memset(text + bytes, 0, dataSpace - bytes + sizeof(OLECHAR));
    return reinterpret_cast<BSTR>(text);
}

size_t unitsOf(const OLECHAR* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace

// Copies up to the first zero unit. Null gives null, but an empty text gives a real string of
// length 0.
BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    size_t n = unitsOf(text);
    if (n > kMaxBytes / sizeof(OLECHAR))
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(n));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT count)
{
    // Checked before the multiplication, which would wrap in 32 bits: a count of 0x80000001 would
    // become 2 bytes.
    if (count > kMaxBytes / sizeof(OLECHAR))
        return nullptr;
    return allocateBytes(text, count * static_cast<uint32_t>(sizeof(OLECHAR)));
}

// Stores the bytes unconverted; the count may be odd.
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT byteCount)
{
    return allocateBytes(bytes, byteCount);
}

INT SysReAllocString(BSTR* target, const OLECHAR* text)
{
    if (!target)
        return FALSE;
    // Null text is a valid request that clears the target. On failure the target keeps its old
    // string, which is freed only after the copy because text may point into it.
    BSTR fresh = text ? SysAllocString(text) : nullptr;
    if (text && !fresh)
        return FALSE;
    SysFreeString(*target);
    *target = fresh;
    return TRUE;
}

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT count)
{
    if (!target)
        return FALSE;
    // The new text may lie inside the old one, so it is copied first.
    BSTR fresh = SysAllocStringLen(text, count);
    if (!fresh)
        return FALSE;
    SysFreeString(*target);
    *target = fresh;
    return TRUE;
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

UINT SysStringLen(BSTR text)
{
    // An odd byte is dropped: 5 stored bytes count as 2 units.
    return text ? storedBytes(text) / sizeof(OLECHAR) : 0;
}

UINT SysStringByteLen(BSTR text)
{
    return text ? storedBytes(text) : 0;
}

namespace Platform {

namespace {

BSTR copyOrThrow(const OLECHAR* text, UINT count)
{
    BSTR copy = SysAllocStringLen(text, count);
    // A count of 0 still allocates, so null here can only mean failure.
    if (!copy)
        throwHResult(E_OUTOFMEMORY);
    return copy;
}

} // namespace

ComBSTR::ComBSTR(const OLECHAR* text) : _text(nullptr)
{
    if (text) {
        _text = SysAllocString(text);
        if (!_text)
            throwHResult(E_OUTOFMEMORY);
    }
}

ComBSTR::ComBSTR(const OLECHAR* text, UINT count) : _text(copyOrThrow(text, count)) {}

ComBSTR::ComBSTR(const std::u16string& text) : _text(nullptr)
{
    // Tested at full width, before the cast to UINT could cut the size down.
    if (text.size() > kMaxBytes / sizeof(OLECHAR))
        throwHResult(E_OUTOFMEMORY);
    _text = copyOrThrow(text.data(), static_cast<UINT>(text.size()));
}

ComBSTR::ComBSTR(const ComBSTR& other) : _text(nullptr)
{
    // Copying by length keeps zero units inside the text; null stays null.
    if (other._text)
        _text = copyOrThrow(other._text, other.length());
}

ComBSTR& ComBSTR::operator=(const ComBSTR& other)
{
    if (this != &other) {
        // The copy is made first, so a throw leaves this string untouched; after the swap the
        // temporary frees the old one.
        ComBSTR copy(other);
        std::swap(_text, copy._text);
    }
    return *this;
}

ComBSTR& ComBSTR::operator=(ComBSTR&& other) noexcept
{
    if (this != &other) {
        SysFreeString(_text);
        _text = other._text;
        other._text = nullptr;
    }
    return *this;
}

ComBSTR& ComBSTR::operator=(const OLECHAR* text)
{
    ComBSTR copy(text);
    std::swap(_text, copy._text);
    return *this;
}

// Takes over the string without copying, so the caller must no longer free it.
ComBSTR ComBSTR::Attach(BSTR text) noexcept
{
    ComBSTR holder;
    holder._text = text;
    return holder;
}

// Hands ownership to the caller, who must free the string with SysFreeString.
BSTR ComBSTR::detach() noexcept
{
    BSTR text = _text;
    _text = nullptr;
    return text;
}

BSTR* ComBSTR::put() noexcept
{
    // The callee will overwrite the pointer, so the old string has to be freed before its address
    // is given out.
    SysFreeString(_text);
    _text = nullptr;
    return &_text;
}

void ComBSTR::append(const OLECHAR* text)
{
    // The clamp only keeps the cast from wrapping; a text that long still exceeds the limit in the
    // counted overload, which throws.
    if (text)
        append(text, static_cast<UINT>(std::min<size_t>(unitsOf(text), kMaxBytes)));
}

void ComBSTR::append(const OLECHAR* text, UINT count)
{
    UINT have = length();
    // Adding nothing to a null string goes on and makes it a real empty one.
    if (count == 0 && _text)
        return;
    if (count > kMaxBytes / sizeof(OLECHAR) - have)
        throwHResult(E_OUTOFMEMORY);
    // With 3 units held and 2 added, this makes 5 zeroed units, fills the first 3 and then the
    // last 2. Null text leaves the added units zero.
    BSTR joined = SysAllocStringLen(nullptr, have + count);
    if (!joined)
        throwHResult(E_OUTOFMEMORY);
    if (have)
        std::memcpy(joined, _text, have * sizeof(OLECHAR));
    if (count && text)
        std::memcpy(joined + have, text, count * sizeof(OLECHAR));
    // Freed last because text may lie inside the old string.
    SysFreeString(_text);
    _text = joined;
}

HRESULT ComBSTR::copyTo(BSTR* out) const
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // A null string is copied as null and counts as success.
    if (!_text)
        return S_OK;
    *out = SysAllocStringLen(_text, length());
    return *out ? S_OK : E_OUTOFMEMORY;
}

bool ComBSTR::operator==(const ComBSTR& other) const noexcept
{
    UINT n = length();
    if (n != other.length())
        return false;
    // Null and empty strings compare equal, and memcmp is never given a null pointer.
    return n == 0 || std::memcmp(_text, other._text, n * sizeof(OLECHAR)) == 0;
}

} // namespace Platform
