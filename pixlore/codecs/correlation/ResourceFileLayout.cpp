/*
 * Does the byte-level work on resource records: a reversible scrambling, a byte-order conversion
 * driven by layout strings, and little-endian access to single values. The conversion walks a
 * layout and a cursor over the record in step and reverses the bytes of each value wider than one.
 * The two scrambling functions undo each other only while they share the same shift and turn.
 * Single values are put together byte by byte, so the order of the host does not matter and no
 * alignment is needed.
 */
#include "pixlore/codecs/correlation/ResourceFileLayout.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {
namespace ResourceFileLayout {

const uint8_t kSignature[kSignatureBytes] = {'Z', 'U', 'N', ' ', 'R', 'E', 'S', 'O', 'U', 'R',
                                             'C', 'E', ' ', 'F', 'I', 'L', 'E', 13, 26, 13};

namespace {

// Each byte moves this many places on, then turns this many bits right.
const size_t kShift = 37;
const unsigned kTurn = 3;

// Indexed by kind. Kind 2 fills a whole record: four "s" take 8 bytes and the group 40 + 12 + 4 +
// 144 = 200, together 208.
const char* const kLayouts[20] = {
    "",
    "",
    "ssss(2d2ddssssssl144c)",
    "ssss256l",
    "2d2ddssssssl144c",
    "2cs4c20d",
    "ssss(2d2d2d2dddsscc144c16c2c)",
    "",
    "ssss(2d2ddssssssl144c)",
    "",
    "ssss(2d2ddssssssl144c)",
    "",
    "s256c",
    "ss256l",
    "ssss(ddddddsssssss50c144c)",
    "s6cl4cd32c32c",
    "",
    "",
    "ddddddsssssss50c144c",
    "s256c256c256c",
};

// Bits pushed out on the right come back on the left: 0x01 becomes 0x20.
uint8_t turnRight(uint8_t byte)
{
    return static_cast<uint8_t>((byte >> kTurn) | (byte << (8 - kTurn)));
}

uint8_t turnLeft(uint8_t byte)
{
    return static_cast<uint8_t>((byte << kTurn) | (byte >> (8 - kTurn)));
}

// Past the parenthesis that closes the group opened just before `at`.
const char* pastGroup(const char* at)
{
    for (int depth = 1; *at && depth > 0; ++at)
        depth += *at == '(' ? 1 : *at == ')' ? -1 : 0;
    return at;
}

// Applies the layout from `at` to its end or to the closing parenthesis of
// its group, moving the cursor over what it converts.
void applyLayout(const char* at, uint8_t* record, size_t size, size_t& cursor)
{
    while (*at && *at != ')') {
        size_t count = 0;
        bool counted = false;
        // Capped at each digit, so a long count cannot overflow; as each element takes at least
        // one byte, a count above size could convert no more.
        for (; *at >= '0' && *at <= '9'; ++at, counted = true)
            count = std::min<size_t>(count * 10 + size_t(*at - '0'), size);
        if (!counted)
            count = 1;
        if (*at == '(') {
            // Each pass reads the layout of the group afresh, while the cursor, passed by
            // reference, moves on through the record.
            for (size_t pass = 0; pass < count; ++pass)
                applyLayout(at + 1, record, size, cursor);
            at = pastGroup(at + 1);
            continue;
        }
        size_t width = *at == 's' ? 2 : *at == 'l' ? 4 : *at == 'd' ? 8 : 1;
        // A value that would reach past size stays unconverted and the cursor stays before it.
        for (size_t element = 0; element < count && cursor + width <= size; ++element) {
            if (width > 1)
                std::reverse(record + cursor, record + cursor + width);
            cursor += width;
        }
        // After a count with nothing behind it, at is already on the terminator and must not move
        // past it.
        if (*at)
            ++at;
    }
}

} // namespace

void scrambleRecord(uint8_t record[kRecordBytes])
{
    uint8_t moved[kRecordBytes];
    // The places wrap round, so byte 200 goes to (200 + 37) % 208 = 29; moving within the record
    // itself would overwrite bytes still to be read.
    for (size_t i = 0; i < kRecordBytes; ++i)
        moved[(i + kShift) % kRecordBytes] = record[i];
    for (size_t i = 0; i < kRecordBytes; ++i)
        record[i] = turnRight(moved[i]);
}

void unscrambleRecord(uint8_t record[kRecordBytes])
{
    uint8_t turned[kRecordBytes];
    // The steps of scrambleRecord backwards: the bits turn back first, then byte 200 is fetched
    // from place 29.
    for (size_t i = 0; i < kRecordBytes; ++i)
        turned[i] = turnLeft(record[i]);
    for (size_t i = 0; i < kRecordBytes; ++i)
        record[i] = turned[(i + kShift) % kRecordBytes];
}

void convertByteOrder(uint8_t* record, size_t size, int32_t kind)
{
    if (kind < 0 || kind >= 20)
        return;
    size_t cursor = 0;
    applyLayout(kLayouts[kind], record, size, cursor);
}

uint16_t readUint16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

uint32_t readUint32(const uint8_t* at)
{
    // Widened before the shift, since a top byte of 128 or more would reach the sign bit of an
    // int.
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

double readDouble(const uint8_t* at)
{
    uint64_t bits = uint64_t(readUint32(at)) | (uint64_t(readUint32(at + 4)) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void writeUint16(uint8_t* at, uint16_t value)
{
    // The low byte goes first: 258 is stored as 2, 1.
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void writeUint32(uint8_t* at, uint32_t value)
{
    writeUint16(at, static_cast<uint16_t>(value));
    writeUint16(at + 2, static_cast<uint16_t>(value >> 16));
}

void writeDouble(uint8_t* at, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeUint32(at, static_cast<uint32_t>(bits));
    writeUint32(at + 4, static_cast<uint32_t>(bits >> 32));
}

} // namespace ResourceFileLayout
} // namespace Pixlore
