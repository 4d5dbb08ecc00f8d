/*
 * Scans, sets, copies and paints runs of bits, using masks at the ragged ends and whole bytes or
 * 64-bit words between them, so bits next to a range keep their values. copyBits and paintOneBits
 * share combineBits and differ only in the policy type that writes the result. copyBitsByRuns
 * instead alternates scanBitRun, which moves the cursor, with setBitRun.
 */
#include "pixlore/runtime/BitRun.h"

#include <cstring>

namespace Pixlore {

namespace {

void applyMask(unsigned char& byte, unsigned mask, bool set)
{
    if (set)
        byte = static_cast<unsigned char>(byte | mask);
    else
        byte = static_cast<unsigned char>(byte & ~mask);
}

// Leading zero bits of an 8-bit value; 8 for zero.
inline int leadingZeros8(unsigned byte)
{
    // The builtin counts over 32 bits, hence the 24, and is undefined for zero, which is answered
    // separately. 0x10 gives 27 - 24 = 3.
    return byte ? __builtin_clz(byte) - 24 : 8;
}

inline uint64_t loadBigEndian(const uint8_t* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, 8);
    // On a little-endian processor the swap puts the row's first bit at the top of the word, so
    // shifts and leading-zero counts follow row order. memcpy allows any alignment.
    return __builtin_bswap64(word);
}

inline void storeBigEndian(uint8_t* bytes, uint64_t word)
{
    word = __builtin_bswap64(word);
    std::memcpy(bytes, &word, 8);
}

// The k (1 to 8) bits from bit offset o of bytes, at the top of a byte;
// the second byte is read only when the bits reach into it.
inline unsigned topBits(const uint8_t* bytes, int o, int k)
{
    // With o = 6 and k = 4, the bytes 03 C0 give C0 | 30 = F0. Bits below the top k may be left
    // over from the source; callers mask them off.
    unsigned bits = unsigned(bytes[0]) << o;
    if (o + k > 8)
        bits |= unsigned(bytes[1]) >> (8 - o);
    return bits & 0xFFu;
}

// The policy for combineBits: apply writes part of a byte, bytes an aligned stretch, word 64
// shifted bits. The v given to apply may hold bits outside the mask, which must not reach the
// destination.
struct CopyBits {
    static void apply(uint8_t& d, unsigned v, unsigned mask) { d = static_cast<uint8_t>((d & ~mask) | (v & mask)); }
    static void bytes(uint8_t* d, const uint8_t* s, size_t n) { std::memcpy(d, s, n); }
    static void word(uint8_t* d, uint64_t v) { storeBigEndian(d, v); }
};

struct PaintOnes {
    static void apply(uint8_t& d, unsigned v, unsigned mask) { d = static_cast<uint8_t>(d | (v & mask)); }
    static void bytes(uint8_t* d, const uint8_t* s, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            d[i] = static_cast<uint8_t>(d[i] | s[i]);
    }
    static void word(uint8_t* d, uint64_t v) { storeBigEndian(d, loadBigEndian(d) | v); }
};

// Combines count source bits into the destination a destination byte at a
// time, eight at once where the source is off by a few bits: only bytes
// that hold bits of either range are read or written.
template <class Op>
void combineBits(uint8_t* dst, int64_t dstBit, const uint8_t* src, int64_t srcBit, int64_t count)
{
    if (count <= 0)
        return;
    uint8_t* d = dst + (dstBit >> 3);
    int a = static_cast<int>(dstBit & 7);
    // Brings the destination to a byte boundary. The second mask factor matters when the range
    // ends inside this byte: a = 2 and count = 3 give 3F & 7F8 = 38, leaving the bits on both
    // sides alone.
    if (a) {
        int k = count < 8 - a ? static_cast<int>(count) : 8 - a;
        unsigned v = topBits(src + (srcBit >> 3), static_cast<int>(srcBit & 7), k) >> a;
        Op::apply(*d++, v, (0xFFu >> a) & (0xFFu << (8 - a - k)));
        srcBit += k;
        count -= k;
    }
    const uint8_t* s = src + (srcBit >> 3);
    int o = static_cast<int>(srcBit & 7);
    if (o == 0) {
        size_t whole = static_cast<size_t>(count >> 3);
        Op::bytes(d, s, whole);
        d += whole;
        s += whole;
        count &= 7;
    } else {
        // Here o is 1 to 7, so 64 bits starting at s always reach into a ninth byte and s[8] still
        // belongs to the source range.
        for (; count >= 64; count -= 64, d += 8, s += 8)
            Op::word(d, (loadBigEndian(s) << o) | (s[8] >> (8 - o)));
        for (; count >= 8; count -= 8, ++d, ++s)
            Op::apply(*d, (unsigned(s[0]) << o) | (unsigned(s[1]) >> (8 - o)), 0xFFu);
    }
    if (count > 0)
        Op::apply(*d, topBits(s, o, static_cast<int>(count)), (0xFFu << (8 - count)) & 0xFFu);
}

void advance(BitCursor& cursor, int count)
{
    // From bit 5, a count of 20 makes 25: three bytes on, at bit 1.
    int64_t bit = int64_t(cursor.bit) + count;
    cursor.byte += bit >> 3;
    cursor.bit = static_cast<int>(bit & 7);
}

} // namespace

int scanBitRun(BitCursor& cursor, int maxCount, int& value)
{
    value = 0;
    if (maxCount <= 0)
        return 0;
    const uint8_t* p = cursor.byte;
    int offset = cursor.bit;
    unsigned bit = (*p >> (7 - offset)) & 1u;
    value = static_cast<int>(bit);
    // Bits that differ from the run's value read as 1.
    unsigned flip = bit ? 0xFFu : 0x00u;
    int count = 0;
    if (offset) {
        // For 0x1C at offset 3 the flipped, shifted byte is 0x18, a run of 3. The shift also
        // brings in zeros from the right that would count as run bits, so the result is capped by
        // the room left in the byte.
        int n = leadingZeros8(((*p ^ flip) << offset) & 0xFFu);
        int room = 8 - offset;
        n = n < room ? n : room;
        n = n < maxCount ? n : maxCount;
        count = n;
        if (offset + n < 8) {
            cursor.bit = offset + n;
            return count;
        }
        ++p;
        offset = 0;
    }
    uint64_t fill = bit ? ~uint64_t(0) : 0;
    while (count < maxCount) {
        // A whole word is loaded only while 64 bits remain, which keeps the read inside maxCount.
        // A difference at n = 19 moves p by 2 bytes and leaves offset 3.
        if (maxCount - count >= 64) {
            uint64_t differ = loadBigEndian(p) ^ fill;
            if (!differ) {
                p += 8;
                count += 64;
                continue;
            }
            int n = __builtin_clzll(differ);
            count += n;
            p += n >> 3;
            offset = n & 7;
            break;
        }
        int n = leadingZeros8(*p ^ flip);
        int left = maxCount - count;
        // Tested before n is added, since equal bits may continue past maxCount. A left of 8 steps
        // to the next byte with offset 0.
        if (n >= left) {
            count = maxCount;
            p += left >> 3;
            offset = left & 7;
            break;
        }
        count += n;
        if (n < 8) {
            offset = n;
            break;
        }
        ++p;
    }
    cursor.byte = p;
    cursor.bit = offset;
    return count;
}

void setBitRun(void* row, int value, int firstBit, int count)
{
    if (count <= 0 || firstBit < 0)
        return;
    unsigned char* bytes = static_cast<unsigned char*>(row) + (firstBit >> 3);
    int offset = firstBit & 7;
    bool set = value != 0;
    // A run inside one byte needs both ends masked: offset 1 and count 4 give 0F << 3 = 78.
    if (count <= 8 - offset) {
        applyMask(*bytes, (0xFFu >> (8 - count)) << (8 - offset - count), set);
        return;
    }
    applyMask(*bytes++, 0xFFu >> offset, set);
    int whole = (count - (8 - offset)) >> 3;
    std::memset(bytes, set ? 0xFF : 0x00, static_cast<size_t>(whole));
    bytes += whole;
    // Only the low three bits of the end position matter, so the unsigned sum may exceed the int
    // range. firstBit 5 and count 20 split into 3 bits, 2 whole bytes and 1 bit.
    int rest = static_cast<int>((static_cast<unsigned>(firstBit) + static_cast<unsigned>(count)) & 7u);
    if (rest > 0)
        applyMask(*bytes, (0xFFu << (8 - rest)) & 0xFFu, set);
}

void copyBits(void* dst, int dstBit, const void* src, int srcBit, int count)
{
    if (dstBit < 0 || srcBit < 0)
        return;
    combineBits<CopyBits>(static_cast<uint8_t*>(dst), dstBit, static_cast<const uint8_t*>(src), srcBit, count);
}

void copyBitsByRuns(BitCursor& src, void* dst, int dstBit, int count)
{
    // A positive count always yields a run of at least 1, so the loop ends.
    while (count > 0) {
        int value;
        int run = scanBitRun(src, count, value);
        setBitRun(dst, value, dstBit, run);
        dstBit += run;
        count -= run;
    }
}

void paintOneBits(BitCursor& src, void* dst, int dstBit, int count)
{
    if (count <= 0 || dstBit < 0)
        return;
    // combineBits takes the position by value, so the cursor is moved separately; the early return
    // above leaves it where it was.
    combineBits<PaintOnes>(static_cast<uint8_t*>(dst), dstBit, src.byte, src.bit, count);
    advance(src, count);
}

} // namespace Pixlore
