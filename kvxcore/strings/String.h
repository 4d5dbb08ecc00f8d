#ifndef KVXCORE_STRING_H
#define KVXCORE_STRING_H

#include "kvxcore/base/CoreMemory.h"

#include <cstring>

namespace KVXCore {

// The one string of the KVX subsystems: UTF-16 text held inline up to 15
// units, on the heap beyond; or, rarely, narrow bytes kept unchanged
// (the fixed-ASCII form).
class KVXString : public virtual KVXCoreMemory {
public:
    static const uint32_t kInlineUnits = 16;
    static const uint32_t kAllChars = 0xFFFFFFFFu;

    KVXString() : _inline{}, _length(0), _onHeap(true), _fixedASCII(false) {}
    // Inline text, as nearly every id and name is, is copied here whole;
    // text on the heap takes the storage rule.
    KVXString(const KVXString& other) : _length(0), _onHeap(true), _fixedASCII(false)
    {
        if (!other._onHeap && other._length != 0) {
            std::memcpy(_inline, other._inline, sizeof(_inline));
            _length = other._length;
            _onHeap = false;
            _fixedASCII = other._fixedASCII;
            return;
        }
        std::memset(_inline, 0, sizeof(_inline));
        if (other._length != 0)
            _copyHeld(other);
    }
    KVXString(KVXString&& other) noexcept
        : _length(other._length), _onHeap(other._onHeap), _fixedASCII(other._fixedASCII)
    {
        static_assert(sizeof(_HeapText) <= sizeof(_inline), "the inline text covers the heap part");
        std::memcpy(_inline, other._inline, sizeof(_inline));
        std::memset(other._inline, 0, sizeof(other._inline));
        other._length = 0;
        other._onHeap = true;
        other._fixedASCII = false;
    }
    KVXString(const char* utf8);
    KVXString(const KVXWChar* text);
    ~KVXString() override
    {
        if (_onHeap)
            delete[] _heap.buffer;
    }

    KVXString& operator=(const KVXString& other);
    KVXString& operator=(KVXString&& other) noexcept;
    KVXString& operator=(const char* utf8);
    KVXString& operator=(const KVXWChar* text);
    void assign(const KVXString& other);
    void assign(const char* utf8, size_t byteCount);

    // A new heap string holding the bytes unchanged; the caller deletes it.
    static KVXString* BuildFixedASCIIString(const char* bytes);

    void clear();

    // Wide text, or null for an empty string; raises for fixed-ASCII strings.
    operator const KVXWChar*() const;
    uint32_t chars() const { return _length; }
    bool isEmpty() const { return _length == 0; }
    bool isFixedASCII() const { return _fixedASCII; }
    // The raw bytes of a fixed-ASCII string (null otherwise or when empty).
    const char* fixedASCIIBytes() const;

    // Bytes written; the UTF-8 of wide text, the raw bytes of fixed ASCII.
    size_t getUTF8(char* buffer, size_t bufferSize) const;
    // Allocates the buffer with new[]; the caller releases it with delete[].
    size_t getUTF8(char** buffer) const;
    // Convenience: the UTF-8 form (the bytes of getUTF8) as a new narrow
    // text held by the caller; empty for an empty string. Encoded straight
    // into the text: a unit gives at most three bytes.
    template <typename NarrowString>
    NarrowString toUTF8() const
    {
        NarrowString out;
        if (_length == 0)
            return out;
        if (_fixedASCII) {
            out.assign(reinterpret_cast<const char*>(_buffer()), _length);
            return out;
        }
        out.resize(size_t(_length) * 3 + 1);
        out.resize(EncodeUTF8(_buffer(), size_t(_length) * 2, &out[0], out.size()));
        return out;
    }

    KVXString substring(uint32_t start, uint32_t count) const;
    int find(const KVXWChar* substring, int offset, bool reverse) const;
    int findLast(KVXWChar c) const;

    void append(const KVXString& other);
    void append(const char* utf8);
    void append(const KVXWChar* text);

    bool operator==(const KVXWChar* text) const;
    bool operator!=(const KVXWChar* text) const { return !(*this == text); }
    bool operator==(const KVXString& other) const
    {
        if (_length != other._length)
            return false;
        if (_length == 0)
            return true;
        if (_fixedASCII != other._fixedASCII)
            return false;
        const size_t bytes = _fixedASCII ? _length : size_t(_length) * 2;
        return std::memcmp(_buffer(), other._buffer(), bytes) == 0;
    }
    bool operator!=(const KVXString& other) const { return !(*this == other); }
    bool operator<(const KVXString& other) const
    {
        if (_length == 0)
            return other._length != 0;
        if (other._length == 0 || _fixedASCII)
            return false;
        other._requireWide();
        // wcscmp order over the two lengths: the first unit that differs, or
        // a zero unit, decides.
        const KVXWChar* left = _buffer();
        const KVXWChar* right = other._buffer();
        const uint32_t shorter = _length < other._length ? _length : other._length;
        for (uint32_t i = 0; i < shorter; ++i) {
            if (left[i] != right[i])
                return uint16_t(left[i]) < uint16_t(right[i]);
            if (left[i] == 0)
                return false;
        }
        return _length < other._length && right[_length] != 0;
    }

    // Byte-level conversions on caller buffers (sizes in bytes).
    static size_t EncodeUTF8(const KVXWChar* text, size_t textBytes, char* buffer, size_t bufferSize);
    static size_t DecodeUTF8(const char* bytes, size_t byteCount, KVXWChar* buffer, size_t bufferSize);
    static size_t EncodeBase64(const uint8_t* data, size_t byteCount, char* buffer, size_t bufferSize, bool padded);
    static size_t EncodeXML(const char* text, size_t byteCount, char* buffer, size_t bufferSize);
    static size_t EncodeXML(const KVXWChar* text, size_t count, KVXWChar* buffer, size_t bufferSize,
                            bool escapeNonASCII);
    static int Find(const KVXWChar* text, KVXWChar c, int offset, bool reverse);
    static int Find(const KVXWChar* text, const KVXWChar* substring, int offset, bool reverse);
    static double ParseDouble(const char* text);
    static KVXWChar* NormalizeDecimalPoint(KVXWChar* text);

    // Introspection of the storage rule, for tests and diagnostics.
    uint32_t capacity() const { return _onHeap ? _heap.capacity : (_fixedASCII ? 32 : kInlineUnits); }
    bool onHeap() const { return _onHeap; }

private:
    void _store(const void* data, size_t byteCount, bool decodeUTF8, bool fixedASCII);
    // Makes room for the length (in units, or bytes for the fixed-ASCII form)
    // and returns the buffer, terminated after the given byte count; the
    // length is set.
    KVXWChar* _reserve(size_t length, size_t bytes, bool fixedASCII);
    void _append(const void* data, size_t byteCount, bool decodeUTF8);
    // Whether the bytes lie in this string's own buffer.
    bool _holds(const void* data) const;
    // Moves the text to a heap buffer of at least that many units.
    void _grow(size_t units);
    KVXWChar* _buffer() { return _onHeap ? _heap.buffer : _inline; }
    const KVXWChar* _buffer() const { return _onHeap ? _heap.buffer : _inline; }
    // The heap buffer, or null when the text is inline or there is none.
    KVXWChar* _heapBuffer() const { return _onHeap ? _heap.buffer : nullptr; }
    void _requireWide() const
    {
        if (_fixedASCII)
            _raiseFixedASCII();
    }
    [[noreturn]] static void _raiseFixedASCII();
    // Copies short text of the other string inline when this one has no
    // heap buffer; false, changing nothing, otherwise.
    bool _copyInline(const KVXString& other);
    // The copy of text held on the heap into an empty string.
    void _copyHeld(const KVXString& other);
    // Stores short ASCII text inline when this string has no heap buffer;
    // false, changing nothing, otherwise.
    bool _widenInline(const char* utf8, size_t byteCount);

    struct _HeapText {
        KVXWChar* buffer;
        uint32_t capacity;
    };
    // The inline text, or (on the heap) the buffer and its capacity in
    // units: a string uses one or the other, so they share their room.
    union {
        KVXWChar _inline[kInlineUnits];
        _HeapText _heap;
    };
    uint32_t _length;
    bool _onHeap;
    bool _fixedASCII;
};

// Yields the empty string: the key of the header nodes of string-keyed lists.
struct tKVXStringDefinedEmpty {
    KVXString operator()() const { return KVXString(); }
};

} // namespace KVXCore

#endif
