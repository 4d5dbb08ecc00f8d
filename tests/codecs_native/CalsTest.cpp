/*
 * Tests the CALS codec by writing pictures, checking the written bytes at fixed offsets and
 * reading the files back. The helpers build a header of 128-byte records and group 4 code to
 * follow it, so a test can replace one record and keep the rest valid. The fixture holds the codec
 * and a scratch folder, and its methods store bytes as numbered files and join a frame's rows for
 * comparison. Checks against outside tools run only where the tool or its fixture file is present;
 * the rest need nothing but the codec.
 */
#include "NativeCodecTestSupport.h"

#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/cals/CalsFormatCodec.h"
#include "pixlore/codecs/cals/CalsProperties.h"
#include "pixlore/codecs/ccitt/CCITTEncoder.h"

#include <cstring>

namespace {

using namespace NativeTest;
using Pixlore::CalsFormatCodec;
using PixloreTest::ScratchFolder;

// The folder is a function-local static, set up on the first call and shared by later ones.
// Callers treat an empty readFile result as a fixture that was not made.
std::string calsFixture(const std::string& name)
{
    static FixtureFolder folder("ccitt_fixtures.py");
    return folder.file(name);
}

// A record of 128 bytes: the text and blanks.
std::string record(const std::string& text)
{
    // The text may have at most 128 characters: the subtraction is unsigned, so a longer text
    // would ask for a huge run of blanks. "rtype: 1" has 8 characters and gets 120 blanks.
    return text + std::string(128 - text.size(), ' ');
}

// Eleven records fill 1408 bytes and five blank ones bring the header to 2048, where the picture
// code starts. The order of the records fixes the offsets that the tests patch and compare: rtype
// is the seventh, at 6 * 128 = 768, followed by rorient at 896, rpelcnt at 1024, rdensty at 1152
// and notes at 1280.
std::string headerOf(int32_t width, int32_t height, const std::string& orientation = "000,270",
                     const std::string& rtype = "1")
{
    std::string header = record("srcdocid: NONE") + record("dstdocid: NONE") + record("txtfilid: NONE") +
                         record("figid: NONE") + record("srcgph: NONE") + record("doccls: NONE") +
                         record("rtype: " + rtype) + record("rorient: " + orientation) +
                         record("rpelcnt: " + std::to_string(width) + "," + std::to_string(height)) +
                         record("rdensty: 0300") + record("notes: NONE");
    return header + std::string(5 * 128, ' ');
}

// A picture of width x height in group 4 code from the coder.
std::string groupFour(int32_t width, int32_t height, const std::string& rows)
{
    std::unique_ptr<Pixlore::CCITTEncoder> encoder(Pixlore::createCCITTEncoder());
    // Coding 2 is group 4, the 1 selects high bit first and the 0 sets no options. The width must
    // be known before encodeImage, which gets a byte count and no height: 2 bytes at width 8 are
    // two rows.
    encoder->setup(2, 1, 0, width);
    // Group 4 code of a busy picture can be longer than the picture itself, hence room for twice
    // the input plus 64 bytes. The resize below cuts the buffer to what was produced.
    std::string code(rows.size() * 2 + 64, '\0');
    int32_t produced = 0;
    encoder->encodeImage(reinterpret_cast<const uint8_t*>(rows.data()), int32_t(rows.size()),
                         reinterpret_cast<uint8_t*>(&code[0]), int32_t(code.size()), produced);
    code.resize(size_t(produced));
    (void)height;
    return code;
}

// Bytes in memory as a caller's stream.
class MemoryStream : public Pixlore::DataStreamInterface {
public:
    // Holds its own copy of the bytes, so one stream's output can be handed to another as input.
    // With no argument it starts empty, as a target for writing.
    explicit MemoryStream(std::string bytes = std::string()) : bytes(std::move(bytes)) {}
    void read(int32_t count, void* buffer, int32_t& delivered) override
    {
        // A negative count is taken as 0 and a request past the end is cut to what remains, so
        // reading never moves position beyond the bytes and the subtraction cannot wrap. With 10
        // bytes, position 8 and a count of 4, delivered is 2; at the end it is 0.
        delivered = int32_t(std::min(size_t(std::max(count, 0)), bytes.size() - position));
        std::memcpy(buffer, bytes.data() + position, size_t(delivered));
        position += size_t(delivered);
    }
    bool write(int32_t count, const void* data) override
    {
        // Writing appends at the end and leaves position alone, so rewind matters to reading only.
        bytes.append(static_cast<const char*>(data), size_t(count));
        return true;
    }
    bool open(int32_t) override { return true; }
    bool rewind() override
    {
        position = 0;
        return true;
    }
    // Closing is only counted: the bytes stay available afterwards, and a test can check how often
    // the codec closed the stream.
    void close() override { ++closes; }

    std::string bytes;
    size_t position = 0;
    int closes = 0;
};

class Cals : public ::testing::Test {
protected:
    std::string put(const std::string& bytes)
    {
        // The counter gives every call its own name, file1.cal, file2.cal and so on, so the cases
        // of one test never share a file.
        const std::string path = folder.file("file" + std::to_string(++_count) + ".cal");
        writeFile(path, bytes);
        return path;
    }
    // Every row of the frame, packed.
    static std::string rowsOf(Pixlore::ReadImageFileFrameInterface& frame)
    {
        // The caller owns the iterator. The rows are joined without separators, so with n bytes to
        // a row, row y starts at y * n.
        std::unique_ptr<Pixlore::RowIteratorInterface> rows(frame.getRowIterator());
        std::string all;
        for (const std::string& row : CodecTest::drain(*rows))
            all += row;
        return all;
    }

    CalsFormatCodec codec;
    ScratchFolder folder;

private:
    int _count = 0;
};

TEST_F(Cals, ToolFilesRead)
{
    const std::string pbm = readFile(calsFixture("page.pbm"));
    // Without the reference page there is nothing to compare with, so the whole test is skipped. A
    // single missing tool file below only drops its own case.
    if (pbm.empty())
        GTEST_SKIP() << "the page fixture was not made";
    const Picture page = parsePnm(pbm);
    for (const char* name : {"page_im.cal", "page_gdal.cal"}) {
        SCOPED_TRACE(name);
        const std::string path = calsFixture(name);
        if (readFile(path).empty())
            continue;
        EXPECT_EQ(codec.identifyFile(pathSpecifier(path), nullptr), 0);
        ReadBack back = readThrough(codec, path);
        ASSERT_TRUE(back.frame);
        EXPECT_EQ(back.frame->getOrientation(), 0);
        EXPECT_EQ(difference(back.picture, page), "");
    }
}

TEST_F(Cals, Identification)
{
    const std::string header = headerOf(8, 1);
    // The result is 0 for a match, 1 for an rtype of 2, and 2 for a header that is cut short or
    // has neither of its first two records. One foreign record in first place is still accepted.
    // The 700-byte case ends inside the sixth record, before rtype at 768.
    struct Case {
        std::string bytes;
        int32_t result;
    } cases[] = {
        {header, 0},
        {record("something else") + header.substr(128), 0},
        {record("x") + record("y") + header.substr(256), 2},
        {headerOf(8, 1, "000,270", "2"), 1},
        {header.substr(0, 100), 2},
        {header.substr(0, 700), 2},
    };
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(codec.identifyFile(pathSpecifier(put(cases[index].bytes)), nullptr), cases[index].result);
    }
}

TEST_F(Cals, HeaderWrittenForSixHundredFortyByFourHundredEighty)
{
    const std::string path = folder.file("640.cal");
    std::vector<std::string> rows(480, std::string(80, '\0'));
    // One short black run, pixels 40 to 43 of row 10, keeps the picture from being blank, so a
    // shifted row or column shows up in the comparison.
    rows[10][5] = char(0xF0);
    ASSERT_EQ(writeThrough(codec, path, Pixlore::kBitonalKind, 1, 1, 640, 80, rows), 1);
    const std::string bytes = readFile(path);
    ASSERT_GT(bytes.size(), 2048u);
    EXPECT_EQ(bytes.substr(0, 128), record("srcdocid: NONE"));
    EXPECT_EQ(bytes.substr(768, 128), record("rtype: 1"));
    // The writer puts a blank after the comma and pads the sizes to six digits, while headerOf
    // uses neither; the reader has to take both forms.
    EXPECT_EQ(bytes.substr(896, 128), record("rorient: 000, 270"));
    EXPECT_EQ(bytes.substr(1024, 128), record("rpelcnt: 000640, 000480"));
    EXPECT_EQ(bytes.substr(1152, 128), record("rdensty: 0300"));
    EXPECT_EQ(bytes.substr(1280, 128), record("notes: NONE"));
    EXPECT_EQ(bytes.substr(1408, 640), std::string(640, ' '));
    // The group 4 code ends with the end-of-block.
    std::string bits;
    // Five bytes are 40 bits, enough for the 24-bit end-of-block and up to 7 filling bits.
    // Unpacked from the high bit down and stripped of trailing zeros, the text must end with two
    // end-of-line codes of 12 bits each.
    for (char byte : bytes.substr(bytes.size() - 5))
        for (int bit = 7; bit >= 0; --bit)
            bits += (uint8_t(byte) >> bit) & 1 ? '1' : '0';
    bits.erase(bits.find_last_of('1') + 1);
    EXPECT_EQ(bits.substr(bits.size() - 24), "000000000001000000000001");
    // Fewer than eight zero bits complete the last byte.
    EXPECT_GT(bits.size(), 32u);
    ReadBack back = readThrough(codec, path);
    ASSERT_TRUE(back.frame);
    std::string all;
    for (const std::string& row : rows)
        all += row;
    EXPECT_EQ(rowsOf(*back.frame), all);
    if (haveTool("identify")) {
        EXPECT_EQ(run("identify -format '%m %w %h' " + quoted(path) + " 2>/dev/null"), "CALS 640 480");
    }
    if (haveTool("gdalinfo")) {
        const std::string info = run("gdalinfo " + quoted(path) + " 2>/dev/null");
        EXPECT_NE(info.find("Driver: CALS"), std::string::npos) << info;
        EXPECT_NE(info.find("Size is 640, 480"), std::string::npos) << info;
    }
    if (haveTool("convert")) {
        Picture theirs = parsePnm(run("convert " + quoted(path) + " pbm:- 2>/dev/null"));
        EXPECT_EQ(difference(theirs, back.picture), "");
    }
}

TEST_F(Cals, HeaderProperties)
{
    std::unique_ptr<Pixlore::WriteImageFileInterface> file(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(folder.file("props.cal"))));
    std::unique_ptr<Pixlore::WriteImageFileFrameInterface> frame(file->createFrame());
    frame->setColorModelKind(Pixlore::kBitonalKind);
    // The height comes first here, whereas MemoryRows takes the width first: this is one row of 8
    // pixels, which the single byte 0x81 fills.
    frame->setSize(1, 8);
    frame->setBitsPerPixel(1);
    frame->setBitsUsedPerPixel(1);
    Pixlore::CalsStringProperty figure(Pixlore::CalsHeader::kFigure, "old");
    figure.setValue(PixloreTest::narrowText("FIG-7"));
    EXPECT_TRUE(frame->setProperty(&figure));
    // A value too long for its record stays in it.
    Pixlore::CalsStringProperty notes(Pixlore::CalsHeader::kNotes, "");
    notes.setValue(PixloreTest::narrowText(std::string(300, 'n')));
    EXPECT_TRUE(frame->setProperty(&notes));
    // Clearing and then setting both properties again shows that a cleared frame still takes new
    // values, which are the ones expected in the file.
    frame->clearProperties();
    frame->setProperty(&figure);
    frame->setProperty(&notes);
    CodecTest::MemoryRows rows(8, 1, {std::string("\x81", 1)});
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 1);
    const std::string bytes = readFile(folder.file("props.cal"));
    EXPECT_EQ(bytes.substr(384, 128), record("figid: FIG-7"));
    EXPECT_EQ(bytes.substr(256, 128), record("txtfilid: NONE"));
    // No density was set on this frame, and the record then holds 0200.
    EXPECT_EQ(bytes.substr(1152, 128), record("rdensty: 0200"));
    // The 7 characters of "notes: " leave room for 121 of the 300 letters. The blank record
    // checked next proves that the rest did not spill over.
    EXPECT_EQ(bytes.substr(1280, 128), ("notes: " + std::string(300, 'n')).substr(0, 128));
    EXPECT_EQ(bytes.substr(1408, 128), std::string(128, ' '));
    ReadBack back = readThrough(codec, folder.file("props.cal"));
    ASSERT_TRUE(back.frame);
    std::unique_ptr<Pixlore::FormatCodecPropertyInterface> read(
        back.frame->getProperty(Pixlore::calsKeyName("figid:")));
    auto* text = dynamic_cast<Pixlore::CalsStringProperty*>(read.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "FIG-7");
    std::unique_ptr<Pixlore::FormatCodecPropertySetIterator> all(back.frame->getProperties());
    EXPECT_EQ(all->getCount(), 8);
    // The record type is in the header but is not offered as a property. Keys include the colon,
    // so "rpelcnt" without it is not supported below.
    EXPECT_EQ(back.frame->getProperty(Pixlore::calsKeyName("rtype:")), nullptr);
    const Pixlore::StringBuffer key = Pixlore::calsKeyName("rpelcnt:"), notKey = Pixlore::calsKeyName("rpelcnt");
    EXPECT_TRUE(codec.supportsProperty(0, &key));
    EXPECT_FALSE(codec.supportsProperty(0, &notKey));
}

TEST_F(Cals, OrientationsAndDamagedFiles)
{
    const std::string row = std::string("\xFF", 1);
    // Two black rows of 8 pixels. The first takes 17 bits in group 4: 3 for horizontal mode, 8 for
    // a white run of 0 and 6 for a black run of 8. The single byte kept for the cut file further
    // down therefore ends inside the first row.
    const std::string code = groupFour(8, 2, row + row);
    struct Case {
        // The pair of angles in the record maps to the frame's orientation number. Text without a
        // comma, such as "123", falls back to 0, the same as "000,270".
        std::string orientation;
        int32_t expected;
    } cases[] = {{"090,090", 4}, {"000,270", 0}, {"000,090", 2}, {"180,270", 3}, {"270,090", 7}, {"123", 0}};
    for (const Case& c : cases) {
        ReadBack back = readThrough(codec, put(headerOf(8, 2, c.orientation) + code));
        ASSERT_TRUE(back.frame);
        EXPECT_EQ(back.frame->getOrientation(), c.expected) << c.orientation;
    }
    // Code cut short: the rows decoded, then white; nothing raised.
    testing::internal::CaptureStderr();
    ReadBack cut = readThrough(codec, put(headerOf(8, 3) + code.substr(0, 1)));
    ASSERT_TRUE(cut.frame);
    const std::string rows = rowsOf(*cut.frame);
    testing::internal::GetCapturedStderr();
    // Rows are one byte each, so this is the third row, for which the cut code holds nothing.
    EXPECT_EQ(rows.substr(2), std::string(1, '\0'));
    // Sizes no row can have give no frame.
    for (const char* sizes : {"0,5", "5,0", ",", "999999999999,1"}) {
        std::string header = headerOf(1, 1);
        header.replace(1024, 128, record(std::string("rpelcnt: ") + sizes));
        ReadBack bad = readThrough(codec, put(header));
        ASSERT_TRUE(bad.file);
        EXPECT_EQ(bad.frame, nullptr) << sizes;
    }
    // A record without ":" yields nothing and reads nothing beyond it.
    std::string colonless = headerOf(8, 2);
    // Replaces the whole rdensty record with digits. A reader that went looking for a number
    // without finding the colon first would report a density other than 0.
    colonless.replace(1152, 128, std::string(128, '9'));
    ReadBack noColon = readThrough(codec, put(colonless + code));
    ASSERT_TRUE(noColon.frame);
    std::unique_ptr<Pixlore::FormatCodecPropertyInterface> density(noColon.frame->getProperty(3));
    EXPECT_EQ(dynamic_cast<Pixlore::CalsDensityProperty&>(*density).density(), 0);
}

TEST_F(Cals, RefusedWrites)
{
    std::unique_ptr<Pixlore::WriteImageFileInterface> file(codec.createWriteFile());
    ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(folder.file("two.cal"))));
    std::unique_ptr<Pixlore::WriteImageFileFrameInterface> frame(file->createFrame());
    frame->setColorModelKind(Pixlore::kBitonalKind);
    frame->setSize(1, 8);
    frame->setBitsPerPixel(1);
    frame->setBitsUsedPerPixel(1);
    // The frame is 8 by 1 and these rows are 9 by 2. The mismatch has to be found before the
    // iterator is started, hence starts stays 0, and the same frame can still be written
    // afterwards.
    CodecTest::MemoryRows wrongSize(9, 2, {std::string(2, '\0')});
    EXPECT_EQ(raised([&] { file->writeFrame(frame.get(), &wrongSize); }).second, 3);
    EXPECT_EQ(wrongSize.starts, 0);
    CodecTest::MemoryRows rows(8, 1, {std::string(1, '\0')});
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 1);
    // The file already holds its one frame, so a second write raises even though size and rows
    // fit.
    EXPECT_EQ(raised([&] { file->writeFrame(frame.get(), &rows); }),
              std::make_pair(std::string("Cals does not support multiple frames"), 5));
    EXPECT_EQ(raised([&] { frame->setColorModelKind(Pixlore::kGrayKind); }),
              std::make_pair(std::string("Invalid Color Model"), 6));
    EXPECT_EQ(raised([&] { frame->setBitsPerPixel(8); }).second, 7);

    // A full disk: the write raises and leaves no file.
    std::vector<std::string> noisy;
    // Irregular rows keep group 4 from shrinking the 100000 bytes below the limit of 4000, of
    // which the header alone takes 2048. The write must therefore fail partway through.
    for (int y = 0; y < 400; ++y) {
        std::string row(250, '\0');
        for (int x = 0; x < 250; ++x)
            row[x] = char((x * 37 + y * 11) ^ (y * x));
        noisy.push_back(row);
    }
    const std::string full = folder.file("full.cal");
    {
        // The limit lasts until the end of this block, so the check for the file runs without it.
        PixloreTest::FileSizeLimit limit(4000);
        EXPECT_EQ(writeThrough(codec, full, Pixlore::kBitonalKind, 1, 1, 2000, 250, noisy), -1);
    }
    EXPECT_FALSE(CodecTest::exists(full));
}

TEST_F(Cals, Streams)
{
    // Declared before the file object so that it is destroyed after it; the codec is given only
    // its address.
    MemoryStream target;
    std::unique_ptr<Pixlore::WriteImageFileInterface> file(codec.createWriteStream(&target));
    // A writer made for a stream has its target already and refuses a file name.
    EXPECT_FALSE(file->setFileSpecifier(pathSpecifier(folder.file("not.cal"))));
    std::unique_ptr<Pixlore::WriteImageFileFrameInterface> frame(file->createFrame());
    frame->setColorModelKind(Pixlore::kBitonalKind);
    frame->setSize(2, 16);
    frame->setBitsPerPixel(1);
    frame->setBitsUsedPerPixel(1);
    CodecTest::MemoryRows rows(16, 2, {std::string("\x0F\xF0", 2), std::string("\xAA\x55", 2)});
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 1);
    // Writing the frame completes the output and closes the caller's stream once, without a
    // separate call from here.
    EXPECT_EQ(target.closes, 1);
    MemoryStream source(target.bytes);
    std::unique_ptr<Pixlore::ReadImageFileInterface> read(codec.openReadStream(&source));
    std::unique_ptr<Pixlore::ReadImageFileFrameInterface> readFrame(read->openFrame(0));
    ASSERT_TRUE(readFrame);
    EXPECT_EQ(rowsOf(*readFrame), std::string("\x0F\xF0\xAA\x55", 4));
    EXPECT_TRUE(codec.supportsFeature(6));
}

} // namespace
