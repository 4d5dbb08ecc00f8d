// The group 3X coder against libtiff's modified Huffman decoder (TIFF
// compression 2, bits filled least significant first). The stream's rows
// differ from TIFF's only in their framing, which is stripped here: each
// row's two leading 0 bits go, the row starts on a byte of its own, and a
// row whose last run ends on a make-up code gets the terminating code for
// 0 that T.4 asks for and the stream leaves out.
#include "DrawableFactory.h"

#include "y2d/compression/Group3XCoder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Bitonal {
    int32_t rows = 0;
    int32_t columns = 0;
    std::vector<uint8_t> data;

    size_t row_bytes() const { return size_t(columns + 7) / 8; }
    bool pixel(int32_t row, int32_t column) const
    {
        return (data[size_t(row) * row_bytes() + size_t(column) / 8] >> (7 - column % 8) & 1) != 0;
    }
};

// Rows of runs, white first; a run of 0 starts a row with black.
Bitonal image_of(int32_t columns, const std::vector<std::vector<int32_t>>& rows)
{
    Bitonal image;
    image.rows = int32_t(rows.size());
    image.columns = columns;
    image.data.assign(image.row_bytes() * rows.size(), 0);
    for (size_t r = 0; r < rows.size(); ++r) {
        int32_t column = 0;
        bool black = false;
        for (int32_t run : rows[r]) {
            for (int32_t i = 0; i < run; ++i, ++column)
                if (black)
                    image.data[r * image.row_bytes() + size_t(column) / 8] |= uint8_t(0x80 >> (column % 8));
            black = !black;
        }
        EXPECT_EQ(column, columns) << r;
    }
    return image;
}

struct Bit_Writer {
    std::vector<uint8_t> bytes;
    size_t bits = 0;

    void put(bool bit)
    {
        if (bits % 8 == 0)
            bytes.push_back(0);
        if (bit)
            bytes.back() |= uint8_t(1 << (bits % 8));
        ++bits;
    }
    void put_code(const char* code)
    {
        for (; *code; ++code)
            put(*code == '1');
    }
    void align() { bits = bytes.size() * 8; }
};

// The rows in TIFF's framing, from the coder's bits.
std::vector<uint8_t> tiff_rows(const Bitonal& image, std::vector<uint8_t>& coded)
{
    WT_Group3X_Coder coder;
    Bit_Writer out;
    for (int32_t row = 0; row < image.rows; ++row) {
        size_t start = coder.bit_count();
        coder.add_row(image.data.data() + size_t(row) * image.row_bytes(), image.columns);
        size_t end = coder.bit_count();
        const std::vector<uint8_t>& bits = coder.data();
        EXPECT_FALSE(bits[start / 8] >> (start % 8) & 1);
        EXPECT_FALSE(bits[(start + 1) / 8] >> ((start + 1) % 8) & 1);
        for (size_t bit = start + 2; bit < end; ++bit)
            out.put(bits[bit / 8] >> (bit % 8) & 1);
        int32_t last_run = 1;
        bool colour = image.pixel(row, image.columns - 1);
        while (last_run < image.columns && image.pixel(row, image.columns - 1 - last_run) == colour)
            ++last_run;
        if (last_run >= 64 && last_run % 64 == 0)
            out.put_code(colour ? "0000110111" : "00110101");
        out.align();
    }
    coded = coder.data();
    return out.bytes;
}

// Writes the rows as a one-strip TIFF and reads them back through libtiff.
Bitonal decode_with_libtiff(const Bitonal& image, std::vector<uint8_t> rows)
{
    char path[] = "/tmp/y2d_group3x_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    TIFF* out = TIFFOpen(path, "w");
    EXPECT_TRUE(out);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, uint32_t(image.columns));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, uint32_t(image.rows));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, uint32_t(image.rows));
    EXPECT_EQ(TIFFWriteRawStrip(out, 0, rows.data(), tmsize_t(rows.size())), tmsize_t(rows.size()));
    TIFFClose(out);

    Bitonal decoded;
    decoded.rows = image.rows;
    decoded.columns = image.columns;
    decoded.data.assign(image.data.size(), 0);
    TIFF* in = TIFFOpen(path, "r");
    EXPECT_TRUE(in);
    for (int32_t row = 0; in && row < image.rows; ++row)
        EXPECT_EQ(TIFFReadScanline(in, decoded.data.data() + size_t(row) * image.row_bytes(), uint32_t(row)), 1)
            << row;
    if (in)
        TIFFClose(in);
    std::remove(path);
    return decoded;
}

void expect_libtiff_reads(const Bitonal& image)
{
    std::vector<uint8_t> coded;
    Bitonal decoded = decode_with_libtiff(image, tiff_rows(image, coded));
    for (int32_t row = 0; row < image.rows; ++row)
        for (int32_t column = 0; column < image.columns; ++column)
            if (decoded.pixel(row, column) != image.pixel(row, column)) {
                ADD_FAILURE() << "row " << row << " column " << column;
                return;
            }
    std::vector<uint8_t> whole;
    ASSERT_EQ(WT_Group3X_Coder::encode(image.rows, image.columns, image.data.data(), image.data.size(), whole),
              WT_Result::Success);
    EXPECT_EQ(whole, coded);
}

TEST(Group3XCoder, EveryRunLengthOfBothColoursDecodesWithLibtiff)
{
    // White n, black n and the rest white: every terminating and make-up
    // code of both colours, the shared extended ones, and runs past 2560.
    const int32_t columns = 6000;
    std::vector<std::vector<int32_t>> rows;
    for (int32_t n = 1; n <= 2700; ++n)
        rows.push_back({n, n, columns - 2 * n});
    for (int32_t n : {1, 63, 64, 2560, 5999})
        rows.push_back({0, n, columns - n});
    // Rows whose last run ends on a make-up code, in either colour.
    for (int32_t n : {64, 1728, 1792, 2560, 5120})
        rows.push_back({columns - n, n});
    for (int32_t n : {64, 1728, 2560, 5120})
        rows.push_back({0, columns - n, n});
    rows.push_back({columns});
    rows.push_back({0, columns});
    expect_libtiff_reads(image_of(columns, rows));
}

TEST(Group3XCoder, NarrowRowsStartOnWholeSourceBytes)
{
    expect_libtiff_reads(image_of(13, {{13}, {0, 13}, {3, 2, 1, 7}, {0, 1, 12}, {12, 1}}));
    expect_libtiff_reads(image_of(5120, {{5120}, {0, 5120}, {2560, 2560}}));
}

TEST(Group3XCoder, FourWhiteAndFourBlackPixels)
{
    std::vector<uint8_t> coded;
    uint8_t row = 0x0F;
    ASSERT_EQ(WT_Group3X_Coder::encode(1, 8, &row, 1, coded), WT_Result::Success);
    EXPECT_EQ(coded, (std::vector<uint8_t>{0xB4, 0x01}));
    // Rows follow one another without padding.
    uint8_t rows[2] = {0x0F, 0x0F};
    ASSERT_EQ(WT_Group3X_Coder::encode(2, 8, rows, 2, coded), WT_Result::Success);
    EXPECT_EQ(coded, (std::vector<uint8_t>{0xB4, 0x69, 0x03}));
    EXPECT_EQ(WT_Group3X_Coder::encode(2, 8, rows, 1, coded), WT_Result::Internal_Error);
}

} // namespace
