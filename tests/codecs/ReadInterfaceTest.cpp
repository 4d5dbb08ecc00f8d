/*
 * Tests reading through images made by an outside tool, so that codec and expectation do not share
 * the same code. For each test the fixture runs a Python script that writes images plus their raw
 * pixels, and the tests compare rows from the codec with those pixels. They cover whole frames,
 * regions and their clamping, the start, getRow, next and finish order, and damaged files. The
 * last test needs no files and checks palette copying on a bare frame.
 */
#include "PnmTestCodec.h"

#include <cstdlib>
#include <memory>

using namespace Pixlore;
using namespace CodecTest;
using PixloreTest::ScratchFolder;
using PixloreTest::pathSpecifier;

namespace {

// Images written by an independent writer (PIL), with their pixels in the
// library's row layout beside them: RGB as red, green, blue, alpha 255;
// gray as one byte; bitonal as PBM stores it, a set bit black.
class ToolImages : public ::testing::Test {
protected:
    // Runs before every test, each with its own folder and freshly made images.
    void SetUp() override
    {
        // The fixed seed gives the same pixels on each run. Widths 21 and 203 are no multiples of
        // 8, so the last byte of a bitonal row is only partly used: 21 pixels take 3 bytes and 203
        // take 26. The format is always named "PPM", and the image mode decides which kind is
        // written.
        const std::string script = R"(
import random, sys
from PIL import Image
random.seed(7)
folder = sys.argv[1]
def save(name, mode, width, height):
    image = Image.new(mode, (width, height))
    if mode == "RGB":
        image.putdata([tuple(random.randrange(256) for _ in range(3)) for _ in range(width * height)])
    else:
        image.putdata([random.choice((0, 255)) if mode == "1" else random.randrange(256)
                       for _ in range(width * height)])
    image.save(folder + "/" + name, "PPM")
    pixels = image.convert("RGBA" if mode == "RGB" else "L").tobytes()
    if mode == "1":
        rows = []
        for y in range(height):
            row = bytearray((width + 7) // 8)
            for x in range(width):
                if pixels[y * width + x] == 0:
                    row[x // 8] |= 0x80 >> (x % 8)
            rows.append(bytes(row))
        pixels = b"".join(rows)
    open(folder + "/" + name + ".pixels", "wb").write(pixels)
save("colour.ppm", "RGB", 5, 3)
save("gray.pgm", "L", 13, 4)
save("ink.pbm", "1", 21, 5)
save("wideink.pbm", "1", 203, 3)
save("wide.pgm", "L", 200, 100)
)";
        PixloreTest::writeFile(_folder.file("make.py"), script);
        // A fatal failure in SetUp keeps the test body from running, so a missing Python or PIL
        // shows up here and not as wrong pixels.
        ASSERT_EQ(std::system(("/usr/bin/python3 " + _folder.file("make.py") + " " + _folder.path()).c_str()), 0);
    }

    std::string path(const std::string& name) const { return _folder.file(name); }

    // The rows of a tool image as the library lays them out.
    std::vector<std::string> expectedRows(const std::string& name, int32_t rowBytes) const
    {
        std::string pixels = PixloreTest::readFile(path(name + ".pixels"));
        std::vector<std::string> rows;
        // rowBytes must be above zero, or the loop would not advance. An incomplete last row would
        // come out shorter instead of being dropped.
        for (size_t at = 0; at < pixels.size(); at += static_cast<size_t>(rowBytes))
            rows.push_back(pixels.substr(at, static_cast<size_t>(rowBytes)));
        return rows;
    }

    std::unique_ptr<ReadImageFileFrameInterface> openFrame(const std::string& name)
    {
        // The fixture keeps the file, and each call replaces the one before, so a test should be
        // done with the earlier frame first.
        _file.reset(_codec.openReadFile(pathSpecifier(path(name))));
        return std::unique_ptr<ReadImageFileFrameInterface>(_file ? _file->openFrame(0) : nullptr);
    }

    // Members are destroyed in reverse order: the file goes before the codec it points to, and the
    // folder goes last.
    ScratchFolder _folder;
    PnmTestCodec _codec;
    std::unique_ptr<ReadImageFileInterface> _file;
};

// Bits [first, first + count) of a packed row, moved to the start.
std::string bitsOf(const std::string& row, int32_t first, int32_t count)
{
    // Starts with all bits clear, so unused bits at the end of the last byte stay zero. Comparing
    // whole bytes then also requires zeros there from the region iterator.
    std::string out(static_cast<size_t>((count + 7) / 8), '\0');
    for (int32_t bit = 0; bit < count; ++bit) {
        int32_t from = first + bit;
        // Bits count from the high end of each byte. With first = 3, output bit 0 comes from mask
        // 0x10 of byte 0 and lands on 0x80.
        if (static_cast<uint8_t>(row[from / 8]) & (0x80 >> (from % 8)))
            out[bit / 8] = static_cast<char>(out[bit / 8] | (0x80 >> (bit % 8)));
    }
    return out;
}

std::unique_ptr<SubRegionRowIteratorInterface> regionRows(ReadImageFileFrameInterface& frame)
{
    RowIteratorInterface* rows = frame.getRowIterator();
    auto* region = dynamic_cast<SubRegionRowIteratorInterface*>(rows);
    // Deletes the iterator when it offers no regions, since the caller gets only a null pointer
    // and could not free it.
    if (!region)
        delete rows;
    return std::unique_ptr<SubRegionRowIteratorInterface>(region);
}

} // namespace

TEST_F(ToolImages, WhatTheToolWritesIsReadRowForRow)
{
    struct Case {
        const char* name;
        // Row bytes follow from the width: 5 RGB pixels of 4 bytes make 20, 13 gray pixels 13, and
        // 21 bits fill 3 bytes.
        int32_t kind, dataType, bitsUsed, height, width, rowBytes;
    } cases[] = {
        {"colour.ppm", 1, 3, 24, 3, 5, 20},
        {"gray.pgm", 3, 1, 8, 4, 13, 13},
        {"ink.pbm", 4, 0, 1, 5, 21, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_codec.identifyFile(pathSpecifier(path(c.name)), nullptr), ImageFormatCodec::kRecognised);
        auto frame = openFrame(c.name);
        ASSERT_TRUE(frame) << c.name;
        int32_t height = 0, width = 0;
        frame->getSize(height, width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(frame->getColorModelKind(), c.kind);
        EXPECT_EQ(frame->getDataType(), c.dataType);
        EXPECT_EQ(frame->getBitsUsedPerPixel(), c.bitsUsed);
        EXPECT_TRUE(frame->supportsReadMode(ReadImageFileFrameInterface::kRowByRow));
        EXPECT_FALSE(frame->supportsReadMode(ReadImageFileFrameInterface::kDirectTiles));
        std::unique_ptr<RowIteratorInterface> rows(frame->getRowIterator());
        EXPECT_EQ(rows->getBytesPerRow(), c.rowBytes);
        EXPECT_EQ(drain(*rows), expectedRows(c.name, c.rowBytes)) << c.name;
    }
}

TEST_F(ToolImages, RegionsDeliverOnlyTheirPixels)
{
    // Corners are inclusive. The bitonal cases vary where a region starts and ends within a byte:
    // columns 8 to 15 are one aligned byte, column 7 is a single bit, and columns 1 to 72 are
    // exactly nine bytes' worth shifted by one bit.
    struct Case {
        const char* name;
        int32_t firstRow, firstColumn, lastRow, lastColumn;
    } cases[] = {
        {"ink.pbm", 0, 0, 4, 20}, {"ink.pbm", 1, 3, 3, 17}, {"ink.pbm", 0, 8, 4, 15},
        {"ink.pbm", 2, 7, 2, 7},  {"ink.pbm", 0, 13, 4, 20}, {"wideink.pbm", 0, 3, 2, 190},
        {"wideink.pbm", 1, 5, 2, 202}, {"wideink.pbm", 0, 1, 0, 72}, {"gray.pgm", 1, 5, 2, 12},
        {"colour.ppm", 2, 1, 2, 3},
    };
    for (const Case& c : cases) {
        auto frame = openFrame(c.name);
        ASSERT_TRUE(frame);
        bool bitonal = frame->getDataType() == 0;
        // Has no meaning for bitonal frames, whose rows are measured in bits below.
        int32_t pixelBytes = frame->getDataType() == 3 ? 4 : 1;
        int32_t height = 0, width = 0;
        frame->getSize(height, width);
        auto full = expectedRows(c.name, bitonal ? (width + 7) / 8 : width * pixelBytes);
        auto rows = regionRows(*frame);
        ASSERT_TRUE(rows);
        rows->setFirst(c.firstRow, c.firstColumn);
        rows->setLast(c.lastRow, c.lastColumn);
        int32_t columns = c.lastColumn - c.firstColumn + 1;
        EXPECT_EQ(rows->getRowCount(), c.lastRow - c.firstRow + 1);
        EXPECT_EQ(rows->getWidth(), columns);
        std::vector<std::string> wanted;
        // Cuts the expected region out of the full rows. For colour.ppm, columns 1 to 3 become 12
        // bytes starting at byte 4; bitonal rows are shifted bit by bit.
        for (int32_t row = c.firstRow; row <= c.lastRow; ++row)
            wanted.push_back(bitonal ? bitsOf(full[row], c.firstColumn, columns)
                                     : full[row].substr(size_t(c.firstColumn * pixelBytes),
                                                        size_t(columns * pixelBytes)));
        EXPECT_EQ(drain(*rows), wanted) << c.name << " from " << c.firstColumn << " to " << c.lastColumn;
    }
}

TEST_F(ToolImages, RegionCornersAreClampedIntoTheFrame)
{
    auto frame = openFrame("wide.pgm");
    ASSERT_TRUE(frame);
    auto rows = regionRows(*frame);
    // The frame is 200 wide and 100 high, so rows are held to 0 to 99 and columns to 0 to 199.
    rows->setFirst(-5, 10000);
    int32_t row = -1, column = -1;
    rows->getFirst(row, column);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 199);
    rows->setLast(500, -3);
    rows->getLast(row, column);
    EXPECT_EQ(row, 99);
    EXPECT_EQ(column, 0);
    // Last before first: an empty region, which has no row to give.
    EXPECT_EQ(rows->getWidth(), 0);
    // The rows still run from 0 to 99; the reversed columns alone make the row count zero as well.
    EXPECT_EQ(rows->getRowCount(), 0);
    EXPECT_EQ(rows->getBytesPerRow(), 0);
    // Starting a pass over an empty region is allowed; only asking for a row raises.
    rows->start();
    DataBuffer buffer(200);
    PixloreTest::expectRaises<FormatCodecException>(6, [&] { rows->getRow(buffer); });
    EXPECT_FALSE(rows->next());
    // Drops both corners, so the region is the full frame again.
    rows->resetRegion();
    EXPECT_EQ(rows->getRowCount(), 100);
    EXPECT_EQ(rows->getWidth(), 200);
}

TEST_F(ToolImages, OutOfOrderRowCallsAnswerInvalidParameter)
{
    auto frame = openFrame("gray.pgm");
    ASSERT_TRUE(frame);
    auto rows = regionRows(*frame);
    rows->setFirst(1, 0); // three rows
    // One buffer holds a row exactly and the other is a byte too small.
    DataBuffer buffer(13), shortBuffer(12);
    // No pass has started yet, so there is no current row, and next() has nothing to step over.
    PixloreTest::expectRaises<FormatCodecException>(6, [&] { rows->getRow(buffer); });
    EXPECT_FALSE(rows->next());
    rows->start();
    // A refused buffer does not move the position: the loop below still gets the region's first
    // row.
    PixloreTest::expectRaises<FormatCodecException>(6, [&] { rows->getRow(shortBuffer); });
    auto full = expectedRows("gray.pgm", 13);
    int delivered = 0;
    for (int step = 0; step < 3; ++step) {
        rows->getRow(buffer);
        rows->getRow(buffer); // the current row again
        // The region starts at row 1, so step 0 has to match full row 1.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), 13), full[step + 1]);
        ++delivered;
        // True even when stepping off the third row. The result says that a step was made, not
        // that another row follows.
        EXPECT_TRUE(rows->next());
    }
    EXPECT_EQ(delivered, 3);
    // Past the last row: nothing more to give, and further steps do no harm.
    PixloreTest::expectRaises<FormatCodecException>(6, [&] { rows->getRow(buffer); });
    EXPECT_FALSE(rows->next());
    EXPECT_FALSE(rows->next());
    rows->finish();
    PixloreTest::expectRaises<FormatCodecException>(6, [&] { rows->getRow(buffer); });
    // A new pass starts over; changing the region ends it.
    rows->start();
    rows->getRow(buffer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), 13), full[1]);
    // The region still contains the current row, yet the pass ends and getRow needs a new start().
    rows->setLast(3, 5);
    PixloreTest::expectRaises<FormatCodecException>(6, [&] { rows->getRow(buffer); });
}

TEST_F(ToolImages, FramesAreHandedOutOnlyForWhatTheFileHolds)
{
    // The fixture's openFrame is bypassed because the test looks at the file object itself.
    std::unique_ptr<ReadImageFileInterface> file(_codec.openReadFile(pathSpecifier(path("gray.pgm"))));
    ASSERT_TRUE(file->isValid());
    EXPECT_EQ(file->getCodec(), &_codec);
    EXPECT_EQ(file->getFrameCount(), 1);
    EXPECT_EQ(file->copyFileSpecifier(5), pathSpecifier(path("gray.pgm")));
    // Only index 0 exists; one past it and a negative index both give null instead of raising.
    EXPECT_EQ(file->openFrame(1), nullptr);
    EXPECT_EQ(file->openFrame(-1), nullptr);
    std::unique_ptr<ReadImageFileInterface> again(_codec.reopenReadFile(*file));
    EXPECT_EQ(again->getFileSpecifier(), file->getFileSpecifier());

    // A missing file still yields an object, which reports itself invalid and gives no frame.
    std::unique_ptr<ReadImageFileInterface> missing(_codec.openReadFile(pathSpecifier(path("none.pgm"))));
    EXPECT_FALSE(missing->isValid());
    EXPECT_EQ(missing->openFrame(0), nullptr);
    EXPECT_EQ(_codec.identifyFile(pathSpecifier(path("none.pgm")), nullptr), ImageFormatCodec::kNotRecognised);
    // The path names a real image, but a specifier of type 1 is not opened, so the file counts as
    // not recognised.
    EXPECT_EQ(_codec.identifyFile(FileSpecifier(PixloreTest::narrowText(path("gray.pgm")), 1), nullptr),
              ImageFormatCodec::kNotRecognised);
}

TEST_F(ToolImages, ADamagedFileFailsItsRowsOnce)
{
    std::string bytes = PixloreTest::readFile(path("gray.pgm"));
    // Of the 4 * 13 = 52 pixel bytes 32 remain: two full rows, and 6 bytes of the third.
    PixloreTest::writeFile(path("cut.pgm"), bytes.substr(0, bytes.size() - 20));
    // Eight bytes fill 2 x 2 samples of two bytes each, so the file is complete and only its depth
    // is refused.
    PixloreTest::writeFile(path("deep.pgm"), "P5\n2 2\n65535\n" + std::string(8, '\0'));
    EXPECT_EQ(_codec.identifyFile(pathSpecifier(path("cut.pgm")), nullptr), ImageFormatCodec::kDamaged);
    EXPECT_EQ(_codec.identifyFile(pathSpecifier(path("deep.pgm")), nullptr), ImageFormatCodec::kUnsupportedVariant);
    auto frame = openFrame("cut.pgm");
    // Opening succeeds because the codec checks the length in identifyFile but not when it opens a
    // file.
    ASSERT_TRUE(frame);
    std::unique_ptr<RowIteratorInterface> rows(frame->getRowIterator());
    DataBuffer buffer(rows->getBytesPerRow());
    rows->start();
    rows->getRow(buffer);
    rows->next();
    rows->getRow(buffer);
    rows->next();
    // The third row is the first that cannot be filled and raises code 8. The second attempt gives
    // 6, the code for calls without a current row.
    PixloreTest::expectRaises<FormatCodecException>(8, [&] { rows->getRow(buffer); });
    // The reader that failed is not asked again.
    PixloreTest::expectRaises<FormatCodecException>(6, [&] { rows->getRow(buffer); });
}

// Uses a frame type of its own because the PNM frames here set no palette.
TEST(ReadFrameBase, PalettesAreCopiedUpToWhatTheCallerAsksFor)
{
    struct PaletteFrame : ReadImageFileFrameBase {
        explicit PaletteFrame(int32_t count)
        {
            // Clamps a negative count to zero before it becomes a size, where it would turn into a
            // huge number.
            std::vector<uint8_t> rgb(3 * size_t(count > 0 ? count : 0));
            for (size_t at = 0; at < rgb.size(); ++at)
                rgb[at] = static_cast<uint8_t>(at);
            _setPalette(count, rgb.data());
        }
        RowIteratorInterface* getRowIterator() override { return nullptr; }
        FormatCodecPropertySetIterator* getProperties() override { return nullptr; }
        FormatCodecPropertyInterface* getProperty(const StringBuffer&) override { return nullptr; }
        FormatCodecPropertyInterface* getProperty(int32_t) override { return nullptr; }
    };
    PaletteFrame full(256), none(0), oversized(300);
    // The fill value marks bytes that getPalette has not touched.
    std::vector<uint8_t> buffer(3 * 300, 0xEE);
    EXPECT_EQ(full.getPaletteCount(), 256);
    // Counts are in entries but the result is in bytes: 16 entries give 48. Byte 47 is the last
    // one copied and byte 48 keeps the fill value.
    EXPECT_EQ(full.getPalette(16, buffer.data()), 48);
    EXPECT_EQ(buffer[47], 47);
    EXPECT_EQ(buffer[48], 0xEE);
    // Asking for more than there is copies only the 256 entries, 768 bytes, so the 900-byte buffer
    // is large enough.
    EXPECT_EQ(full.getPalette(1000, buffer.data()), 768);
    EXPECT_EQ(full.getPalette(-1, buffer.data()), 0);
    EXPECT_EQ(none.getPaletteCount(), 0);
    EXPECT_EQ(none.getPalette(16, buffer.data()), 0);
    // 300 entries are cut down to 256 when the palette is set.
    EXPECT_EQ(oversized.getPaletteCount(), 256);
    EXPECT_FALSE(full.isTiled(0, 0));
    EXPECT_EQ(full.getOrientation(), ReadImageFileFrameInterface::kAsStored);
}
