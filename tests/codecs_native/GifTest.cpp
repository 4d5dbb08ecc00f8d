/*
 * Reads GIF files through the codec and compares them with giftopnm's output, with known row
 * patterns, and with the outcome expected of short files written by hand. The test class stores
 * bytes in a scratch folder and returns either the rows or the transparency of the frame, keeping
 * the last read in _back so that a test can look at the frame afterwards. The later tests deal
 * with incomplete data: a file can be refused a frame, or give one whose uncoded pixels read as
 * 255.
 */
#include "NativeCodecTestSupport.h"

#include "pixlore/codecs/gif/GifFormatCodec.h"
#include "pixlore/codecs/properties/FormatCodecTransparency.h"

namespace {

using namespace NativeTest;
using Pixlore::GifFormatCodec;
using PixloreTest::ScratchFolder;

std::string gifFixture(const std::string& name)
{
    // One folder serves all tests in this program: it is set up when the first fixture is asked
    // for.
    static FixtureFolder folder("gif_fixtures.py");
    return folder.file(name);
}

class GifFiles : public ::testing::Test {
protected:
    std::string put(const std::string& bytes)
    {
        const std::string path = folder.file("file" + std::to_string(++_count) + ".gif");
        writeFile(path, bytes);
        return path;
    }
    // Takes a path, unlike put, so it serves fixtures and written files alike. Each call replaces
    // _back and with it the frame of the call before.
    std::vector<std::string> rows(const std::string& path)
    {
        _back = readThrough(codec, path);
        if (!_back.frame)
            return {};
        std::unique_ptr<Pixlore::RowIteratorInterface> iterator(_back.frame->getRowIterator());
        return CodecTest::drain(*iterator);
    }
    std::unique_ptr<Pixlore::FormatCodecTransparency> transparency(const std::string& path)
    {
        _back = readThrough(codec, path);
        if (!_back.frame)
            return nullptr;
        // The caller owns the property. A null from getProperty stays null through the cast, so an
        // empty result can mean no transparency or no frame; _back.frame tells the two apart.
        return std::unique_ptr<Pixlore::FormatCodecTransparency>(
            dynamic_cast<Pixlore::FormatCodecTransparency*>(_back.frame->getProperty(6)));
    }

    GifFormatCodec codec;
    ScratchFolder folder;
    // Destroyed before the folder and the codec, which are declared above it, so no frame or file
    // outlives them.
    ReadBack _back;

private:
    int _count = 0;
};

TEST_F(GifFiles, ToolFixturesReadAsGiftopnmReadsThem)
{
    if (!haveTool("giftopnm"))
        GTEST_SKIP() << "giftopnm is not installed";
    const char* names[] = {"im_plain.gif",     "im_interlaced.gif",  "im_interlaced_h10.gif", "im_interlaced_h3.gif",
                           "im_transparent.gif", "im_alpha.gif",     "nb_plain.gif",          "nb_interlaced.gif",
                           "nb_transparent.gif", "pil.gif",          "pil_interlaced.gif",    "local4.gif",
                           "full_table.gif",   "clear_when_full.gif", "transparent7.gif",     "opaque.gif",
                           "transparent_kept.gif", "order_h10.gif",  "order_h3.gif"};
    int compared = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string path = gifFixture(name);
        // A fixture that could not be made is passed over, since the tools that make them may be
        // missing.
        if (readFile(path).empty())
            continue;
        EXPECT_EQ(codec.identifyFile(pathSpecifier(path), nullptr), GifFormatCodec::kRecognised);
        ReadBack back = readThrough(codec, path);
        ASSERT_TRUE(back.frame);
        EXPECT_EQ(back.frame->getColorModelKind(), Pixlore::kPaletteKind);
        EXPECT_EQ(back.frame->getDataType(), Pixlore::kEightBit);
        EXPECT_EQ(difference(back.picture, toolPicture("giftopnm", path)), "");
        ++compared;
    }
    // Keeps the test from passing on skipped files alone: at least 10 of the 19 names must have
    // been compared.
    EXPECT_GE(compared, 10);
}

TEST_F(GifFiles, InterlacedRowsLandInPassOrder)
{
    // Interlacing stores every 8th row from 0, every 8th from 4, every 4th from 2, then every 2nd
    // from 1. With 10 rows the passes are 0 8, 4, 2 6 and 1 3 5 7 9. With 3 rows the second pass
    // is empty, which leaves 0, 2, 1.
    const std::vector<std::vector<int>> orders = {{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}, {0, 2, 1}};
    for (const auto& order : orders) {
        const std::string name = "order_h" + std::to_string(order.size()) + ".gif";
        SCOPED_TRACE(name);
        REQUIRE_FIXTURE(gifFixture(name));
        const std::vector<std::string> got = rows(gifFixture(name));
        ASSERT_EQ(got.size(), order.size());
        // The k-th stored row holds k in every pixel.
        for (size_t stored = 0; stored < order.size(); ++stored)
            EXPECT_EQ(got[size_t(order[stored])], std::string(4, char(stored)));
    }
}

TEST_F(GifFiles, IdentifiesBySignatureOnly)
{
    // Six bytes are enough, so a file holding nothing but the signature is recognised. Case
    // matters, and so do both version digits.
    const std::pair<std::string, int32_t> cases[] = {
        {"GIF87a", GifFormatCodec::kRecognised},   {"GIF89a", GifFormatCodec::kRecognised},
        {"GIF88a", GifFormatCodec::kNotRecognised}, {"GIF89", GifFormatCodec::kNotRecognised},
        {"gif89a", GifFormatCodec::kNotRecognised}, {"", GifFormatCodec::kNotRecognised}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.first);
        EXPECT_EQ(codec.identifyFile(pathSpecifier(put(entry.first)), nullptr), entry.second);
    }
    EXPECT_EQ(codec.identifyFile(pathSpecifier(folder.file("missing.gif")), nullptr), GifFormatCodec::kNotRecognised);
}

TEST_F(GifFiles, CodecAnswersAsAReadOnlyCodec)
{
    int32_t major, minor, build;
    codec.getVersion(major, minor, build);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 1);
    EXPECT_EQ(build, 68);
    EXPECT_EQ(codec.getAccessFlags(), 1);
    EXPECT_FALSE(codec.canCreateFile(pathSpecifier(folder.file("new.gif"))));
    // This answer is not a guide to what a frame returns: 6, refused here, is the number under
    // which a frame gives its transparency.
    EXPECT_TRUE(codec.supportsProperty(7, nullptr));
    EXPECT_FALSE(codec.supportsProperty(6, nullptr));
    EXPECT_EQ(codec.getFileExtensionCount(), 1);
    EXPECT_EQ(codec.createWriteFile(), nullptr);
}

TEST_F(GifFiles, GraphicControlBlockGivesTheTransparentIndex)
{
    REQUIRE_FIXTURE(gifFixture("transparent7.gif"));
    for (const char* name : {"transparent7.gif", "transparent_kept.gif"}) {
        SCOPED_TRACE(name);
        auto property = transparency(gifFixture(name));
        ASSERT_TRUE(property);
        EXPECT_EQ(property->getKind(), Pixlore::FormatCodecTransparency::kIndexTable);
        uint8_t table[256];
        ASSERT_TRUE(property->getIndexTable(table));
        // The table holds an opacity for each palette index: 0 for the transparent index 7 and 255
        // for the others.
        for (int index = 0; index < 256; ++index)
            EXPECT_EQ(table[index], index == 7 ? 0 : 255) << index;
        std::unique_ptr<Pixlore::FormatCodecPropertySetIterator> set(_back.frame->getProperties());
        EXPECT_EQ(set->getCount(), 1);
    }
    EXPECT_FALSE(transparency(gifFixture("opaque.gif")));
    // Shows that the missing property above came from a frame that did open.
    ASSERT_TRUE(_back.frame);
    std::unique_ptr<Pixlore::FormatCodecPropertySetIterator> set(_back.frame->getProperties());
    EXPECT_EQ(set->getCount(), 0);
}

TEST_F(GifFiles, LocalTableSetsThePaletteCount)
{
    REQUIRE_FIXTURE(gifFixture("local4.gif"));
    ReadBack back = readThrough(codec, gifFixture("local4.gif"));
    ASSERT_TRUE(back.frame);
    EXPECT_EQ(back.frame->getPaletteCount(), 4);
    uint8_t palette[12];
    back.frame->getPalette(4, palette);
    // Entries 0, 1 and 2 are checked by one component each: red at 3 * 0, green at 3 * 1 + 1 and
    // blue at 3 * 2 + 2. A shift in the table or a swap of components would show.
    EXPECT_EQ(palette[0], 255);
    EXPECT_EQ(palette[4], 255);
    EXPECT_EQ(palette[8], 255);
}

TEST_F(GifFiles, DataCutShortGivesIndex255ForTheMissingPixels)
{
    REQUIRE_FIXTURE(gifFixture("full_table.gif"));
    const std::string whole = readFile(gifFixture("full_table.gif"));
    const std::vector<std::string> full = rows(gifFixture("full_table.gif"));
    ASSERT_EQ(full.size(), 120u);
    // Half of the compressed bytes still codes the first row in full but does not reach the last.
    // The picture keeps its 120 rows all the same.
    const std::vector<std::string> cut = rows(put(whole.substr(0, whole.size() / 2)));
    ASSERT_EQ(cut.size(), 120u);
    EXPECT_EQ(cut[0], full[0]);
    EXPECT_EQ(cut[119], std::string(160, '\xff'));
}

TEST_F(GifFiles, RestartReadsTheSameRowsFromTheFirst)
{
    for (const char* name : {"im_plain.gif", "im_interlaced.gif"}) {
        SCOPED_TRACE(name);
        REQUIRE_FIXTURE(gifFixture(name));
        ReadBack back = readThrough(codec, gifFixture(name));
        ASSERT_TRUE(back.frame);
        std::unique_ptr<Pixlore::RowIteratorInterface> iterator(back.frame->getRowIterator());
        Pixlore::DataBuffer row(iterator->getBytesPerRow());
        iterator->start();
        // Seven rows are taken and the walk is left without finish, so the next one has to start
        // over from a decoder stopped in the middle of its data.
        for (int index = 0; index < 7; ++index) {
            iterator->getRow(row);
            iterator->next();
        }
        const std::vector<std::string> again = CodecTest::drain(*iterator);
        // A second, separate read of the file supplies the rows to compare with, so nothing left
        // over in the first iterator can affect them.
        const std::vector<std::string> fresh = rows(gifFixture(name));
        EXPECT_EQ(again, fresh);
    }
}

// A minimal file: screen of 2 x 1 without tables, then what follows.
std::string header(const std::string& rest)
{
    // Six bytes of signature, then width 2 and height 1, low byte first, and three zero bytes. The
    // length 13 has to be given, as the text would otherwise end at its first zero.
    return std::string("GIF89a\x02\x00\x01\x00\x00\x00\x00", 13) + rest;
}

TEST_F(GifFiles, FilesWithoutAReadableImageGiveNoFrame)
{
    // An image block at 0, 0 of 2 x 1 pixels, neither interlaced nor with a table of its own.
    const std::string descriptor("\x2c\0\0\0\0\x02\0\x01\0\0", 10);
    const std::string cases[] = {
        header(""),                                         // ends before any image
        header(std::string("\x21\xff\x03", 3)),             // ends inside an extension
        header(descriptor + "\x0c\x01\x00\x00\x3b"),        // minimum code size 12
        header(descriptor),                                 // ends before the code size
        header(std::string("\x2c\0\0\0\0\xff\xff\xff\xff\0\x08", 11)), // 65535 x 65535
    };
    for (const std::string& bytes : cases) {
        ReadBack back = readThrough(codec, put(bytes));
        // The file object opens in each case; what is missing or out of range shows only in the
        // frame.
        ASSERT_TRUE(back.file);
        EXPECT_FALSE(back.frame);
    }
    // Code size 11 is the largest the tables hold.
    ReadBack back = readThrough(codec, put(header(descriptor + std::string("\x0b\x00\x3b", 3))));
    // A minimum code size of 11 starts with codes of 12 bits, the widest GIF allows, while 12
    // would need 13. The image data here is empty, which does not stop the frame from opening.
    ASSERT_TRUE(back.frame);
    EXPECT_EQ(back.picture.width, 2);
}

TEST_F(GifFiles, InterlacedPictureHoldsOnlyWhatItsDataCodes)
{
    // 30000 x 30000 interlaced from a few bytes: only the coded rows are
    // held, the rest read as 255.
    const std::string descriptor("\x2c\0\0\0\0\x30\x75\x30\x75\x40", 10);
    // With code size 8 the codes have 9 bits, lowest bit first. The three data bytes 00 01 00
    // therefore hold 256, which clears the table, and then 0: a single pixel of index 0.
    const std::string path = put(header(descriptor + std::string("\x08\x03\x00\x01\x00\x00\x3b", 7)));
    // Opened step by step instead of through readThrough, which would also build the whole picture
    // of 900 million pixels.
    std::unique_ptr<Pixlore::ReadImageFileInterface> file(codec.openReadFile(pathSpecifier(path)));
    ASSERT_TRUE(file);
    std::unique_ptr<Pixlore::ReadImageFileFrameInterface> frame(file->openFrame(0));
    ASSERT_TRUE(frame);
    std::unique_ptr<Pixlore::RowIteratorInterface> iterator(frame->getRowIterator());
    Pixlore::DataBuffer row(iterator->getBytesPerRow());
    iterator->start();
    iterator->getRow(row);
    EXPECT_EQ(row.data()[0], 0);
    EXPECT_EQ(row.data()[1], 255);
    iterator->next();
    iterator->getRow(row);
    // Row 1 belongs to the last interlace pass, which the data never reaches.
    EXPECT_EQ(row.data()[0], 255);
    iterator->finish();
}

} // namespace
