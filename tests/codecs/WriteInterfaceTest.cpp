/*
 * Tests writing through the codec and has an outside tool read the results back. A test sets a
 * target, which creates the file, gets a frame from it, describes the frame and passes it with a
 * row source to writeFrame. Other tests check in which order bad requests are refused, that
 * refusals leave the rows unstarted and the file empty, and what becomes of targets never written.
 * The last one checks the frame base without any file.
 */
#include "PnmTestCodec.h"

#include <cstdlib>
#include <memory>

using namespace Pixlore;
using namespace CodecTest;
using PixloreTest::ScratchFolder;
using PixloreTest::pathSpecifier;

namespace {

// A gray frame of 13 x 4 described as the write descriptor describes it.
void describeGray(WriteImageFileFrameInterface& frame, int32_t height = 4, int32_t width = 13)
{
    // These calls are all that a new frame needs to be ready for writing.
    frame.setColorModelKind(3);
    frame.setSize(height, width);
    frame.setBitsPerPixel(8);
    frame.setBitsUsedPerPixel(8);
}

std::vector<std::string> grayRows(int32_t height, int32_t width)
{
    std::vector<std::string> rows;
    for (int32_t row = 0; row < height; ++row) {
        std::string bytes;
        for (int32_t column = 0; column < width; ++column)
            bytes += static_cast<char>((row * 40 + column * 7) & 0xFF);
        rows.push_back(bytes);
    }
    return rows;
}

class WriteFiles : public ::testing::Test {
protected:
    std::unique_ptr<WriteImageFileInterface> writeFileAt(const std::string& name)
    {
        std::unique_ptr<WriteImageFileInterface> file(_codec.createWriteFile());
        // A successful call has already created the file, still empty, in the scratch folder.
        EXPECT_TRUE(file->setFileSpecifier(pathSpecifier(_folder.file(name))));
        return file;
    }

    ScratchFolder _folder;
    PnmTestCodec _codec;
};

} // namespace

TEST_F(WriteFiles, WhatIsWrittenTheToolReads)
{
    std::vector<std::string> gray = grayRows(4, 13);
    // The alpha bytes differ from pixel to pixel and are missing from the expected bytes, which
    // shows that writing drops them. Explicit lengths are needed because some of these texts
    // contain zero bytes, which would end a plain literal early.
    std::vector<std::string> rgba = {std::string("\x10\x20\x30\xFF\x40\x50\x60\x00\x70\x80\x90\x11", 12),
                                     std::string("\xA0\xB0\xC0\x22\xD0\xE0\xF0\x33\x01\x02\x03\x44", 12)};
    // Nine pixels take two bytes, with the ninth in the top bit of the second. 0xA5 0x80 is
    // 10100101 1, which the tool reads as 0, 255, 0, 255, 255, 0, 255, 0, 0.
    std::vector<std::string> ink = {std::string("\xA5\x80", 2), std::string("\x3C\x00", 2), std::string("\xFF\x80", 2)};
    struct Case {
        const char* name;
        int32_t kind, bits, width;
        std::vector<std::string> rows;
        std::string expected; // the tool's pixels, gray or RGB
    } cases[] = {
        {"gray.pgm", 3, 8, 13, gray, gray[0] + gray[1] + gray[2] + gray[3]},
        {"colour.ppm", 1, 32, 3, rgba, std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90"
                                                   "\xA0\xB0\xC0\xD0\xE0\xF0\x01\x02\x03", 18)},
        // A set PBM bit is black: the tool's gray value 0.
        {"ink.pbm", 4, 1, 9, ink, std::string("\0\xFF\0\xFF\xFF\0\xFF\0\0"
                                              "\xFF\xFF\0\0\0\0\xFF\xFF\xFF"
                                              "\0\0\0\0\0\0\0\0\0", 27)},
    };
    for (const Case& c : cases) {
        auto file = writeFileAt(c.name);
        std::unique_ptr<WriteImageFileFrameInterface> frame(file->createFrame());
        ASSERT_TRUE(frame);
        frame->setColorModelKind(c.kind);
        frame->setSize(static_cast<int32_t>(c.rows.size()), c.width);
        frame->setBitsPerPixel(c.bits);
        frame->setBitsUsedPerPixel(c.bits);
        MemoryRows rows(c.width, static_cast<int32_t>(c.rows[0].size()), c.rows);
        EXPECT_EQ(file->writeFrame(frame.get(), &rows), 1);
        EXPECT_EQ(rows.starts, 1);
        EXPECT_EQ(rows.finishes, 1);
        // Frame and file are gone before the tool looks, so the check also shows that a written
        // image outlives its writer.
        frame.reset();
        file.reset();
        PixloreTest::writeFile(_folder.file("expected"), c.expected);
        // Python exits with 1 for True and 0 for False, so status 0 means that the pixels are
        // equal. Bitonal images are converted to gray, giving one byte per pixel.
        std::string check = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                            "image = Image.open(sys.argv[1]); "
                            "pixels = image.convert('L' if image.mode != 'RGB' else 'RGB').tobytes(); "
                            "sys.exit(pixels != open(sys.argv[2], 'rb').read())\" " +
                            _folder.file(c.name) + " " + _folder.file("expected");
        EXPECT_EQ(std::system(check.c_str()), 0) << c.name;
    }
}

TEST_F(WriteFiles, WritingChecksTheRequestInOrderBeforeWritingAnything)
{
    // Has the same base as the codec's own frame but another type, so _ownFrame must refuse it.
    struct ForeignFrame : PlainWriteFrame {};
    auto file = writeFileAt("checked.pgm");
    std::unique_ptr<WriteImageFileFrameInterface> frame(file->createFrame());
    MemoryRows rows(13, 13, grayRows(4, 13));
    ForeignFrame foreign;
    // The foreign frame is fully described, so its type is the only reason left for refusing it.
    describeGray(foreign);
    PixloreTest::expectRaises<FormatCodecException>(0, [&] { file->writeFrame(nullptr, &rows); });
    PixloreTest::expectRaises<FormatCodecException>(0, [&] { file->writeFrame(frame.get(), nullptr); });
    PixloreTest::expectRaises<FormatCodecException>(0, [&] { file->writeFrame(&foreign, &rows); });
    // The frame is the codec's own but not yet described, which is the next check and has its own
    // code, 1.
    PixloreTest::expectRaises<FormatCodecException>(1, [&] { file->writeFrame(frame.get(), &rows); });
    describeGray(*frame);

    struct Lie {
        int32_t width, bytesPerRow, rowCount, code;
    } lies[] = {
        {0, 13, 4, 2}, {13, 13, 0, 2},  // nothing to write
        {12, 13, 4, 3}, {13, 13, 5, 3}, // another size than the frame
        {13, 12, 4, 3},                 // rows shorter than the frame's
    };
    for (const Lie& lie : lies) {
        MemoryRows lying(lie.width, lie.bytesPerRow, grayRows(4, 13));
        // Overrides the count that came from the rows, so the source claims a size it does not
        // have.
        lying.rowCount = lie.rowCount;
        PixloreTest::expectRaises<FormatCodecException>(lie.code, [&] { file->writeFrame(frame.get(), &lying); });
        // Refused before start(), so the caller's source is still unused.
        EXPECT_EQ(lying.starts, 0);
    }
    // With 16 bits per pixel a row needs 26 bytes. The wider rows pass the size checks, so the
    // request gets as far as _canWriteFrame, which takes gray only at 8 bits.
    frame->setBitsPerPixel(16);
    MemoryRows wide(13, 26, grayRows(4, 26));
    PixloreTest::expectRaises<FormatCodecException>(4, [&] { file->writeFrame(frame.get(), &wide); });
    EXPECT_EQ(rows.starts, 0);
    // The target exists since it was set, but none of the refused requests wrote a byte to it.
    EXPECT_EQ(PixloreTest::readFile(_folder.file("checked.pgm")), "");

    frame->setBitsPerPixel(8);
    // Earlier refusals do not use up the file's single frame.
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 1);
    // Caught by hand because the message is checked along with the code; it is the text that
    // PnmWriteFile passes to its base.
    try {
        file->writeFrame(frame.get(), &rows);
        ADD_FAILURE() << "a second frame was written";
    } catch (PIXLOREException* raised) {
        CaughtException owned(raised);
        EXPECT_EQ(raised->getCode(), 5);
        EXPECT_STREQ(raised->getMessage().data(), "PNM does not support multiple frames");
    }
    // The refused second frame did not start the rows again.
    EXPECT_EQ(rows.starts, 1);
    // Once a frame has been written, the target can no longer be changed.
    EXPECT_FALSE(file->setFileSpecifier(pathSpecifier(_folder.file("later.pgm"))));
}

TEST_F(WriteFiles, TargetsAreNewFilesAndUnwrittenOnesLeaveNothing)
{
    std::unique_ptr<WriteImageFileInterface> file(_codec.createWriteFile());
    EXPECT_EQ(file->getFileSpecifier().type(), 1);
    EXPECT_EQ(file->getFrameCount(), 1);
    // No target is open yet, so there is no frame to give.
    EXPECT_EQ(file->createFrame(), nullptr);
    EXPECT_FALSE(file->setFileSpecifier(FileSpecifier(PixloreTest::narrowText(_folder.file("x.pgm")), 1)));
    EXPECT_FALSE(file->setFileSpecifier(pathSpecifier("")));
    PixloreTest::writeFile(_folder.file("kept.pgm"), "someone's");
    // An existing file is refused as a target, and its content must stay as it was.
    EXPECT_FALSE(file->setFileSpecifier(pathSpecifier(_folder.file("kept.pgm"))));
    EXPECT_EQ(PixloreTest::readFile(_folder.file("kept.pgm")), "someone's");

    EXPECT_TRUE(file->setFileSpecifier(pathSpecifier(_folder.file("first.pgm"))));
    EXPECT_TRUE(exists(_folder.file("first.pgm")));
    // Choosing another target before writing removes the empty file made for the first.
    EXPECT_TRUE(file->setFileSpecifier(pathSpecifier(_folder.file("second.pgm"))));
    EXPECT_FALSE(exists(_folder.file("first.pgm")));
    EXPECT_EQ(file->copyFileSpecifier(3), pathSpecifier(_folder.file("second.pgm")));
    std::unique_ptr<WriteImageFileFrameInterface> frame(file->createFrame());
    EXPECT_NE(frame, nullptr);
    frame.reset();
    // Creating a frame is not enough to keep the file: without a completed writeFrame the target
    // disappears with its writer.
    file.reset();
    EXPECT_FALSE(exists(_folder.file("second.pgm")));
}

TEST(WriteFrameBase, KeepsOnlyPalettesItCanHold)
{
    PlainWriteFrame frame;
    frame.setPaletteCount(2);
    // Counts outside 1 to 256 are ignored, and the earlier count of 2 stays.
    frame.setPaletteCount(257);
    frame.setPaletteCount(0);
    EXPECT_EQ(frame.paletteCount(), 2);
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    // Two entries of three bytes each, matching the count set before. The null that follows is
    // ignored and leaves them in place.
    frame.setPalette(rgb);
    frame.setPalette(nullptr);
    EXPECT_EQ(frame.palette()[5], 6);
    // A palette alone does not make a frame ready; size and bits per pixel do, even with no colour
    // model set.
    EXPECT_FALSE(frame.isReady());
    frame.setSize(1, 13);
    frame.setBitsPerPixel(1);
    EXPECT_TRUE(frame.isReady());
    // 13 pixels of one bit round up to 2 bytes.
    EXPECT_EQ(frame.packedRowBytes(), 2);
}
