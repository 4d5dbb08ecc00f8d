/*
 * Builds the lookup tables for CCITT run lengths and two-dimensional modes, for decoding and for
 * encoding, from codes written out as strings of 0 and 1. The spelled lists are the one source for
 * run codes: makeRuns spreads them over decoding tables indexed by input bits, and makeCodes packs
 * the same strings into encoding tables indexed by run. The vertical mode codes appear twice, in
 * makeMain and in verticalCodes, and the two must agree. The constants at the end point to the
 * finished tables.
 */
#include "pixlore/codecs/ccitt/CCITTCodes.h"

#include <cstddef>

namespace Pixlore {
namespace CCITTCodes {

namespace {

// One run length and its code, the first character being the first bit sent.
struct Spelled {
    uint32_t run;
    const char* code;
};

// makeCodes takes these entries by position, so the code for a run must stand at that index, with
// none left out.
constexpr Spelled kWhiteTerminatingCodes[64] = {
    {0, "00110101"},  {1, "000111"},    {2, "0111"},      {3, "1000"},      {4, "1011"},      {5, "1100"},
    {6, "1110"},      {7, "1111"},      {8, "10011"},     {9, "10100"},     {10, "00111"},    {11, "01000"},
    {12, "001000"},   {13, "000011"},   {14, "110100"},   {15, "110101"},   {16, "101010"},   {17, "101011"},
    {18, "0100111"},  {19, "0001100"},  {20, "0001000"},  {21, "0010111"},  {22, "0000011"},  {23, "0000100"},
    {24, "0101000"},  {25, "0101011"},  {26, "0010011"},  {27, "0100100"},  {28, "0011000"},  {29, "00000010"},
    {30, "00000011"}, {31, "00011010"}, {32, "00011011"}, {33, "00010010"}, {34, "00010011"}, {35, "00010100"},
    {36, "00010101"}, {37, "00010110"}, {38, "00010111"}, {39, "00101000"}, {40, "00101001"}, {41, "00101010"},
    {42, "00101011"}, {43, "00101100"}, {44, "00101101"}, {45, "00000100"}, {46, "00000101"}, {47, "00001010"},
    {48, "00001011"}, {49, "01010010"}, {50, "01010011"}, {51, "01010100"}, {52, "01010101"}, {53, "00100100"},
    {54, "00100101"}, {55, "01011000"}, {56, "01011001"}, {57, "01011010"}, {58, "01011011"}, {59, "01001010"},
    {60, "01001011"}, {61, "00110010"}, {62, "00110011"}, {63, "00110100"},
};

// The position counts here too: entry n - 1 holds the run 64 * n, so 192 is entry 2.
constexpr Spelled kWhiteMakeUpCodes[27] = {
    {64, "11011"},       {128, "10010"},      {192, "010111"},     {256, "0110111"},    {320, "00110110"},
    {384, "00110111"},   {448, "01100100"},   {512, "01100101"},   {576, "01101000"},   {640, "01100111"},
    {704, "011001100"},  {768, "011001101"},  {832, "011010010"},  {896, "011010011"},  {960, "011010100"},
    {1024, "011010101"}, {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
    {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"},
    {1664, "011000"},    {1728, "010011011"},
};

constexpr Spelled kBlackTerminatingCodes[64] = {
    {0, "0000110111"},    {1, "010"},           {2, "11"},            {3, "10"},
    {4, "011"},           {5, "0011"},          {6, "0010"},          {7, "00011"},
    {8, "000101"},        {9, "000100"},        {10, "0000100"},      {11, "0000101"},
    {12, "0000111"},      {13, "00000100"},     {14, "00000111"},     {15, "000011000"},
    {16, "0000010111"},   {17, "0000011000"},   {18, "0000001000"},   {19, "00001100111"},
    {20, "00001101000"},  {21, "00001101100"},  {22, "00000110111"},  {23, "00000101000"},
    {24, "00000010111"},  {25, "00000011000"},  {26, "000011001010"}, {27, "000011001011"},
    {28, "000011001100"}, {29, "000011001101"}, {30, "000001101000"}, {31, "000001101001"},
    {32, "000001101010"}, {33, "000001101011"}, {34, "000011010010"}, {35, "000011010011"},
    {36, "000011010100"}, {37, "000011010101"}, {38, "000011010110"}, {39, "000011010111"},
    {40, "000001101100"}, {41, "000001101101"}, {42, "000011011010"}, {43, "000011011011"},
    {44, "000001010100"}, {45, "000001010101"}, {46, "000001010110"}, {47, "000001010111"},
    {48, "000001100100"}, {49, "000001100101"}, {50, "000001010010"}, {51, "000001010011"},
    {52, "000000100100"}, {53, "000000110111"}, {54, "000000111000"}, {55, "000000100111"},
    {56, "000000101000"}, {57, "000001011000"}, {58, "000001011001"}, {59, "000000101011"},
    {60, "000000101100"}, {61, "000001011010"}, {62, "000001100110"}, {63, "000001100111"},
};

constexpr Spelled kBlackMakeUpCodes[27] = {
    {64, "0000001111"},     {128, "000011001000"},  {192, "000011001001"},  {256, "000001011011"},
    {320, "000000110011"},  {384, "000000110100"},  {448, "000000110101"},  {512, "0000001101100"},
    {576, "0000001101101"}, {640, "0000001001010"}, {704, "0000001001011"}, {768, "0000001001100"},
    {832, "0000001001101"}, {896, "0000001110010"}, {960, "0000001110011"}, {1024, "0000001110100"},
    {1088, "0000001110101"}, {1152, "0000001110110"}, {1216, "0000001110111"}, {1280, "0000001010010"},
    {1344, "0000001010011"}, {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Shared by both colours.
constexpr Spelled kExtendedMakeUp[13] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

// The tables are worked out by the compiler: nothing of them runs at start-up,
// and a program that never decodes never touches their pages.
constexpr int spelledLength(const char* code)
{
    int length = 0;
    while (code[length])
        ++length;
    return length;
}

// Wraps the array, because a function can return a struct but not a bare array.
template <size_t kSize>
struct Table {
    Entry entries[kSize];
};

// Every index whose low bits, from bit 0 up, spell the code.
template <size_t kSize>
constexpr void enter(Table<kSize>& table, int indexBits, const char* code, uint8_t state, uint32_t param)
{
    // Character i of the code becomes bit i of the index, so the first bit sent is the lowest. The
    // bits above the code can be anything, and each combination gets the same entry. With 7 index
    // bits, "0001" gives low = 8 and fills 8, 24, 40 and so on up to 120. indexBits must not be
    // less than the code's length, or the shift count would be negative and the table would not
    // compile.
    const int length = spelledLength(code);
    uint32_t low = 0;
    for (int bit = 0; bit < length; ++bit)
        if (code[bit] == '1')
            low |= 1u << bit;
    for (uint32_t high = 0; high < (1u << (indexBits - length)); ++high)
        table.entries[low | (high << length)] = Entry{state, static_cast<uint8_t>(length), param};
}

template <size_t kSize, size_t kCount>
constexpr void enterAll(Table<kSize>& table, int indexBits, const Spelled (&codes)[kCount], uint8_t state)
{
    for (const Spelled& code : codes)
        enter(table, indexBits, code.code, state, code.run);
}

template <size_t kSize>
constexpr Table<kSize> invalidTable()
{
    // Slots that no code fills keep kInvalid with length 0, which tells them apart from a real
    // entry for a run of 0.
    Table<kSize> table{};
    for (Entry& entry : table.entries)
        entry = Entry{kInvalid, 0, 0};
    return table;
}

constexpr Table<1u << kMainBits> makeMain()
{
    // These eleven codes share out the whole index range and leave no kInvalid slot: "1" takes
    // half, "010" and "011" a quarter, and the four seven-bit codes the last thirty-second.
    // kEndOfLine is entered here for seven zeros, so its length is 7, not the 11 of the run
    // tables.
    Table<1u << kMainBits> table = invalidTable<1u << kMainBits>();
    enter(table, kMainBits, "0001", kPass, 0);
    enter(table, kMainBits, "001", kHorizontal, 0);
    enter(table, kMainBits, "1", kV0, 0);
    enter(table, kMainBits, "011", kVerticalRight, 1);
    enter(table, kMainBits, "000011", kVerticalRight, 2);
    enter(table, kMainBits, "0000011", kVerticalRight, 3);
    enter(table, kMainBits, "010", kVerticalLeft, 1);
    enter(table, kMainBits, "000010", kVerticalLeft, 2);
    enter(table, kMainBits, "0000010", kVerticalLeft, 3);
    enter(table, kMainBits, "0000001", kExtension, 0);
    enter(table, kMainBits, "0000000", kEndOfLine, 0);
    return table;
}

template <int kIndexBits>
constexpr Table<1u << kIndexBits> makeRuns(const Spelled (&terminating)[64], const Spelled (&makeUp)[27],
                                           uint8_t terminatingState, uint8_t makeUpState)
{
    // kIndexBits has to hold the longest code entered: 12 bits for white, because of the extended
    // make-up codes, and 13 for black. No run code begins with eleven zeros, so the end-of-line
    // slots overwrite none.
    Table<1u << kIndexBits> table = invalidTable<1u << kIndexBits>();
    enterAll(table, kIndexBits, terminating, terminatingState);
    enterAll(table, kIndexBits, makeUp, makeUpState);
    enterAll(table, kIndexBits, kExtendedMakeUp, kSharedMakeUp);
    enter(table, kIndexBits, "00000000000", kEndOfLine, 0);
    return table;
}

constexpr Table<1u << kMainBits> kMain = makeMain();
constexpr Table<1u << kWhiteBits> kWhite =
    makeRuns<kWhiteBits>(kWhiteTerminatingCodes, kWhiteMakeUpCodes, kWhiteTerminating, kWhiteMakeUp);
constexpr Table<1u << kBlackBits> kBlack =
    makeRuns<kBlackBits>(kBlackTerminatingCodes, kBlackMakeUpCodes, kBlackTerminating, kBlackMakeUp);

constexpr Code toCode(const char* spelled)
{
    // The first bit sent ends up highest, the reverse of the order in enter: "0111" becomes 7 here
    // but 14 there. The length is kept because leading zeros vanish from the number: "000111" is 7
    // as well, with length 6.
    Code code{0, static_cast<uint8_t>(spelledLength(spelled))};
    for (const char* at = spelled; *at; ++at)
        code.bits = static_cast<uint16_t>((code.bits << 1) | (*at == '1'));
    return code;
}

struct Codes {
    Code entries[104];
};

constexpr Codes makeCodes(const Spelled (&terminating)[64], const Spelled (&makeUp)[27])
{
    // A run below 64 is found at its own index and 64 * n at 63 + n, so 1728 is at 90, 1792 at 91
    // and 2560 at 103. A run of 200 takes two codes, index 66 for 192 and then index 8.
    Codes codes{};
    for (int run = 0; run < 64; ++run)
        codes.entries[run] = toCode(terminating[run].code);
    for (int n = 1; n <= 27; ++n)
        codes.entries[63 + n] = toCode(makeUp[n - 1].code);
    for (int n = 28; n <= 40; ++n)
        codes.entries[63 + n] = toCode(kExtendedMakeUp[n - 28].code);
    return codes;
}

constexpr Codes kWhiteCodes = makeCodes(kWhiteTerminatingCodes, kWhiteMakeUpCodes);
constexpr Codes kBlackCodes = makeCodes(kBlackTerminatingCodes, kBlackMakeUpCodes);

struct Reversed {
    uint8_t bytes[256];
};

// Turns each byte end for end, bit 0 becoming bit 7: 0x06 gives 0x60. Reversing twice gives the
// byte back.
constexpr Reversed makeReversed()
{
    Reversed reversed{};
    for (int value = 0; value < 256; ++value) {
        uint8_t out = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (value & (1 << bit))
                out = static_cast<uint8_t>(out | (0x80 >> bit));
        reversed.bytes[value] = out;
    }
    return reversed;
}

constexpr Reversed kReversed = makeReversed();

} // namespace

const Entry* const mainTable = kMain.entries;
const Entry* const whiteTable = kWhite.entries;
const Entry* const blackTable = kBlack.entries;
const Code* const whiteCodes = kWhiteCodes.entries;
const Code* const blackCodes = kBlackCodes.entries;
// Ordered from three to the right, through zero at index 3, to three to the left. The bits are
// those makeMain spells out: {0x03, 6} is "000011", two to the right, and {0x02, 6} is "000010",
// two to the left.
const Code verticalCodes[7] = {{0x03, 7}, {0x03, 6}, {0x3, 3}, {0x1, 1}, {0x2, 3}, {0x02, 6}, {0x02, 7}};
const uint8_t* const reversedBits = kReversed.bytes;

} // namespace CCITTCodes
} // namespace Pixlore
