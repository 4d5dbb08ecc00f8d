/*
 * Turns rows of one-bit pixels into Huffman-coded runs. encode checks the sizes and gives each row
 * to add_row, which splits it into runs of one colour; put_run picks the codes for a run and
 * put_bits appends them to _data. _bits is the write position across all rows, so a row may start
 * in the middle of a byte.
 */
#include "y2d/compression/Group3XCoder.h"

#include <new>

namespace {

// The code sits in the low bits, and length counts its leading zeros too: {0x07, 4} is 0111,
// {0x07, 6} is 000111.
struct Code {
    uint16_t bits;
    uint8_t length;
};

// The terminating codes for runs of 0 to 63.
const Code kWhiteTerminating[64] = {
    {0x35, 8}, {0x07, 6}, {0x07, 4}, {0x08, 4}, {0x0B, 4}, {0x0C, 4}, {0x0E, 4}, {0x0F, 4},
    {0x13, 5}, {0x14, 5}, {0x07, 5}, {0x08, 5}, {0x08, 6}, {0x03, 6}, {0x34, 6}, {0x35, 6},
    {0x2A, 6}, {0x2B, 6}, {0x27, 7}, {0x0C, 7}, {0x08, 7}, {0x17, 7}, {0x03, 7}, {0x04, 7},
    {0x28, 7}, {0x2B, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x02, 8}, {0x03, 8}, {0x1A, 8},
    {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8},
    {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8}, {0x04, 8}, {0x05, 8}, {0x0A, 8},
    {0x0B, 8}, {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8},
    {0x59, 8}, {0x5A, 8}, {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8},
};

const Code kBlackTerminating[64] = {
    {0x37, 10}, {0x02, 3},  {0x03, 2},  {0x02, 2},  {0x03, 3},  {0x03, 4},  {0x02, 4},  {0x03, 5},
    {0x05, 6},  {0x04, 6},  {0x04, 7},  {0x05, 7},  {0x07, 7},  {0x04, 8},  {0x07, 8},  {0x18, 9},
    {0x17, 10}, {0x18, 10}, {0x08, 10}, {0x67, 11}, {0x68, 11}, {0x6C, 11}, {0x37, 11}, {0x28, 11},
    {0x17, 11}, {0x18, 11}, {0xCA, 12}, {0xCB, 12}, {0xCC, 12}, {0xCD, 12}, {0x68, 12}, {0x69, 12},
    {0x6A, 12}, {0x6B, 12}, {0xD2, 12}, {0xD3, 12}, {0xD4, 12}, {0xD5, 12}, {0xD6, 12}, {0xD7, 12},
    {0x6C, 12}, {0x6D, 12}, {0xDA, 12}, {0xDB, 12}, {0x54, 12}, {0x55, 12}, {0x56, 12}, {0x57, 12},
    {0x64, 12}, {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12}, {0x38, 12}, {0x27, 12},
    {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2B, 12}, {0x2C, 12}, {0x5A, 12}, {0x66, 12}, {0x67, 12},
};

// The make-up codes of each colour for 64 to 1728, in steps of 64.
const Code kWhiteMakeUp[27] = {
    {0x1B, 5}, {0x12, 5}, {0x17, 6}, {0x37, 7}, {0x36, 8}, {0x37, 8}, {0x64, 8}, {0x65, 8}, {0x68, 8},
    {0x67, 8}, {0xCC, 9}, {0xCD, 9}, {0xD2, 9}, {0xD3, 9}, {0xD4, 9}, {0xD5, 9}, {0xD6, 9}, {0xD7, 9},
    {0xD8, 9}, {0xD9, 9}, {0xDA, 9}, {0xDB, 9}, {0x98, 9}, {0x99, 9}, {0x9A, 9}, {0x18, 6}, {0x9B, 9},
};

const Code kBlackMakeUp[27] = {
    {0x0F, 10}, {0xC8, 12}, {0xC9, 12}, {0x5B, 12}, {0x33, 12}, {0x34, 12}, {0x35, 12},
    {0x6C, 13}, {0x6D, 13}, {0x4A, 13}, {0x4B, 13}, {0x4C, 13}, {0x4D, 13}, {0x72, 13},
    {0x73, 13}, {0x74, 13}, {0x75, 13}, {0x76, 13}, {0x77, 13}, {0x52, 13}, {0x53, 13},
    {0x54, 13}, {0x55, 13}, {0x5A, 13}, {0x5B, 13}, {0x64, 13}, {0x65, 13},
};

// The make-up codes both colours share, for 1792 to 2560.
const Code kExtendedMakeUp[13] = {
    {0x08, 11}, {0x0C, 11}, {0x0D, 11}, {0x12, 12}, {0x13, 12}, {0x14, 12}, {0x15, 12},
    {0x16, 12}, {0x17, 12}, {0x1C, 12}, {0x1D, 12}, {0x1E, 12}, {0x1F, 12},
};

} // namespace

void WT_Group3X_Coder::put_bits(uint32_t code, int length)
{
    // With _bits at 2, the code 0111 leaves bit 2 clear and sets bits 3 to 5, giving 0x38. New
    // bytes start as zero, so a 0 bit only moves the position.
    for (int i = length - 1; i >= 0; --i, ++_bits) {
        if (_bits / 8 >= _data.size())
            _data.push_back(0);
        if (code >> i & 1)
            _data[_bits / 8] |= uint8_t(1u << (_bits % 8));
    }
}

void WT_Group3X_Coder::put_run(int32_t run, bool black, bool last)
{
    bool made_up = false;
    // The longest make-up code is repeated until the rest fits the tables: 6000 is coded as 2560 +
    // 2560 + 832 + 48.
    while (run >= 2560) {
        put_bits(kExtendedMakeUp[12].bits, kExtendedMakeUp[12].length);
        run -= 2560;
        made_up = true;
    }
    if (run >= 64) {
        int32_t steps = run / 64;
        // steps is 1 to 39 here: 27 means 1728, the last entry of a colour's table, and 28 means
        // 1792, the first shared one.
        const Code& code = steps <= 27 ? (black ? kBlackMakeUp : kWhiteMakeUp)[steps - 1] : kExtendedMakeUp[steps - 28];
        put_bits(code.bits, code.length);
        run -= steps * 64;
        made_up = true;
    }
    // Inside a row, a run of 64 still needs the code for 0, as the terminating code marks the
    // change of colour. A last run of 0 without a make-up code, as in a row of no columns, is
    // written too.
    if (last && made_up && run == 0)
        return;
    const Code& code = (black ? kBlackTerminating : kWhiteTerminating)[run];
    put_bits(code.bits, code.length);
}

void WT_Group3X_Coder::add_row(const uint8_t* row, int32_t columns)
{
    put_bits(0, 2);
    bool black = false;
    int32_t run = 0;
    for (int32_t column = 0; column < columns; ++column) {
        bool pixel = (row[column / 8] >> (7 - column % 8) & 1) != 0;
        if (pixel != black) {
            // A row that starts black first puts out a white run of 0: 11110000 becomes white 0,
            // black 4, white 4.
            put_run(run, black, false);
            black = pixel;
            run = 0;
        }
        ++run;
    }
    put_run(run, black, true);
}

WT_Result WT_Group3X_Coder::encode(int32_t rows, int32_t columns, const uint8_t* data, size_t size,
                                   std::vector<uint8_t>& out)
{
    if (rows < 0 || columns < 0)
        return WT_Result::Internal_Error;
    size_t row_bytes = (size_t(columns) + 7) / 8;
    // Dividing avoids an overflow in rows * row_bytes. 100 columns take 13 bytes, so 10 rows need
    // 130; with 129, 129 / 13 is 9 and the call is refused. The divisor is 1 when there are no
    // columns.
    if (size / (row_bytes ? row_bytes : 1) < size_t(rows) || (rows > 0 && !data))
        return WT_Result::Internal_Error;
    try {
        WT_Group3X_Coder coder;
        // About a quarter of the bitonal size is usual.
        coder._data.reserve(size_t(double(rows) * double(columns) / 8 * 0.24));
        for (int32_t row = 0; row < rows; ++row)
            coder.add_row(data + size_t(row) * row_bytes, columns);
        // out changes only here, so a failed call leaves it as it was.
        out.swap(coder._data);
    } catch (const std::bad_alloc&) {
        return WT_Result::Out_Of_Memory;
    }
    return WT_Result::Success;
}
