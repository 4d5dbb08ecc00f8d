/*
 * Holds text as 16-bit units or as single bytes (fixed ASCII), in a small inline buffer or a heap
 * block, and converts it to and from UTF-8, XML escapes, Base64 and numbers. Assignments take a
 * short inline path where they can, else _store, which decodes or copies the source and lets
 * _reserve pick the room and write the terminator; _append extends the text and calls _grow when
 * the room runs out. The buffer, the length and the two flags describe one state and have to
 * change together. A source may lie in the string's own buffer, so _holds is asked before that
 * buffer is freed or overwritten. The static encoders for UTF-8, XML and Base64 only measure when
 * they get a null buffer.
 */
#include "kvxcore/strings/String.h"

#include "kvxcore/base/Exception.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <cstring>
#include <memory>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KVXCore {

namespace {

const KVXWChar kFixedASCIIMessage[] = u"This method is not available for fixed ASCII strings.";
// Largest heap capacity, in units, that _reserve keeps for a new text; a bigger block is given
// back, so that a short value does not hold on to the memory of a long one.
const uint32_t kHeapReuseLimit = 64;
// Beyond this many decimal steps every finite mantissa has reached zero or infinity.
const int kExponentLimit = 10000;

bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// What a UTF-8 lead byte announces: the sequence length (0 for a byte that
// starts none), the bits it carries and the range its second byte must lie
// in, which rules out overlong forms and code points above U+10FFFF. The
// 3-byte forms of surrogates stay valid: older files hold them.
struct Utf8Lead {
    size_t length;
    uint32_t payloadMask;
    uint32_t secondLow;
    uint32_t secondHigh;
};

// The bytes 80 to BF (continuations), C0 and C1 (overlong forms) and F5 upwards match no range and
// end at length 0. After E0 the second byte starts at A0, as E0 80 80 would encode a value below
// U+0800; after F4 it stops at 8F, as F4 8F BF BF is U+10FFFF.
Utf8Lead utf8Lead(uint32_t b0)
{
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return {2, 0x1F, 0x80, 0xBF};
    if (b0 == 0xE0)
        return {3, 0x0F, 0xA0, 0xBF};
    if (b0 >= 0xE1 && b0 <= 0xEF)
        return {3, 0x0F, 0x80, 0xBF};
    if (b0 == 0xF0)
        return {4, 0x07, 0x90, 0xBF};
    if (b0 >= 0xF1 && b0 <= 0xF3)
        return {4, 0x07, 0x80, 0xBF};
    if (b0 == 0xF4)
        return {4, 0x07, 0x80, 0x8F};
    return {0, 0, 0, 0};
}

const char kHexDigits[] = "0123456789ABCDEF";

// Writes "&#x" + digits + ";" in upper-case hex; returns the unit count.
template <typename Char>
size_t formatCharRef(Char* out, uint32_t value, int digits)
{
    // The digit count is fixed, so leading zeros stay: 0xE9 with 4 digits gives "&#x00E9;". The
    // output needs room for digits + 4 characters and gets no terminator.
    size_t n = 0;
    out[n++] = '&';
    out[n++] = '#';
    out[n++] = 'x';
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out[n++] = Char(kHexDigits[(value >> shift) & 0xF]);
    out[n++] = ';';
    return n;
}

// Copies up to the zero without writing one; the caller places the piece by the returned count.
template <typename Char>
size_t copyAscii(Char* out, const char* text)
{
    size_t n = 0;
    for (; text[n]; ++n)
        out[n] = Char(static_cast<unsigned char>(text[n]));
    return n;
}

// How many of the first n bytes are ASCII: sixteen or eight at a time while
// no high bit is set, then byte by byte.
size_t asciiPrefix(const uint8_t* in, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    // The mask collects the top bit of each byte, so it is nonzero as soon as one byte is not
    // ASCII. The narrower loops below then find the exact place in that chunk.
    for (; i + 16 <= n; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(chunk) != 0)
            break;
    }
#endif
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        // Copying into a word permits a start at any address, which a cast pointer would not.
        std::memcpy(&word, in + i, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    while (i < n && in[i] < 0x80)
        ++i;
    return i;
}

// The ASCII run at the start of the first n bytes, widened to units; gives
// its length. Whole chunks are checked and widened at once, which the
// compiler does not do for a plain loop at the usual optimisation level.
size_t widenAsciiRun(KVXWChar* out, const uint8_t* in, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Interleaving with zero bytes puts each character in the low half of a unit, with the upper
    // half 0. The output needs room for n units, though only the run returned is meaningful.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(chunk) != 0)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(chunk, zero));
    }
    // One step of eight is enough: either fewer than sixteen bytes are left, or the chunk that
    // stopped the loop has its first bad byte in one of its halves.
    if (i + 8 <= n) {
        const __m128i chunk = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(chunk) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(chunk, zero));
            i += 8;
        }
    }
#endif
    for (; i < n && in[i] < 0x80; ++i)
        out[i] = KVXWChar(in[i]);
    return i;
}

// The longest entity has 6 characters and so fits the 8-character piece of the narrow escaper. The
// caller handles null as "write the character itself or a reference".
const char* namedEntity(uint32_t c)
{
    switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    default: return nullptr;
    }
}

// The data as units in a buffer of the caller's: decoded from UTF-8, or
// copied (when it lies in the string that is to take it). The byte count
// becomes that of the units.
const KVXWChar* privateUnits(const void* data, size_t& bytes, bool decodeUTF8, std::unique_ptr<KVXWChar[]>& scratch,
                             const char16_t* copyFailed, const char* function)
{
    // Keeps bytes * 2 + 2 below from wrapping around.
    if (decodeUTF8 && bytes > (SIZE_MAX - 2) / 2)
        KVX_THROW(KVXMemoryException, u"Failed to allocate decoding buffer", function);
    // One UTF-8 byte gives at most one unit (4 bytes give 2), so bytes + 1 units hold the longest
    // result and its terminator. A plain copy rounds up: 5 bytes get 3 units.
    scratch.reset(new (std::nothrow) KVXWChar[decodeUTF8 ? bytes + 1 : bytes / 2 + 1]);
    if (!scratch)
        KVX_THROW(KVXMemoryException, decodeUTF8 ? u"Failed to allocate decoding buffer" : copyFailed, function);
    if (decodeUTF8)
        bytes = KVXString::DecodeUTF8(static_cast<const char*>(data), bytes, scratch.get(), bytes * 2 + 2);
    else
        std::memcpy(scratch.get(), data, bytes);
    return scratch.get();
}

} // namespace

// The quick inline copy comes first; whatever it declines, an empty source included, goes through
// assign.
void KVXString::_copyHeld(const KVXString& other)
{
    if (!_copyInline(other))
        assign(other);
}

KVXString::KVXString(const char* utf8) : KVXString()
{
    if (!utf8 || !*utf8)
        return;
    const size_t n = std::strlen(utf8);
    // The inline path declines text that is too long or not pure ASCII and has changed nothing by
    // then, so _store can start from the same bytes.
    if (!_widenInline(utf8, n))
        _store(utf8, n, true, false);
}

KVXString::KVXString(const KVXWChar* text) : KVXString()
{
    size_t n = KVXWideLength(text);
    if (n)
        _store(text, n * 2, false, false);
}

KVXString& KVXString::operator=(const KVXString& other)
{
    assign(other);
    return *this;
}

KVXString& KVXString::operator=(KVXString&& other) noexcept
{
    // Moving a string onto itself would otherwise clear the text before it is copied.
    if (this != &other) {
        clear();
        // The heap pointer and capacity travel with these bytes, as they share the inline storage;
        // the flag copied below tells which of the two they are.
        std::memcpy(_inline, other._inline, sizeof(_inline));
        _length = other._length;
        _onHeap = other._onHeap;
        _fixedASCII = other._fixedASCII;
        // The buffer is this string's now: the other one is left empty.
        std::memset(other._inline, 0, sizeof(other._inline));
        // Marked as heap with a zeroed pointer, the other string has nothing to free, so its clear
        // only resets the length and the flags.
        other._onHeap = true;
        other.clear();
    }
    return *this;
}

KVXString& KVXString::operator=(const char* utf8)
{
    if (!utf8 || !*utf8) {
        clear();
        return *this;
    }
    const size_t n = std::strlen(utf8);
    // The text may lie in this string's own buffer: the inline path reads it into a local copy
    // before writing, and _store checks for the overlap.
    if (!_widenInline(utf8, n))
        _store(utf8, n, true, false);
    return *this;
}

KVXString& KVXString::operator=(const KVXWChar* text)
{
    size_t n = KVXWideLength(text);
    if (n == 0)
        clear();
    else
        _store(text, n * 2, false, false);
    return *this;
}

void KVXString::assign(const KVXString& other)
{
    // Self-assignment has to end here, before anything of the shared buffer is touched.
    if (this == &other)
        return;
    if (other._length == 0) {
        clear();
        return;
    }
    if (_copyInline(other))
        return;
    // Fixed ASCII takes one byte per character and wide text two, so a length of 20 stands for 20
    // or 40 bytes.
    size_t bytes = other._fixedASCII ? other._length : size_t(other._length) * 2;
    _store(other._buffer(), bytes, false, other._fixedASCII);
}

// The count decides the end, not a zero byte: zeros inside the count are decoded as units and stay
// in the text.
void KVXString::assign(const char* utf8, size_t byteCount)
{
    if (!utf8 || byteCount == 0)
        clear();
    else
        _store(utf8, byteCount, true, false);
}

// The bytes are stored undecoded and without a check that they are ASCII. Null or empty input
// gives an empty string that is not marked as fixed ASCII. The caller deletes the result.
KVXString* KVXString::BuildFixedASCIIString(const char* bytes)
{
    KVXString* s = new (std::nothrow) KVXString();
    if (!s)
        KVX_THROW(KVXMemoryException, u"Failed to allocate memory", "KVXCore::KVXString::BuildFixedASCIIString");
    if (bytes && *bytes) {
        try {
            s->_store(bytes, std::strlen(bytes), false, true);
        } catch (...) {
            // The caller has no pointer yet, so the object has to be freed here before the
            // exception goes on.
            delete s;
            throw;
        }
    }
    return s;
}

void KVXString::clear()
{
    // The block has to be freed before the zeroing below wipes its pointer. A heap flag with a
    // null pointer is the empty state that the other methods expect.
    delete[] _heapBuffer();
    std::memset(_inline, 0, sizeof(_inline));
    _length = 0;
    _onHeap = true;
    _fixedASCII = false;
}

bool KVXString::_widenInline(const char* utf8, size_t byteCount)
{
    // Short ASCII into a string without a heap buffer, as nearly every name
    // and value of a package is: widened straight into the inline buffer.
    if (_heapBuffer() || byteCount >= kInlineUnits)
        return false;
    // Through a zero-padded copy, so that the check and the widening run
    // over a fixed width; the padding gives the terminator.
    static_assert(kInlineUnits == 16, "two words of padded text");
    uint8_t padded[kInlineUnits] = {};
    // A full copy before the first write to the inline buffer, so the source may be that buffer
    // itself. For "abc" the bytes 3 to 15 stay 0, and the loop below turns them into the
    // terminator and padding.
    std::memcpy(padded, utf8, byteCount);
    uint64_t low, high;
    std::memcpy(&low, padded, 8);
    std::memcpy(&high, padded + 8, 8);
    // One test over both words covers all sixteen bytes, since a byte outside ASCII has its top
    // bit set. Nothing has been changed yet, so the caller can still decode.
    if ((low | high) & 0x8080808080808080ull)
        return false;
    for (uint32_t i = 0; i < kInlineUnits; ++i)
        _inline[i] = KVXWChar(padded[i]);
    _onHeap = false;
    _length = uint32_t(byteCount);
    _fixedASCII = false;
    return true;
}

bool KVXString::_copyInline(const KVXString& other)
{
    // Short text into a string without a heap buffer: the inline buffer as
    // the storage rule would fill it, without the rule's walk.
    const size_t bytes = other._fixedASCII ? other._length : size_t(other._length) * 2;
    // Two bytes are kept for the terminator: 15 wide units or 30 fixed ASCII bytes fit into 16
    // units. A string that owns a heap block declines, because the inline bytes hold the pointer
    // to it.
    if (_heapBuffer() || other._length == 0 || bytes + 2 > sizeof(_inline))
        return false;
    // An inline source is copied at its full fixed width. A heap source can be short as well,
    // since a small block is kept for later texts; from it only the text and two more bytes are
    // taken.
    if (!other._onHeap)
        std::memcpy(_inline, other._inline, sizeof(_inline));
    else
        std::memcpy(_inline, other._heap.buffer, bytes + 2);
    // Both terminator bytes are set here because _reserve writes a single zero byte behind fixed
    // ASCII, so the second byte copied from a heap block may hold anything.
    reinterpret_cast<char*>(_inline)[bytes] = 0;
    reinterpret_cast<char*>(_inline)[bytes + 1] = 0;
    _onHeap = false;
    _length = other._length;
    _fixedASCII = other._fixedASCII;
    return true;
}

void KVXString::_raiseFixedASCII()
{
    KVX_THROW(KVXNotImplementedException, kFixedASCIIMessage, "KVXCore::KVXString::operator const KVXWChar*");
}

// A cleared string gives null, not a pointer to an empty text. The pointer is valid until the
// string is next changed, as the buffer may then be freed or reused.
KVXString::operator const KVXWChar*() const
{
    _requireWide();
    if (_onHeap)
        return _heap.buffer;
    return _length != 0 ? _inline : nullptr;
}

// Gives null for wide text too, so a caller can use the result to tell the two forms apart.
const char* KVXString::fixedASCIIBytes() const
{
    if (!_fixedASCII || _length == 0)
        return nullptr;
    return reinterpret_cast<const char*>(_buffer());
}

// Replaces the text with byteCount bytes of UTF-8, wide text or fixed ASCII. All reading from a
// source inside the string happens before _reserve, which may free or overwrite the old buffer. A
// failed decode or a text that is too long throws while the old text is still in place; a failed
// allocation in _reserve leaves the string empty.
void KVXString::_store(const void* data, size_t byteCount, bool decodeUTF8, bool fixedASCII)
{
    if (decodeUTF8 && fixedASCII)
        KVX_THROW(KVXInvalidArgumentException, u"Usage of these parameters cannot be combined.",
                  "KVXCore::KVXString::_store");

    // Decoding output, or a private copy when the text lies in this string's own buffer.
    std::unique_ptr<KVXWChar[]> scratch;
    const void* source = data;
    size_t bytes = byteCount;
    // Has to be known before _reserve runs, after which the old buffer can no longer be compared
    // or read.
    const bool aliased = _holds(data);
    if (decodeUTF8 && !aliased && byteCount < 0xFFFFFFFFu) {
        // Plain ASCII, as nearly every text of a package is: widened straight
        // into place, without a decoding buffer.
        const uint8_t* in = static_cast<const uint8_t*>(data);
        // The whole text is checked first, as _reserve gives up the old text and needs the exact
        // length: n ASCII bytes make n units.
        if (asciiPrefix(in, byteCount) == byteCount) {
            widenAsciiRun(_reserve(byteCount, byteCount * 2, false), in, byteCount);
            return;
        }
    }
    if (decodeUTF8 || aliased)
        source = privateUnits(data, bytes, decodeUTF8, scratch, u"Failed to allocate new heap buffer",
                              "KVXCore::KVXString::_store");

    // An odd byte count of wide text rounds up, so 5 bytes make 3 units, the last one with a zero
    // upper half.
    size_t length = fixedASCII ? bytes : (bytes + 1) / 2;
    // The length is kept in 32 bits, and length + 1 has to fit as well, as it becomes the
    // capacity.
    if (length >= 0xFFFFFFFFu)
        KVX_THROW(KVXOverflowException, u"String too long", "KVXCore::KVXString::_store");
    std::memcpy(_reserve(length, bytes, fixedASCII), source, bytes);
}

// Makes room for a text of the given length and sets length, flags and terminator, so the caller
// only has to copy the bytes. The old text is lost. For wide text the length counts units, for
// fixed ASCII bytes.
KVXWChar* KVXString::_reserve(size_t length, size_t bytes, bool fixedASCII)
{
    KVXWChar* buffer = _heapBuffer();
    // Inline room is used only when there is no heap block; a string that has one stays on the
    // heap until it is cleared or moved from.
    if (!buffer && bytes + 2 <= sizeof(_inline)) {
        _onHeap = false;
        buffer = _inline;
    } else {
        uint32_t room = buffer ? _heap.capacity : 0;
        // A block of 64 units takes any text of up to 63, the last unit being the terminator's. A
        // block of 65 is replaced even for a short text.
        if (buffer && !(length < room && room <= kHeapReuseLimit)) {
            delete[] buffer;
            buffer = nullptr;
        }
        if (!buffer) {
            // For fixed ASCII this is about twice the bytes needed, but it keeps the capacity
            // counted in units for both forms.
            buffer = new (std::nothrow) KVXWChar[length + 1];
            if (!buffer) {
                // Nothing is held any more: the string is left empty.
                _onHeap = true;
                // The old block may already be deleted above, and clear would free it a second
                // time through a pointer left here.
                _heap.buffer = nullptr;
                clear();
                KVX_THROW(KVXMemoryException, u"Failed to allocate new heap buffer", "KVXCore::KVXString::_store");
            }
            room = uint32_t(length + 1);
        }
        _onHeap = true;
        // Overwrites the start of the inline storage, so an inline text is gone from here on.
        _heap.buffer = buffer;
        _heap.capacity = room;
    }
    _length = uint32_t(length);
    _fixedASCII = fixedASCII;
    // Only the terminator is written: the caller fills the text in front of
    // it (an odd byte count leaves a half unit, zeroed here as well).
    char* bytesOut = reinterpret_cast<char*>(buffer);
    // For 5 bytes of wide text this zeroes the upper half of the third unit, and the unit
    // terminator follows at index 3.
    bytesOut[bytes] = 0;
    if (!fixedASCII) {
        if (bytes & 1)
            bytesOut[bytes + 1] = 0;
        buffer[length] = 0;
    }
    return buffer;
}

// Compares against the whole storage, not just the text, and looks only at where the data starts.
// Without a buffer the answer is false.
bool KVXString::_holds(const void* data) const
{
    const char* own = reinterpret_cast<const char*>(_buffer());
    const char* p = static_cast<const char*>(data);
    return own && p >= own && p < own + (_onHeap ? size_t(_heap.capacity) * 2 : sizeof(_inline));
}

// Moves the text to a bigger heap block without its terminator, which _append writes afterwards.
// From a capacity of 40, a need of 45 gives 80 and a need of 100 gives 100.
void KVXString::_grow(size_t units)
{
    // Doubling keeps a run of appends linear in the text it builds.
    size_t capacity = size_t(this->capacity()) * 2;
    if (capacity < units)
        capacity = units;
    // When doubling passes the 32-bit capacity field, the exact need is taken; _append has already
    // made sure that it fits.
    if (capacity > 0xFFFFFFFFu)
        capacity = units;
    // Allocated before anything is changed, so a failure leaves the string with its old text.
    KVXWChar* grown = new (std::nothrow) KVXWChar[capacity];
    if (!grown)
        KVX_THROW(KVXMemoryException, u"Failed to allocate new buffer", "KVXCore::KVXString::_append");
    std::memcpy(grown, _buffer(), size_t(_length) * 2);
    // Only after the copy, and before the pointer is replaced: the old block is the source above
    // and would leak below.
    delete[] _heapBuffer();
    _onHeap = true;
    _heap.buffer = grown;
    _heap.capacity = uint32_t(capacity);
}

// Adds UTF-8 or wide text behind the present one, decoding in place when the room surely suffices
// and through a scratch buffer otherwise. The string keeps its old length and text if a step
// throws.
void KVXString::_append(const void* data, size_t byteCount, bool decodeUTF8)
{
    if (_fixedASCII)
        KVX_THROW(KVXNotImplementedException, kFixedASCIIMessage, "KVXCore::KVXString::_append");
    if (byteCount == 0)
        return;
    if (_length == 0) {
        _store(data, byteCount, decodeUTF8, false);
        return;
    }
    // Counts one unit per byte, the most that UTF-8 can give, so the sums below stay within 32
    // bits. Wide text is measured by the same bound although it needs half of it.
    if (byteCount > (SIZE_MAX - 2) / 2 || size_t(_length) + byteCount >= 0xFFFFFFFFu - 2)
        KVX_THROW(KVXOverflowException, u"String too long", "KVXCore::KVXString::_append");
    const bool aliased = _holds(data);
    // Narrow text that surely fits is decoded straight behind the text.
    const uint32_t room = capacity();
    if (decodeUTF8 && !aliased && size_t(_length) + byteCount + 2 <= room) {
        KVXWChar* buffer = _buffer();
        // The check above leaves room for one unit per byte and the terminator, so the decoder
        // cannot run short in the middle of the text. It also writes the new terminator.
        const size_t bytes = DecodeUTF8(static_cast<const char*>(data), byteCount, buffer + _length,
                                        (size_t(room) - _length) * 2);
        _length = uint32_t(_length + bytes / 2);
        return;
    }
    std::unique_ptr<KVXWChar[]> scratch;
    const KVXWChar* units = static_cast<const KVXWChar*>(data);
    size_t bytes = byteCount;
    // Appending a string to itself needs the copy, because _grow frees the block that the data
    // points into.
    if (decodeUTF8 || aliased)
        units = privateUnits(data, bytes, decodeUTF8, scratch, u"Failed to allocate new buffer",
                             "KVXCore::KVXString::_append");
    const size_t added = (bytes + 1) / 2;
    const size_t n = size_t(_length) + added;
    if (n + 2 > room)
        _grow(n + 2);
    KVXWChar* buffer = _buffer();
    // Zeroed before the copy: an odd byte count fills just half of the last unit, and its upper
    // half has to be 0.
    buffer[n - 1] = 0;
    std::memcpy(buffer + _length, units, bytes);
    buffer[n] = 0;
    _length = uint32_t(n);
}

// The other string may be this one; _append recognises its own buffer and works from a copy.
void KVXString::append(const KVXString& other)
{
    if (_fixedASCII || other._fixedASCII)
        KVX_THROW(KVXNotImplementedException, kFixedASCIIMessage, "KVXCore::KVXString::append");
    if (other._length == 0)
        return;
    _append(other._buffer(), size_t(other._length) * 2, false);
}

void KVXString::append(const char* utf8)
{
    // Checked before the text, so even a null or empty one throws for a fixed ASCII string.
    if (_fixedASCII)
        KVX_THROW(KVXNotImplementedException, kFixedASCIIMessage, "KVXCore::KVXString::append");
    if (utf8 && *utf8)
        _append(utf8, std::strlen(utf8), true);
}

void KVXString::append(const KVXWChar* text)
{
    if (_fixedASCII)
        KVX_THROW(KVXNotImplementedException, kFixedASCIIMessage, "KVXCore::KVXString::append");
    size_t n = KVXWideLength(text);
    if (n)
        _append(text, n * 2, false);
}

size_t KVXString::getUTF8(char* buffer, size_t bufferSize) const
{
    // An empty string leaves the buffer untouched, with no terminator written, and accepts a null
    // one.
    if (_length == 0)
        return 0;
    if (!buffer || bufferSize == 0)
        KVX_THROW(KVXInvalidArgumentException, u"No output buffer provided", "KVXCore::KVXString::getUTF8");
    if (_fixedASCII) {
        // Fixed ASCII is cut to the buffer size and gets no terminator, whereas wide text is
        // terminated and throws when it does not fit.
        size_t n = _length < bufferSize ? _length : bufferSize;
        std::memcpy(buffer, _buffer(), n);
        return n;
    }
    return EncodeUTF8(_buffer(), size_t(_length) * 2, buffer, bufferSize);
}

// Gives the caller a new[] block to release with delete[]. An empty string gives a single zero
// byte and the result 0. The caller's pointer is set only on success.
size_t KVXString::getUTF8(char** buffer) const
{
    if (!buffer)
        KVX_THROW(KVXInvalidArgumentException, u"No output buffer provided", "KVXCore::KVXString::getUTF8");
    // Six bytes per unit is more than the three that encoding needs at most: 10 units get 61 bytes
    // and use 31 or fewer.
    size_t size = _fixedASCII ? size_t(_length) + 1 : size_t(_length) * 6 + 1;
    char* out = new (std::nothrow) char[size];
    if (!out)
        KVX_THROW(KVXMemoryException, u"Failed to allocate buffer", "KVXCore::KVXString::getUTF8");
    // The zeros serve as the terminator for fixed ASCII and for an empty string, where the call
    // below writes none.
    std::memset(out, 0, size);
    try {
        size_t n = getUTF8(out, size);
        *buffer = out;
        return n;
    } catch (...) {
        delete[] out;
        throw;
    }
}

KVXString KVXString::substring(uint32_t start, uint32_t count) const
{
    if (_fixedASCII)
        KVX_THROW(KVXNotImplementedException, kFixedASCIIMessage, "KVXCore::KVXString::substring");
    // A start equal to the length is refused too, so each call on an empty string throws.
    if (start >= _length)
        KVX_THROW(KVXInvalidArgumentException, u"Invalid starting position", "KVXCore::KVXString::substring");
    // With a length of 10 and a start of 7, a count of 5 is cut to 3.
    uint32_t available = _length - start;
    if (count == kAllChars || count > available)
        count = available;
    // The units up to an embedded zero, as the text they make.
    const KVXWChar* from = _buffer() + start;
    uint32_t units = 0;
    while (units < count && from[units])
        ++units;
    KVXString out;
    if (units == 0)
        return out;
    // The new string has no heap block yet, so the inline buffer can be filled directly while a
    // unit for the terminator remains.
    if (units < kInlineUnits) {
        // An id cut from a reference list: straight into the inline room.
        std::memcpy(out._inline, from, size_t(units) * 2);
        out._inline[units] = 0;
        out._onHeap = false;
        out._length = units;
        return out;
    }
    out._store(from, size_t(units) * 2, false, false);
    return out;
}

// The wide view of an empty string may be null, which Find answers with -1.
int KVXString::find(const KVXWChar* substring, int offset, bool reverse) const
{
    return Find(static_cast<const KVXWChar*>(*this), substring, offset, reverse);
}

// The result counts from the start of the text, although the search runs from its end.
int KVXString::findLast(KVXWChar c) const
{
    return Find(static_cast<const KVXWChar*>(*this), c, 0, true);
}

// Null matches an empty string; a text that is not null matches neither an empty nor a fixed ASCII
// one.
bool KVXString::operator==(const KVXWChar* text) const
{
    if (!text)
        return _length == 0;
    if (_length == 0 || _fixedASCII)
        return false;
    return KVXWideCompare(_buffer(), text) == 0;
}



// Returns the encoded bytes without the terminator, while the buffer size has to include it.
// Encoding stops at the count (in bytes; an odd last byte is ignored) or at the first zero unit.
// With a null buffer the same walk only counts.
size_t KVXString::EncodeUTF8(const KVXWChar* text, size_t textBytes, char* buffer, size_t bufferSize)
{
    size_t units = text ? textBytes / 2 : 0;
    size_t count = 0;
    if (buffer && bufferSize == 0)
        KVX_THROW(KVXOverflowException, u"Buffer too small", "KVXCore::KVXString::EncodeUTF8");
    for (size_t i = 0; i < units && text[i]; ++i) {
        uint32_t u = uint16_t(text[i]);
        // A run of ASCII, nearly every unit of names and hrefs, is stored
        // as it is.
        if (u < 0x80) {
            size_t end = i + 1;
            while (end < units && text[end] && uint16_t(text[end]) < 0x80)
                ++end;
            // A run is checked against the buffer once rather than unit by unit. The count stays
            // at or below bufferSize - 1, so the subtraction for the room does not wrap.
            const size_t run = end - i;
            if (buffer) {
                // What fits is stored before a run too long is refused.
                const size_t room = bufferSize - 1 - count;
                for (size_t k = 0; k < run && k < room; ++k)
                    buffer[count + k] = char(text[i + k]);
                if (run > room)
                    KVX_THROW(KVXOverflowException, u"Buffer too small", "KVXCore::KVXString::EncodeUTF8");
            }
            count += run;
            // The loop's own step then moves to the first unit after the run.
            i = end - 1;
            continue;
        }
        uint8_t out[4];
        size_t n;
        if (u < 0x800) {
            // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
            out[0] = uint8_t(0xC0 | (u >> 6));
            out[1] = uint8_t(0x80 | (u & 0x3F));
            n = 2;
        } else if (isHighSurrogate(u) && i + 1 < units && isLowSurrogate(uint16_t(text[i + 1]))) {
            // A surrogate pair is one code point: one 4-byte sequence.
            uint32_t cp = ((u - 0xD800) << 10) + (uint16_t(text[i + 1]) - 0xDC00) + 0x10000;
            // D83D DE00 combines to U+1F600 and gives F0 9F 98 80.
            out[0] = uint8_t(0xF0 | (cp >> 18));
            out[1] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
            out[2] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
            out[3] = uint8_t(0x80 | (cp & 0x3F));
            n = 4;
            // The low half has been used up and must not be encoded again by itself.
            ++i;
        } else {
            // Unpaired surrogates come here as well: D800 gives ED A0 80, which utf8Lead accepts,
            // so DecodeUTF8 restores the same unit.
            out[0] = uint8_t(0xE0 | (u >> 12));
            out[1] = uint8_t(0x80 | ((u >> 6) & 0x3F));
            out[2] = uint8_t(0x80 | (u & 0x3F));
            n = 3;
        }
        if (buffer) {
            // The last byte of the buffer is kept for the terminator.
            if (count + n > bufferSize - 1)
                KVX_THROW(KVXOverflowException, u"Buffer too small", "KVXCore::KVXString::EncodeUTF8");
            std::memcpy(buffer + count, out, n);
        }
        count += n;
    }
    if (buffer)
        buffer[count] = 0;
    return count;
}

// The buffer is required, and both its size and the result are in bytes, the result without the
// terminator. Null input counts as empty and gives just a terminator. Malformed bytes do not fail
// but become U+FFFD; a short buffer throws, with the units decoded so far left in it.
size_t KVXString::DecodeUTF8(const char* bytes, size_t byteCount, KVXWChar* buffer, size_t bufferSize)
{
    if (!buffer)
        KVX_THROW(KVXNullPointerException, u"No buffer provided", "KVXCore::KVXString::DecodeUTF8");
    const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes);
    if (!in)
        byteCount = 0;
    size_t units = 0;
    auto emit = [&](uint32_t u) {
        // Counts this unit and the terminator, so the final write of the zero has its place.
        if ((units + 2) * 2 > bufferSize)
            KVX_THROW(KVXOverflowException, u"Buffer too small.", "KVXCore::KVXString::DecodeUTF8");
        buffer[units++] = KVXWChar(u);
    };
    size_t i = 0;
    while (i < byteCount) {
        const uint32_t b0 = in[i];
        if (b0 < 0x80) {
            // An ASCII run in one step, as far as the buffer holds it; a
            // short buffer then fails at the same unit as before.
            const size_t room = bufferSize / 2 > units + 1 ? bufferSize / 2 - units - 1 : 0;
            const size_t run = widenAsciiRun(buffer + units, in + i, std::min(byteCount - i, room));
            // The byte at i is ASCII, so an empty run means that there is no room; emit then
            // throws.
            if (run == 0) {
                emit(b0);
                ++i;
                continue;
            }
            units += run;
            i += run;
            continue;
        }
        const Utf8Lead lead = utf8Lead(b0);
        // Every byte after the lead must continue the sequence; a bad one
        // ends it as U+FFFD and is read again as the start of the next.
        size_t taken = 1;
        uint32_t cp = b0 & lead.payloadMask;
        // Follows E2 82 AC as 2, 0x82, 0x20AC, six bits per byte. With E2 82 41 it stops at 41
        // with two bytes taken, which gives one U+FFFD and then "A".
        while (taken < lead.length && i + taken < byteCount) {
            const uint32_t b = in[i + taken];
            // Only the second byte has a range that depends on the lead; later ones may be 80 to
            // BF.
            const uint32_t low = taken == 1 ? lead.secondLow : 0x80;
            const uint32_t high = taken == 1 ? lead.secondHigh : 0xBF;
            if (b < low || b > high)
                break;
            cp = (cp << 6) | (b & 0x3F);
            ++taken;
        }
        // Covers bytes that start no sequence, broken sequences and those cut off by the end of
        // the input. At least one byte is taken, so the loop moves on.
        if (lead.length == 0 || taken < lead.length) {
            emit(0xFFFD);
            i += taken;
            continue;
        }
        if (cp >= 0x10000) {
            // Both halves and the terminator are checked together, so that no half pair is written
            // before the throw.
            if ((units + 3) * 2 > bufferSize)
                KVX_THROW(KVXOverflowException, u"Buffer too small.", "KVXCore::KVXString::DecodeUTF8");
            cp -= 0x10000;
            // U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and whose low ten
            // bits 0x200 give DE00.
            buffer[units++] = KVXWChar(0xD800 + (cp >> 10));
            buffer[units++] = KVXWChar(0xDC00 + (cp & 0x3FF));
        } else {
            emit(cp);
        }
        i += taken;
    }
    // Matters for empty input, where no unit has checked the buffer yet.
    if ((units + 1) * 2 > bufferSize)
        KVX_THROW(KVXOverflowException, u"Buffer too small.", "KVXCore::KVXString::DecodeUTF8");
    buffer[units] = 0;
    return units * 2;
}

// Turns each three bytes into four characters and writes no terminator. The unpadded form leaves
// out the "=" signs and also ends its alphabet in "_" instead of "/", so the two forms are not
// interchangeable.
size_t KVXString::EncodeBase64(const uint8_t* data, size_t byteCount, char* buffer, size_t bufferSize, bool padded)
{
    const char* alphabet = padded ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                                  : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+_";
    size_t count = 0;
    size_t i = 0;
    while (i < byteCount) {
        size_t r = byteCount - i < 3 ? byteCount - i : 3;
        uint32_t group = uint32_t(data[i]) << 16;
        if (r > 1)
            group |= uint32_t(data[i + 1]) << 8;
        if (r > 2)
            group |= uint32_t(data[i + 2]);
        // A last group of r bytes carries r + 1 characters. The single byte 0x4D gives "TQ=="
        // padded and "TQ" unpadded.
        size_t chars = r == 3 ? 4 : (padded ? 4 : r + 1);
        if (buffer) {
            if (count + chars > bufferSize)
                KVX_THROW(KVXOverflowException, u"Buffer too small", "KVXCore::KVXString::EncodeBase64");
            for (size_t k = 0; k < chars; ++k) {
                if (k <= r)
                    buffer[count + k] = alphabet[(group >> (18 - 6 * k)) & 0x3F];
                else
                    buffer[count + k] = '=';
            }
        }
        count += chars;
        i += r;
    }
    return count;
}

// Escapes byte by byte and drops zero bytes. The count returned leaves out the terminator, for
// which the buffer needs one more byte.
size_t KVXString::EncodeXML(const char* text, size_t byteCount, char* buffer, size_t bufferSize)
{
    if (!text || byteCount == 0)
        KVX_THROW(KVXInvalidArgumentException, u"Invalid argument", "KVXCore::KVXString::EncodeXML");
    if (buffer && bufferSize < byteCount)
        KVX_THROW(KVXOverflowException, u"XML buffer provided is too small", "KVXCore::KVXString::EncodeXML");
    size_t count = 0;
    for (size_t i = 0; i < byteCount; ++i) {
        uint32_t c = static_cast<unsigned char>(text[i]);
        if (c == 0)
            continue;
        char piece[8];
        size_t n;
        // Controls, tab and line ends included, and bytes from 0x80 become references of two
        // digits: 0x0A gives "&#x0A;", six characters in all.
        if (c < 0x20 || c >= 0x80) {
            n = formatCharRef(piece, c, 2);
        } else if (const char* entity = namedEntity(c)) {
            n = copyAscii(piece, entity);
        } else {
            piece[0] = char(c);
            n = 1;
        }
        if (buffer) {
            if (count + n + 1 > bufferSize)
                KVX_THROW(KVXOverflowException, u"XML buffer provided is too small", "KVXCore::KVXString::EncodeXML");
            std::memcpy(buffer + count, piece, n);
        }
        count += n;
    }
    if (buffer)
        buffer[count] = 0;
    return count;
}

// The loop ends at the zero unit and not at the count, which only serves the argument checks, so
// the text has to be terminated. The buffer size and the result are in bytes.
size_t KVXString::EncodeXML(const KVXWChar* text, size_t count, KVXWChar* buffer, size_t bufferSize,
                            bool escapeNonASCII)
{
    if (!text || count == 0)
        KVX_THROW(KVXInvalidArgumentException, u"Invalid argument", "KVXCore::KVXString::EncodeXML");
    if (buffer && bufferSize < count)
        KVX_THROW(KVXOverflowException, u"XML buffer provided is too small", "KVXCore::KVXString::EncodeXML");
    size_t units = 0;
    for (size_t i = 0; text[i]; ++i) {
        uint32_t u = uint16_t(text[i]);
        KVXWChar piece[16];
        size_t n;
        if (escapeNonASCII && (u < 0x20 || u > 0x7F)) {
            if (isHighSurrogate(u)) {
                // Reading the next unit stays within the text, as a high surrogate at the end is
                // followed by the terminator. That is no low surrogate and throws.
                uint32_t low = uint16_t(text[i + 1]);
                if (!isLowSurrogate(low))
                    KVX_THROW(KVXInvalidArgumentException, u"Not a valid Unicode string",
                              "KVXCore::KVXString::EncodeXML");
                // One reference stands for the whole pair: U+1F600 gives "&#x0001F600;", 12 units,
                // which the 16-unit piece holds.
                n = formatCharRef(piece, ((u - 0xD800) << 10) + (low - 0xDC00) + 0x10000, 8);
                ++i;
            } else {
                n = formatCharRef(piece, u, 4);
            }
        } else if (const char* entity = namedEntity(u)) {
            // Line ends reach the branches below only when escapeNonASCII is off. They are written
            // as references because an XML parser turns a literal carriage return into a line feed
            // and a line end in an attribute into a space.
            n = copyAscii(piece, entity);
        } else if (u == '\n') {
            n = copyAscii(piece, "&#xa;");
        } else if (u == '\r') {
            n = copyAscii(piece, "&#xd;");
        } else {
            piece[0] = KVXWChar(u);
            n = 1;
        }
        if (buffer) {
            if ((units + n + 1) * 2 > bufferSize)
                KVX_THROW(KVXOverflowException, u"XML buffer provided is too small", "KVXCore::KVXString::EncodeXML");
            std::memcpy(buffer + units, piece, n * 2);
        }
        units += n;
    }
    if (buffer)
        buffer[units] = 0;
    return units * 2;
}

// Going backwards, the offset counts from the end of the text, but the result is an index from its
// start in both directions. An offset at or past the length finds nothing.
int KVXString::Find(const KVXWChar* text, KVXWChar c, int offset, bool reverse)
{
    if (offset < 0)
        KVX_THROW(KVXInvalidArgumentException, u"iOffset must be greater than or equal to zero.",
                  "KVXCore::KVXString::Find");
    size_t length = KVXWideLength(text);
    if (length == 0 || size_t(offset) >= length)
        return -1;
    if (!reverse) {
        for (size_t i = size_t(offset); i < length; ++i)
            if (text[i] == c)
                return int(i);
    } else {
        // With a length of 10 and an offset of 2, i starts at 8 and the first unit tested is 7.
        for (size_t i = length - 1 - size_t(offset) + 1; i-- > 0;)
            if (text[i] == c)
                return int(i);
    }
    return -1;
}

// Looks for the first unit and compares the rest only there. In reverse the offset limits where a
// match may start, not where it ends: "ab" in "abcab" with offset 1 is still found at 3.
int KVXString::Find(const KVXWChar* text, const KVXWChar* substring, int offset, bool reverse)
{
    if (offset < 0)
        KVX_THROW(KVXInvalidArgumentException, u"iOffset must be greater than or equal to zero.",
                  "KVXCore::KVXString::Find");
    if (!text || !substring)
        return -1;
    size_t length = KVXWideLength(text);
    size_t subLength = KVXWideLength(substring);
    if (subLength == 0 || length == 0 || size_t(offset) >= length)
        return -1;
    auto matchesAt = [&](size_t pos) {
        // The length is compared first, which keeps the memory comparison inside the text.
        return length - pos >= subLength && std::memcmp(text + pos, substring, subLength * 2) == 0;
    };
    if (!reverse) {
        int pos = Find(text, substring[0], offset, false);
        while (pos >= 0) {
            // Later positions leave even less text, so the search can end here.
            if (length - size_t(pos) < subLength)
                return -1;
            if (matchesAt(size_t(pos)))
                return pos;
            if (size_t(pos) + 1 >= length)
                return -1;
            pos = Find(text, substring[0], pos + 1, false);
        }
        return -1;
    }
    for (size_t i = length - size_t(offset); i-- > 0;)
        if (text[i] == substring[0] && matchesAt(i))
            return int(i);
    return -1;
}

// Reads a number leniently: null or text without digits gives 0, and the first character that
// cannot continue the number ends it. Short numbers take the exact quotient, the others are
// rebuilt as a string for from_chars. The sign is kept aside and applied to the result, so "-0"
// gives a negative zero.
double KVXString::ParseDouble(const char* text)
{
    if (!text)
        return 0.0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    // Short plain decimals, as nearly every number of a document is: at most
    // 15 digits and no exponent make an integer and a power of ten that are
    // both exact, so their quotient is the correctly rounded value.
    {
        static const double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        // A separate pointer, so that the slower way below can start again from the first digit.
        const char* q = p;
        uint64_t mantissa = 0;
        int digits = 0, fractionDigits = 0;
        for (; isDigit(static_cast<unsigned char>(*q)) && digits < 16; ++q, ++digits)
            mantissa = mantissa * 10 + uint64_t(*q - '0');
        // Reaching 16 digits or meeting an exponent letter gives up the short way. Leading zeros
        // count as digits here too.
        bool plain = digits < 16 && *q != 'e' && *q != 'E';
        if (plain && *q) {
            // Any other character here is the decimal point.
            ++q;
            for (; isDigit(static_cast<unsigned char>(*q)) && digits < 16; ++q, ++digits, ++fractionDigits)
                mantissa = mantissa * 10 + uint64_t(*q - '0');
            plain = digits < 16 && *q != 'e' && *q != 'E';
        }
        if (plain) {
            // "12.5" gives the mantissa 125 with one fraction digit, so 125 / 10. There are at
            // most 15 fraction digits, which stays inside the table.
            const double value = double(mantissa) / kPowers[fractionDigits];
            return negative ? -value : value;
        }
    }
    // The lenient syntax is gathered into canonical form and converted exactly,
    // so that every value written with "%.17g" reads back to the same double.
    enum { kInteger, kFraction, kExponent } part = kInteger;
    std::string canonical;
    std::string fraction;
    int exponent = 0;
    bool exponentNegative = false;
    for (; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (isDigit(c)) {
            if (part == kInteger) {
                canonical += char(c);
            } else if (part == kFraction) {
                fraction += char(c);
            } else if (exponent < kExponentLimit) {
                exponent = exponent * 10 + (c - '0');
                // Clamped while reading, so a long row of exponent digits cannot overflow the
                // integer.
                if (exponent > kExponentLimit)
                    exponent = kExponentLimit;
            }
        } else if ((c == 'e' || c == 'E') && part != kExponent) {
            part = kExponent;
            // The character after the letter is the sign place, always consumed.
            if (p[1] == 0)
                break;
            ++p;
            exponentNegative = *p == '-';
        } else if (part == kInteger) {
            // The first other character after the integer digits counts as the decimal point, so
            // "1,5" reads as 1.5; a second one ends the number.
            part = kFraction;
        } else {
            break;
        }
    }
    // The converter needs a digit in front, so a number that starts with its point gets a "0".
    if (canonical.empty())
        canonical = "0";
    if (!fraction.empty())
        canonical += "." + fraction;
    if (exponent != 0)
        canonical += (exponentNegative ? "e-" : "e") + std::to_string(exponent);
    double value = 0.0;
    // from_chars does not depend on the locale. When the result is out of range it leaves the
    // value alone, so the direction has to be worked out below.
    auto result = std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Saturate: huge magnitudes to infinity, tiny ones to zero.
        size_t integerStart = canonical.find_first_not_of('0');
        size_t integerEnd = canonical.find_first_of(".e");
        // Estimates the decimal place of the first digit that is not zero: "1e400" gives 400 + 1
        // and so infinity, while "0.001e-400" gives -400 - 2 and so zero.
        long magnitude = exponentNegative ? -long(exponent) : long(exponent);
        if (integerStart < integerEnd && integerEnd != std::string::npos)
            magnitude += long(integerEnd - integerStart);
        else if (integerStart < canonical.size() && integerEnd == std::string::npos)
            magnitude += long(canonical.size() - integerStart);
        else
            magnitude -= long(fraction.find_first_not_of('0') == std::string::npos ? fraction.size()
                                                                                    : fraction.find_first_not_of('0'));
        value = magnitude <= 0 ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

// Works in place and keeps the length: "3,14" becomes "3.14". Null is returned as it came.
KVXWChar* KVXString::NormalizeDecimalPoint(KVXWChar* text)
{
    if (!text)
        return text;
    size_t i = 0;
    while (text[i]) {
        uint32_t middle = uint16_t(text[i + 1]);
        // The middle unit is known to be nonzero before the one after it is read, so the check
        // does not pass the terminator. A space does not count as a separator, which leaves "10
        // 20" as two numbers.
        if (isDigit(uint16_t(text[i])) && middle && !isDigit(middle) && middle > 0x20 && middle != 0x7F &&
            isDigit(uint16_t(text[i + 2]))) {
            text[i + 1] = u'.';
            // Continues behind the second digit, so "1,2,3" becomes "1.2,3".
            i += 3;
        } else {
            ++i;
        }
    }
    return text;
}

} // namespace KVXCore
