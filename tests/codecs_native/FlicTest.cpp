/*
 * Reads FLIC animations through the codec and checks them in two ways: against PIL's decoding of
 * prepared fixtures, and with small files built byte by byte. The builders nest: chunks go into a
 * frame chunk, and that goes behind a 128 byte header. The test class writes the bytes to a
 * scratch file and hands back the rows of the frame. The built files cover identification, headers
 * without a usable frame, and damaged chunks, after which the picture must keep its size.
 */
#include "NativeCodecTestSupport.h"

#include "pixlore/codecs/flic/FlicFormatCodec.h"

namespace {

using namespace NativeTest;
using Pixlore::FlicFormatCodec;
using PixloreTest::ScratchFolder;

std::string flicFixture(const std::string& name)
{
    // Being static, the folder is set up at the first call and shared by the later ones, so the
    // tests do not each build their own.
    static FixtureFolder folder("flic_fixtures.py");
    return folder.file(name);
}

// A header of width x height naming frames, then the chunks.
std::string flicFile(int32_t width, int32_t height, int32_t frames, const std::string& chunks,
                     uint16_t magic = 0xAF12)
{
    // Bytes not set below stay zero, the first four among them. Numbers go low byte first: the
    // magic 0xAF12 is stored as 12 AF. Only the low byte of frames is written, so it must stay
    // below 256.
    std::string bytes(128, '\0');
    bytes[4] = char(magic & 255);
    bytes[5] = char(magic >> 8);
    bytes[6] = char(frames);
    bytes[8] = char(width);
    bytes[9] = char(width >> 8);
    bytes[10] = char(height);
    bytes[11] = char(height >> 8);
    return bytes + chunks;
}

std::string chunk(uint16_t type, const std::string& data)
{
    // The size counts the 6 header bytes as well: 4 bytes of data give 10, stored as 0A 00 00 00.
    const uint32_t size = uint32_t(6 + data.size());
    const char header[6] = {char(size), char(size >> 8), char(size >> 16), char(size >> 24), char(type), char(type >> 8)};
    return std::string(header, 6) + data;
}

std::string frameChunk(int count, const std::string& chunks)
{
    // Only the low two bytes of the size are stored, so header and chunks together must stay below
    // 65536 bytes. The count is stored as given and is not checked against the chunks.
    const uint32_t size = uint32_t(16 + chunks.size());
    std::string header(16, '\0');
    header[0] = char(size);
    header[1] = char(size >> 8);
    header[4] = char(0xFA);
    header[5] = char(0xF1);
    header[6] = char(count);
    return header + chunks;
}

class FlicFiles : public ::testing::Test {
protected:
    std::string put(const std::string& bytes)
    {
        // The running number gives each call its own file, so writing one never replaces another
        // that is still open.
        const std::string path = folder.file("file" + std::to_string(++_count) + ".flc");
        writeFile(path, bytes);
        return path;
    }
    std::vector<std::string> rows(const std::string& bytes)
    {
        _back = readThrough(codec, put(bytes));
        // An empty list tells the caller that no frame opened.
        if (!_back.frame)
            return {};
        std::unique_ptr<Pixlore::RowIteratorInterface> iterator(_back.frame->getRowIterator());
        return CodecTest::drain(*iterator);
    }

    FlicFormatCodec codec;
    ScratchFolder folder;
    // Declared after the codec and the folder, and so destroyed before them: the open file and
    // frame are let go first.
    ReadBack _back;

private:
    int _count = 0;
};

TEST_F(FlicFiles, EveryChunkKindReadsAsPilReadsIt)
{
    const char* names[] = {"brun_pal6.fli",  "brun_pal8.flc",     "literal_then_delta.flc", "black_word_delta.flc",
                           "two_frames.fli", "unknown_chunk.flc", "fill128.flc"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string path = flicFixture(name);
        REQUIRE_FIXTURE(path);
        // The .ppm beside each fixture holds the expected picture, so the codec is not measured
        // against itself.
        const std::string pil = readFile(path + ".ppm");
        ASSERT_FALSE(pil.empty()) << "PIL did not read it";
        EXPECT_EQ(codec.identifyFile(pathSpecifier(path), nullptr), FlicFormatCodec::kRecognised);
        ReadBack back = readThrough(codec, path);
        ASSERT_TRUE(back.frame);
        EXPECT_EQ(difference(back.picture, parsePnm(pil)), "");
    }
}

TEST_F(FlicFiles, SixBitPaletteComponentsAreScaledByFour)
{
    REQUIRE_FIXTURE(flicFixture("brun_pal6.fli"));
    ReadBack back = readThrough(codec, flicFixture("brun_pal6.fli"));
    ASSERT_TRUE(back.frame);
    EXPECT_EQ(back.frame->getPaletteCount(), 256);
    // Three bytes an entry, red first: palette[1] is the green of entry 0 and palette[3 * 20 + 2]
    // the blue of entry 20, where 31 * 4 gives 124.
    uint8_t palette[3 * 256];
    back.frame->getPalette(256, palette);
    // Entry 0 is (0, 63, 0); entry 20, after the skip, (63, 0, 31).
    EXPECT_EQ(palette[1], 252);
    EXPECT_EQ(palette[3 * 20], 252);
    EXPECT_EQ(palette[3 * 20 + 2], 124);
    EXPECT_EQ(palette[3 * 16], 0); // skipped entries stay 0
}

TEST_F(FlicFiles, IdentifiesByMagicNumber)
{
    // 0x11AF is 0xAF11 with its bytes swapped, which a reader using the wrong byte order would
    // accept.
    const std::pair<uint16_t, int32_t> cases[] = {{0xAF11, FlicFormatCodec::kRecognised},
                                                  {0xAF12, FlicFormatCodec::kRecognised},
                                                  {0xAF13, FlicFormatCodec::kNotRecognised},
                                                  {0x11AF, FlicFormatCodec::kNotRecognised}};
    for (const auto& entry : cases)
        EXPECT_EQ(codec.identifyFile(pathSpecifier(put(flicFile(2, 2, 1, "", entry.first))), nullptr), entry.second);
    // Five bytes end in the middle of the magic number. The length is passed because the text
    // starts with zero bytes.
    EXPECT_EQ(codec.identifyFile(pathSpecifier(put(std::string("\0\0\0\0\x12", 5))), nullptr),
              FlicFormatCodec::kNotRecognised);
    EXPECT_EQ(codec.getAccessFlags(), 1);
    EXPECT_EQ(codec.getFileExtensionCount(), 2);
    EXPECT_EQ(codec.createWriteFile(), nullptr);
}

TEST_F(FlicFiles, HeaderWithoutFramesIsInvalid)
{
    // The file object is still returned for a header that cannot be used; isValid carries the
    // refusal. The second case, 60 bytes, ends inside the 128 byte header.
    ReadBack back = readThrough(codec, put(flicFile(4, 4, 0, "")));
    ASSERT_TRUE(back.file);
    EXPECT_FALSE(back.file->isValid());
    back = readThrough(codec, put(std::string(60, '\0')));
    EXPECT_FALSE(back.file->isValid());
}

TEST_F(FlicFiles, NextChunkStartsWhereTheSizeSays)
{
    // A literal chunk of 3 bytes padded to 4, then a black chunk: read
    // after its data instead of by its size, the pad byte would be taken
    // for the next header.
    std::string literal = chunk(16, std::string("\x01\x02\x03\x00", 4));
    // The first chunk stores size 10, which leads past the pad byte to the second header. Both
    // chunks fill the whole row of 3 pixels, so the later one decides the result.
    const std::string file = flicFile(3, 1, 1, frameChunk(2, literal + chunk(16, "\x07\x08\x09")));
    EXPECT_EQ(rows(file), std::vector<std::string>{"\x07\x08\x09"});
}

TEST_F(FlicFiles, DamagedChunksStayWithinThePicture)
{
    // Pixel data is made of 6 and the picture has 4 x 3 = 12 pixels. The last case starts 5
    // palette entries at 255, so 255 to 259 are named and just the first of them exists.
    const std::string cases[] = {
        // byte run of count 0 packets only: must not hang
        chunk(15, std::string(200, '\0')),
        // byte run of a literal longer than the row
        chunk(15, std::string("\x01\x80", 2) + std::string(128, '\x06')),
        // byte delta from row 60000, and one reaching past the row
        chunk(12, std::string("\x60\xea\x01\x00\x01\x00\x7f", 7) + std::string(127, '\x06')),
        chunk(12, std::string("\x00\x00\x01\x00\x01\xfe\x80\x06", 8)),
        // word delta skipping rows backwards past the start, then a copy
        chunk(7, std::string("\x01\x00\x00\xc0\x01\x00\x00\x7f", 8) + std::string(254, '\x06')),
        // literal longer than the picture, then a size smaller than a header
        chunk(16, std::string(100, '\x06')) + std::string("\x02\0\0\0\x10\0", 6),
        // a palette reaching past entry 255
        chunk(4, std::string("\x02\x00\xff\x05", 4) + std::string(15, '\x09') + std::string("\xff\x00", 2)),
    };
    for (const std::string& data : cases) {
        const std::vector<std::string> got = rows(flicFile(4, 3, 1, frameChunk(1, data)));
        ASSERT_EQ(got.size(), 3u);
        for (const std::string& row : got) {
            EXPECT_EQ(row.size(), 4u);
            // A pixel is either untouched, 0, or written from the data, 6. Another value would
            // have come from outside both.
            EXPECT_EQ(row.find_first_not_of(std::string("\0\x06", 2)), std::string::npos);
        }
    }
}

TEST_F(FlicFiles, PictureTooLargeGivesNoFrame)
{
    // 65535 x 65535 is 4294836225 pixels, more than a signed 32 bit number holds. The header
    // itself is accepted, and the refusal comes when the frame is opened.
    ReadBack back = readThrough(codec, put(flicFile(65535, 65535, 1, "")));
    ASSERT_TRUE(back.file);
    EXPECT_FALSE(back.frame);
}

TEST_F(FlicFiles, RowsOutliveTheirFrame)
{
    REQUIRE_FIXTURE(flicFixture("brun_pal8.flc"));
    ReadBack back = readThrough(codec, flicFixture("brun_pal8.flc"));
    ASSERT_TRUE(back.frame);
    std::unique_ptr<Pixlore::RowIteratorInterface> iterator(back.frame->getRowIterator());
    // The iterator must keep what it reads from alive by itself, since the frame is destroyed
    // before the first row is fetched.
    back.frame.reset();
    EXPECT_EQ(CodecTest::drain(*iterator).size(), 7u);
}

} // namespace
