/*
 * Tests the CCITT fax coder and decoder on a fixture page and on rows made in memory. The decode
 * and encode helpers create a fresh object for each call, set it up with coding, bit order and
 * width, and run it over a whole picture in one go. Results are compared row by row with the page,
 * in both directions and against outside tools where these are installed. Every test in the
 * fixture is skipped when the page cannot be read, including those that make their own rows.
 */
#include "NativeCodecTestSupport.h"

#include "pixlore/codecs/ccitt/CCITTDecoder.h"
#include "pixlore/codecs/ccitt/CCITTEncoder.h"
#include "pixlore/codecs/ccitt/DecodeBlockStream.h"

#include <cstring>

namespace {

using namespace NativeTest;
using Pixlore::CCITTDecoder;
using Pixlore::CCITTEncoder;
using PixloreTest::ScratchFolder;

std::string ccittFixture(const std::string& name)
{
    static FixtureFolder folder("ccitt_fixtures.py");
    return folder.file(name);
}

// A PBM file's rows as packed bytes.
struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::string rows;
    // Eight pixels to a byte, and each row starts on a new byte: a width of 9 gives 2 bytes, of
    // which the last 7 bits are unused.
    size_t rowBytes() const { return (size_t(width) + 7) / 8; }
};

Bitmap readPbm(const std::string& bytes)
{
    Bitmap bitmap;
    std::istringstream in(bytes);
    std::string magic;
    in >> magic >> bitmap.width >> bitmap.height;
    // Exactly one whitespace character separates the height from the pixels. Skipping more would
    // lose pixel bytes that happen to have the value of a blank or newline.
    in.get();
    // Empty input and other formats yield a bitmap of width 0, which SetUp takes as the sign that
    // the page is missing.
    if (magic != "P4")
        return Bitmap();
    bitmap.rows.resize(bitmap.rowBytes() * bitmap.height);
    in.read(&bitmap.rows[0], static_cast<std::streamsize>(bitmap.rows.size()));
    return bitmap;
}

// Coding is 0 for one-dimensional group 3, 1 for two-dimensional group 3 and 2 for group 4. The
// code carries no size that is used here, so the caller supplies width and height, and the result
// always has height full rows. If whole is given, it receives the decoder's answer on whether
// everything was decoded.
std::string decode(const std::string& code, int32_t coding, int32_t msbFirst, int32_t width, int32_t height,
                   bool* whole = nullptr)
{
    std::unique_ptr<CCITTDecoder> decoder(Pixlore::createCCITTDecoder());
    EXPECT_TRUE(decoder->setup(coding, msbFirst, width));
    std::string rows(((size_t(width) + 7) / 8) * height, '\0');
    const bool all = decoder->decodeBlock(reinterpret_cast<const uint8_t*>(code.data()), int32_t(code.size()),
                                          reinterpret_cast<uint8_t*>(&rows[0]), int32_t(rows.size()));
    if (whole)
        *whole = all;
    return rows;
}

std::string encode(const Bitmap& bitmap, int32_t coding, int32_t msbFirst, int32_t options = 0)
{
    std::unique_ptr<CCITTEncoder> encoder(Pixlore::createCCITTEncoder());
    EXPECT_TRUE(encoder->setup(coding, msbFirst, options, bitmap.width));
    // Code can outgrow the bitmap, so the buffer has three times its size and 64 bytes more for
    // small pictures. It is cut to the produced length before it is returned.
    std::string output(bitmap.rows.size() * 3 + 64, '\0');
    int32_t produced = 0;
    EXPECT_TRUE(encoder->encodeImage(reinterpret_cast<const uint8_t*>(bitmap.rows.data()), int32_t(bitmap.rows.size()),
                                     reinterpret_cast<uint8_t*>(&output[0]), int32_t(output.size()), produced));
    output.resize(size_t(produced));
    return output;
}

// The first row that differs, as a message; empty when equal.
std::string rowDifference(const std::string& ours, const Bitmap& expected)
{
    // Equal sizes are required first, so that every row offset in the loop lies within both
    // strings.
    if (ours.size() != expected.rows.size())
        return "sizes " + std::to_string(ours.size()) + " and " + std::to_string(expected.rows.size());
    for (int32_t y = 0; y < expected.height; ++y)
        if (ours.compare(y * expected.rowBytes(), expected.rowBytes(), expected.rows, y * expected.rowBytes(),
                         expected.rowBytes()) != 0)
            return "row " + std::to_string(y);
    return std::string();
}

class Ccitt : public ::testing::Test {
protected:
    void SetUp() override
    {
        page = readPbm(readFile(ccittFixture("page.pbm")));
        // A skip raised in SetUp keeps the test body from running, so the tests may divide by or
        // index with the page's sizes.
        if (page.width == 0)
            GTEST_SKIP() << "the page fixture was not made";
    }

    Bitmap page;
    ScratchFolder folder;
};

// Code from pbmtog3 and from libtiff's encoder decodes to the page.
TEST_F(Ccitt, ToolCodeDecodesToThePage)
{
    struct Case {
        const char* name;
        int32_t coding;
    } cases[] = {{"page_mh.g3", 0}, {"strip_g3_msb.raw", 0}, {"strip_g3_2d_msb.raw", 1}, {"strip_g4_msb.raw", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code = readFile(ccittFixture(c.name));
        if (code.empty())
            continue;
        bool whole = false;
        testing::internal::CaptureStderr();
        const std::string rows = decode(code, c.coding, 1, page.width, page.height, &whole);
        // Sound code must decode without a single message, so even a recovered error fails the
        // case.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(whole);
        EXPECT_EQ(rowDifference(rows, page), "");
    }
}

// What we code, fax2tiff wraps and libtiff decodes to the page; so does our decoder.
TEST_F(Ccitt, OurCodeDecodesToThePage)
{
    struct Case {
        int32_t coding;
        int32_t msbFirst;
        // These options tell fax2tiff what our code is, as raw fax data does not say so itself: -3
        // or -4 for the group, -1 or -2 for the dimensions, -M or -L for the bit order.
        const char* faxOptions;
    } cases[] = {{0, 1, "-3 -1 -M"}, {1, 1, "-3 -2 -M"}, {2, 1, "-4 -M"}, {0, 0, "-3 -1 -L"}, {2, 0, "-4 -L"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faxOptions);
        const std::string code = encode(page, c.coding, c.msbFirst);
        EXPECT_EQ(rowDifference(decode(code, c.coding, c.msbFirst, page.width, page.height), page), "");
        if (!haveTool("fax2tiff") || !haveTool("tifftopnm"))
            continue;
        const std::string raw = folder.file("page.raw");
        const std::string tiff = folder.file("page.tif");
        writeFile(raw, code);
        // Removes the file of the case before; if fax2tiff then fails, the old one cannot pass for
        // the new result.
        std::remove(tiff.c_str());
        run("fax2tiff " + std::string(c.faxOptions) + " -X " + std::to_string(page.width) + " -o " + quoted(tiff) +
            " " + quoted(raw) + " 2>/dev/null");
        Bitmap theirs = readPbm(run("tifftopnm " + quoted(tiff) + " 2>/dev/null"));
        // fax2tiff counts the group 4 end-of-block as one more row.
        EXPECT_GE(theirs.height, page.height);
        // Drops the additional row at the end so that rowDifference, which insists on equal sizes,
        // compares just the rows of the page.
        theirs.rows.resize(std::min(theirs.rows.size(), page.rows.size()));
        EXPECT_EQ(rowDifference(theirs.rows, page), "");
    }
}

// Runs beyond 2560 take the largest make-up code first: 2623 as 2560 + 63,
// 2624 as 2560 + 64 + 0, 5000 as 2560 + 2432 + 8.
TEST_F(Ccitt, LongRunsAndTheirMakeUpCodes)
{
    struct Case {
        int32_t width;
        std::string bits;
    } cases[] = {
        {2623, "000000011111" "00110100"},
        {2624, "000000011111" "11011" "00110101"},
        {5000, "000000011111" "000000011101" "10011"},
    };
    for (const Case& c : cases) {
        Bitmap white{c.width, 1, std::string((size_t(c.width) + 7) / 8, '\0')};
        // Without end-of-line codes the run's own code starts at the first bit, where it can be
        // compared directly.
        const std::string code = encode(white, 0, 1, CCITTEncoder::kNoEndOfLines);
        std::string bits;
        for (char byte : code)
            for (int bit = 7; bit >= 0; --bit)
                bits += (uint8_t(byte) >> bit) & 1 ? '1' : '0';
        EXPECT_EQ(bits.substr(0, c.bits.size()), c.bits) << c.width;
        // Only zero bits may follow, to fill the last byte. For 2624 the code has 12 + 5 + 8 = 25
        // bits, so it ends in the fourth byte.
        EXPECT_EQ(bits.find('1', c.bits.size()), std::string::npos);
    }
}

TEST_F(Ccitt, BitOrderReversesEveryByte)
{
    const std::string high = encode(page, 2, 1);
    const std::string low = encode(page, 2, 0);
    ASSERT_EQ(high.size(), low.size());
    for (size_t at = 0; at < high.size(); ++at) {
        uint8_t reversed = 0;
        // Bit 0 moves to bit 7, bit 1 to bit 6 and so on: 0xD0 becomes 0x0B.
        for (int bit = 0; bit < 8; ++bit)
            if (uint8_t(high[at]) & (1 << bit))
                reversed = uint8_t(reversed | (0x80 >> bit));
        ASSERT_EQ(uint8_t(low[at]), reversed) << at;
    }
}

// After the end-of-block rows come out white and the call answers false;
// data that ends inside a row completes it with white.
TEST_F(Ccitt, EndOfBlockAndPrematureEnd)
{
    const std::string code = encode(page, 2, 1);
    std::unique_ptr<CCITTDecoder> decoder(Pixlore::createCCITTDecoder());
    ASSERT_TRUE(decoder->setup(2, 1, page.width));
    // Decodes from a stream instead of in one block, because the decoder must keep its place
    // between the two decodeRows calls. The order is setup, open, beginDecode, then rows.
    Pixlore::DecodeBlockStream stream(reinterpret_cast<const uint8_t*>(code.data()), int32_t(code.size()));
    ASSERT_TRUE(stream.open(Pixlore::DataStreamInterface::kRead));
    decoder->beginDecode(&stream);
    std::string rows(page.rows.size(), '\0');
    EXPECT_TRUE(decoder->decodeRows(reinterpret_cast<uint8_t*>(&rows[0]), int32_t(rows.size())));
    EXPECT_EQ(rowDifference(rows, page), "");
    // The pattern 0x55 makes visible which bits the decoder writes. For a width that leaves 3
    // pixels in the last byte, the top 3 bits become white and 0x55 & 0x1F = 0x15 remains.
    std::string extra(page.rowBytes(), '\x55');
    EXPECT_FALSE(decoder->decodeRows(reinterpret_cast<uint8_t*>(&extra[0]), int32_t(extra.size())));
    // White, the bits behind the width kept.
    std::string white(page.rowBytes(), '\0');
    white.back() = char(0x55 & (0xFF >> (page.width % 8)));
    EXPECT_EQ(extra, white);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool whole = true;
    const std::string cut = decode(code.substr(0, code.size() / 2), 2, 1, page.width, page.height, &whole);
    const std::string messages = testing::internal::GetCapturedStderr();
    // Messages go to standard error only.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(messages, "");
    EXPECT_FALSE(whole);
    // Half of the code cannot reach the last row, which must come out white and not hold
    // leftovers.
    EXPECT_EQ(cut.substr(cut.size() - page.rowBytes()), std::string(page.rowBytes(), '\0'));
}

// Group 3 rows with fill bits before their end of line decode; a bad code
// spoils only its row.
TEST_F(Ccitt, FillBitsAndResynchronisation)
{
    std::string filled = encode(page, 0, 1, CCITTEncoder::kEndOfLineFill);
    EXPECT_EQ(rowDifference(decode(filled, 0, 1, page.width, page.height), page), "");
    std::string aligned = encode(page, 0, 1, CCITTEncoder::kRowAlignment);
    EXPECT_EQ(rowDifference(decode(aligned, 0, 1, page.width, page.height), page), "");
    // Spoil a byte within the code of some row: the other rows survive.
    std::string spoiled = encode(page, 0, 1);
    // Sets one byte in the middle to all ones. It may lie across the border of two rows, so one or
    // two rows can differ, and at least one must, or the damage tested nothing.
    spoiled[spoiled.size() / 2] = char(0xFF);
    testing::internal::CaptureStderr();
    const std::string rows = decode(spoiled, 0, 1, page.width, page.height);
    testing::internal::GetCapturedStderr();
    int32_t differing = 0;
    for (int32_t y = 0; y < page.height; ++y)
        differing += rows.compare(y * page.rowBytes(), page.rowBytes(), page.rows, y * page.rowBytes(),
                                  page.rowBytes()) != 0;
    EXPECT_GE(differing, 1);
    EXPECT_LE(differing, 2);
}

TEST_F(Ccitt, RefusedSetups)
{
    std::unique_ptr<CCITTDecoder> decoder(Pixlore::createCCITTDecoder());
    EXPECT_EQ(decoder->setup(2, 1, 0), nullptr);
    EXPECT_EQ(decoder->setup(2, 1, -5), nullptr);
    uint8_t row[4] = {};
    // The setups above were refused, so the decoder has no width to work with and answers false.
    EXPECT_FALSE(decoder->decodeRows(row, 4));
    std::unique_ptr<CCITTEncoder> encoder(Pixlore::createCCITTEncoder());
    EXPECT_FALSE(encoder->setup(2, 1, 0, 0));
    // An output buffer too small: false, never written past.
    ASSERT_TRUE(encoder->setup(2, 1, 0, page.width));
    std::string small(16, '\0');
    int32_t produced = 0;
    EXPECT_FALSE(encoder->encodeImage(reinterpret_cast<const uint8_t*>(page.rows.data()), int32_t(page.rows.size()),
                                      reinterpret_cast<uint8_t*>(&small[0]), 16, produced));
}

} // namespace
