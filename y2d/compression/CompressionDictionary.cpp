/*
 * Builds the priming table once, on the first call of bytes(), and returns the same memory from
 * then on. Table's constructor lays the parts end to end through one moving pointer: opening text,
 * first colour map, sample text, digit sequence, then a second map opening with two sets of
 * entries. Matches refer to positions in these bytes, so the order and length of the parts bind as
 * much as their contents.
 */
#include "y2d/compression/CompressionDictionary.h"

#include "y2d/stream/Result.h"
#include "y2d/values/DefaultPalette.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The openings of opcodes that begin most sheets.
const char kOpeningText[] = "(LinePattern (LineWeight (Background (Viewport (Font (Projection ";

// Openings and operands met throughout a drawing.
const char* const kSampleText[] = {
    "(Layer 1 '0')",      "(Color 0,0,0,255)",      "(LineStyle (AdjustLineEndsToPattern false))",
    "(Node 1 'Node')",    "(Units '' ",             "(View 0,0 ",
    "(LinesOverwrite ",   "(Font 'Arial' ",         "(Text ",
    "(NamedView ",        "(PlotInfo show 0 in ",   "(Creator '",
    "(Created ",          "(Modified ",             "(Title '",
    "(Author '",          "(InkedArea ",            "(Fill On)",
    "(Fill Off)",         "(Delineate ",            "(Visibility on)",
    "(PenPattern ",       "(URL ",                  "(AttributeURL ",
    "(Embed ",            "(UserData ",             "(Image ",
    " 1 1 0 0.0000000000 ",
};

// LZCoder.cpp leaves out these 65 bytes for old targets, so the opening text must stay first and
// keep its length.
constexpr size_t kOpeningLength = 65;
constexpr size_t kSampleLength = 367;
constexpr size_t kDeBruijnLength = 10003;
// 8 bytes of map opening and two sets of 256 four-byte entries. Zlib_Size ends one byte into the
// first set.
constexpr size_t kSecondMapLength = 2056;

void put_map_opening(uint8_t*& out)
{
    *out++ = '{';
    uint32_t size = 1028; // code, count byte, 256 entries, "}"
    for (int i = 0; i < 4; ++i)
        *out++ = uint8_t(size >> (8 * i));
    *out++ = 1;
    *out++ = 0;
    *out++ = 0; // 256 entries
}

// The palette must hold 256 colours, the number the map opening announces and the fixed part
// lengths rely on.
void put_entries(uint8_t*& out, const std::vector<WT_Color_Value>& palette, bool blue_first)
{
    for (const WT_Color_Value& color : palette) {
        *out++ = blue_first ? color.blue() : color.red();
        *out++ = color.green();
        *out++ = blue_first ? color.red() : color.blue();
        *out++ = color.alpha();
    }
}

// The lexicographically smallest de Bruijn sequence of order 4 over the
// decimal digits: the Lyndon words of length dividing 4, in order.
void put_de_bruijn(uint8_t*& out)
{
    const int k = 10, n = 4;
    int a[n + 1] = {0};
    uint8_t* begin = out;
    int t = 1, p = 1;
    // Iterative generation of the prenecklaces (Fredricksen, Kessler, Maiorana).
    for (;;) {
        // The first pass puts out 0, the next 0001. For 0010 p is 3, which does not divide 4, so
        // it is passed over as a rotation of 0001.
        if (n % p == 0)
            for (int j = 1; j <= p; ++j)
                *out++ = uint8_t('0' + a[j]);
        t = n;
        // Trailing nines cannot be raised: 0009 steps back to its third digit and becomes 0010,
        // while 9999 brings t to 0 and ends the loop.
        while (t > 0 && a[t] == k - 1)
            --t;
        if (t == 0)
            break;
        ++a[t];
        for (int j = t + 1; j <= n; ++j)
            a[j] = a[j - t];
        p = t;
    }
    // Wrapped round, so that every four-digit number occurs in one piece.
    for (int i = 0; i < 3; ++i)
        *out++ = begin[i];
}

struct Table {
    uint8_t bytes[WT_Compression_Dictionary::Size];

    Table()
    {
        uint8_t* out = bytes;
        static_assert(sizeof kOpeningText - 1 == kOpeningLength, "the opening text is 65 bytes");
        std::memcpy(out, kOpeningText, kOpeningLength);
        out += kOpeningLength;

        std::vector<WT_Color_Value> old_map, new_map;
        try {
            wt_default_palette(38, old_map);
            wt_default_palette(600, new_map);
        } catch (const std::bad_alloc&) {
            throw WT_Result::Out_Of_Memory;
        }
        put_map_opening(out);
        put_entries(out, old_map, false);

        std::string sample;
        // One pass over the texts gives 352 bytes, so a second one supplies the last 15.
        while (sample.size() < kSampleLength)
            for (const char* text : kSampleText)
                sample += text;
        std::memcpy(out, sample.data(), kSampleLength);
        out += kSampleLength;

        put_de_bruijn(out);

        put_map_opening(out);
        put_entries(out, new_map, false);
        put_entries(out, old_map, true);
    }
};

static_assert(kOpeningLength + 1032 + kSampleLength + kDeBruijnLength + kSecondMapLength ==
                  WT_Compression_Dictionary::Size,
              "the parts fill the table");

} // namespace

const uint8_t* WT_Compression_Dictionary::bytes()
{
    // If the constructor throws, the static stays unbuilt and the next call tries again.
    static const Table table;
    return table.bytes;
}
