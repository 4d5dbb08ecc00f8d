/*
 * Converts file names between wide text and the bytes the operating system uses, so that a byte
 * outside valid UTF-8 survives the round trip. Reading tries a strict sequence at each position
 * and, where none fits, escapes that one byte as 0xDC00 plus its value. Writing turns such lone
 * units back into single bytes and encodes the rest as UTF-8.
 */
#include "kvxcore/files/FileName.h"

#include <vector>

namespace KVXCore {

namespace {

const uint32_t kEscapeBase = 0xDC00;

bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The code point of a well-formed sequence at the start of the bytes and its
// length, or 0 when the sequence is not strict UTF-8 (surrogates included).
size_t strictSequence(const uint8_t* p, size_t n, uint32_t* cp)
{
    const uint8_t b0 = p[0];
    size_t length;
    uint32_t value, least;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so two-byte leads start at 0xC2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, value = b0 & 0x1F, least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, value = b0 & 0x0F, least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, value = b0 & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (n < length)
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if (!isContinuation(p[k]))
            return 0;
        value = (value << 6) | (p[k] & 0x3F);
    }
    // The least value catches overlong forms: E0 80 AF decodes to 0x2F, which is below 0x800 and
    // refused.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *cp = value;
    return length;
}

void appendUTF8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string KVXFileNameToUTF8(const KVXString& name)
{
    std::string out;
    if (name.isEmpty())
        return out;
    if (name.isFixedASCII())
        return std::string(name.fixedASCIIBytes(), name.chars());
    const KVXWChar* units = name;
    const size_t count = name.chars();
    // A single unit yields at most 3 bytes and a surrogate pair 4, so the loop needs no
    // reallocation.
    out.reserve(count * 3);
    for (size_t i = 0; i < count && units[i]; ++i) {
        const uint32_t u = uint16_t(units[i]);
        // Pairs are tested before escapes, because a low half may lie in the escape range: D83D
        // DC80 has to become U+1F480, not end in a stray byte 0x80.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && uint16_t(units[i + 1]) >= 0xDC00 &&
            uint16_t(units[i + 1]) <= 0xDFFF) {
            appendUTF8(out, ((u - 0xD800) << 10) + (uint16_t(units[i + 1]) - 0xDC00) + 0x10000);
            ++i;
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            out += char(u - kEscapeBase);
        } else {
            appendUTF8(out, u);
        }
    }
    return out;
}

KVXString KVXFileNameFromBytes(const char* bytes, size_t count)
{
    const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes);
    std::vector<KVXWChar> units;
    units.reserve(count + 1);
    for (size_t i = 0; i < count && in[i];) {
        uint32_t cp = 0;
        const size_t length = in[i] < 0x80 ? 1 : strictSequence(in + i, count - i, &cp);
        if (length == 1) {
            units.push_back(KVXWChar(in[i]));
        } else if (length == 0) {
            // Only this byte is escaped and the scan resumes at the next one: C3 28 becomes U+DCC3
            // and an ordinary parenthesis.
            units.push_back(KVXWChar(kEscapeBase + in[i]));
            ++i;
            continue;
        } else if (cp >= 0x10000) {
            units.push_back(KVXWChar(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(KVXWChar(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(KVXWChar(cp));
        }
        i += length;
    }
    units.push_back(0);
    return KVXString(units.data());
}

} // namespace KVXCore
