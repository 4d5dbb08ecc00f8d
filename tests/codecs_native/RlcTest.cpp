/*
 * Builds small RLC files byte by byte, stores them in a scratch folder and checks how the codec
 * identifies and reads them. The run data comes first and is big-endian; the blocks appended after
 * it are little-endian, and the trailer's entries give their offsets and lengths, so the layout
 * has to be settled before the trailer is built. Files without a trailer show how runs become
 * pixels, files with one show how entries become frames and properties. References to other files
 * and damaged runs then show what the codec leaves out while still opening the file.
 */
#include "NativeCodecTestSupport.h"
#include "RasterTrailerFixture.h"

#include "pixlore/codecs/SideFileResolver.h"
#include "pixlore/codecs/rlc/RlcFormatCodec.h"
#include "pixlore/codecs/rlc/RlcProperties.h"
#include "pixlore/codecs/rlc/RlcReadFile.h"

#include <cmath>
#include <sys/stat.h>
#include <cstring>

namespace {

using namespace NativeTest;
using Pixlore::RlcFormatCodec;
using PixloreTest::ScratchFolder;

// High byte first. Only the low 16 bits survive the casts: 60000 becomes EA 60, and a value above
// 65535 would lose its upper part.
std::string big16(uint32_t value)
{
    return std::string{char(value >> 8), char(value)};
}

void putDouble(std::string& bytes, size_t at, double value)
{
    // The bits go into an integer so that putLittle can write them; memcpy does this without
    // breaking the aliasing rules.
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    putLittle(bytes, at, bits, 8);
}

// Run data: rows of (start, end) runs over columns.
std::string runData(int32_t columns, const std::vector<std::vector<std::pair<int, int>>>& rows)
{
    // One row with the run (0, 3) takes 2 + 2 + 2 + 4 = 10 bytes: row count, columns, run count
    // and one pair. Nothing is checked here, which lets the tests write overlapping or reversed
    // runs.
    std::string bytes = big16(uint32_t(rows.size())) + big16(uint32_t(columns));
    for (const auto& row : rows) {
        bytes += big16(uint32_t(row.size()));
        for (const auto& run : row)
            bytes += big16(uint32_t(run.first)) + big16(uint32_t(run.second));
    }
    return bytes;
}

// A reference block naming a path.
std::string referenceBlock(const std::string& path, int16_t quarterTurns = 0)
{
    std::string bytes(200, '\0');
    putDouble(bytes, 0, 10);
    putDouble(bytes, 8, 20);
    putDouble(bytes, 16, 1);
    putDouble(bytes, 24, 100);
    putLittle(bytes, 44, uint16_t(quarterTurns), 2);
    putLittle(bytes, 48, 0x0101, 2);
    // The path takes the block's last 144 bytes, 56 to 199. The zeros already there end a shorter
    // path; one of 144 characters fills the field and has no terminator.
    std::memcpy(&bytes[56], path.data(), std::min<size_t>(path.size(), 144));
    return bytes;
}

// Takes the place of a caller's own lookup. It declines ordinary side files, and answers requests
// for referenced files with one preset path, or declines those too while the answer is empty.
class CountingResolver : public Pixlore::SideFileResolver {
public:
    bool resolve(Pixlore::ImageFormatCodec*, const Pixlore::FileSpecifier&, const Pixlore::StringBuffer&,
                 Pixlore::FileSpecifier&) override
    {
        return false;
    }
    bool resolveReference(Pixlore::ImageFormatCodec*, const Pixlore::FileSpecifier&, const Pixlore::FileSpecifier&,
                          Pixlore::FileSpecifier& found) override
    {
        // Counted before the answer is looked at, so a declined request counts too.
        ++calls;
        if (answer.empty())
            return false;
        found = pathSpecifier(answer);
        return true;
    }
    int calls = 0;
    std::string answer;
};

// GoogleTest builds a new fixture for each test, so codec and scratch folder are not shared and
// file names may repeat between tests.
class Rlc : public ::testing::Test {
protected:
    std::string put(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder.file(name);
        writeFile(path, bytes);
        return path;
    }
    static std::vector<std::string> rowsOf(Pixlore::ReadImageFileFrameInterface& frame)
    {
        std::unique_ptr<Pixlore::RowIteratorInterface> rows(frame.getRowIterator());
        return CodecTest::drain(*rows);
    }

    RlcFormatCodec codec;
    ScratchFolder folder;
};

// Runs count from the right-hand edge: (0, 3) sets the last three pixels of 16.
TEST_F(Rlc, RunsFromTheRightHandEdge)
{
    const std::string path = put("runs.rlc", runData(16, {{{0, 3}}, {{5, 5}}, {{0, 1}, {4, 12}}}));
    EXPECT_EQ(codec.identifyFile(pathSpecifier(path), nullptr), 0);
    ReadBack back = readThrough(codec, path);
    ASSERT_TRUE(back.frame);
    // The end of a run is exclusive: (5, 5) sets nothing, while (0, 1) gives 0001 and (4, 12)
    // gives 0FF0, together 0F F1. The explicit lengths keep the zero bytes, which would otherwise
    // end the strings.
    EXPECT_EQ(rowsOf(*back.frame), (std::vector<std::string>{std::string("\x00\x07", 2), std::string("\x00\x00", 2),
                                                              std::string("\x0F\xF1", 2)}));
    std::unique_ptr<Pixlore::FormatCodecPropertySetIterator> properties(back.frame->getProperties());
    EXPECT_EQ(properties->getCount(), 0);
}

TEST_F(Rlc, Identification)
{
    // The runs (4, 6) and (5, 8) are refused because they overlap at 5, and (4, 17) because it
    // ends past 16 columns. The last two cases hold the same backward run (9, 3) and differ only
    // in the first argument of the trailer, which alone decides between 0 and 2.
    struct Case {
        std::string bytes;
        int32_t result;
    } cases[] = {
        {runData(16, {{{0, 3}}}), 0},
        {runData(16, {{}}), 2},
        {big16(0) + big16(16) + big16(0), 2},
        {big16(1) + big16(0) + big16(1) + big16(0) + big16(0), 2},
        {runData(16, {{{4, 6}, {5, 8}}}), 2},
        {runData(16, {{{4, 17}}}), 2},
        {runData(16, {{{0, 3}}}).substr(0, 4), 2},
        // A valid trailer: the runs are not examined.
        {runData(16, {{{9, 3}}}) + rasterTrailer(2, {{2, 0, 0, 0}}), 0},
        {runData(16, {{{9, 3}}}) + rasterTrailer(5, {{2, 0, 0, 0}}), 2},
    };
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(codec.identifyFile(pathSpecifier(put("id" + std::to_string(index) + ".rlc", cases[index].bytes)),
                                     nullptr),
                  cases[index].result);
    }
}

// Entries of types 2, 5 and 4: the file's own frame, then the referenced file's.
TEST_F(Rlc, FramesAndReferences)
{
    put("other.rlc", runData(8, {{{0, 8}}, {{0, 1}}}));
    const std::string runs = runData(16, {{{0, 3}}});
    std::string header(208, '\0');
    // The words at 4 and 6 repeat the 1 row and 16 columns of the run data.
    putLittle(header, 4, 1, 2);
    putLittle(header, 6, 16, 2);
    putDouble(header, 32, 0);
    const std::string edits(168, '\0');
    // The run data is 10 bytes long, so the blocks start at 10, 218 and 386. The trailer must name
    // these same offsets.
    const size_t headerAt = runs.size(), editsAt = headerAt + 208, referenceAt = editsAt + 168;
    const std::string file = runs + header + edits + referenceBlock("other.rlc", 1) +
                             rasterTrailer(2, {{2, 0, int32_t(headerAt), 208},
                                                {5, 1, int32_t(editsAt), 168},
                                                {4, 0, int32_t(referenceAt), 200}});
    std::unique_ptr<Pixlore::ReadImageFileInterface> read(codec.openReadFile(pathSpecifier(put("main.rlc", file))));
    // Three entries give two frames: the entry of type 5 adds to the own frame instead of making
    // another.
    ASSERT_EQ(read->getFrameCount(), 2);
    std::unique_ptr<Pixlore::ReadImageFileFrameInterface> own(read->openFrame(0));
    std::unique_ptr<Pixlore::ReadImageFileFrameInterface> other(read->openFrame(1));
    ASSERT_TRUE(own && other);
    EXPECT_EQ(other->getFrameNumber(), 1);
    EXPECT_EQ(rowsOf(*other), (std::vector<std::string>{std::string("\xFF", 1), std::string("\x01", 1)}));
    // The own frame carries the edits; a resolution of 0 gives pixels of one unit.
    std::unique_ptr<Pixlore::FormatCodecPropertySetIterator> ownProperties(own->getProperties());
    EXPECT_EQ(ownProperties->getCount(), 4);
    std::unique_ptr<Pixlore::FormatCodecPropertyInterface> ownCorrelation(own->getProperty(7));
    Pixlore::Vector2d pixel;
    dynamic_cast<Pixlore::FormatCodecCorrelation&>(*ownCorrelation).getPixelSize(pixel);
    EXPECT_EQ(pixel.x, 1);
    // The referenced frame: a quarter turn moves origin x by rows x pixel size x scale.
    std::unique_ptr<Pixlore::FormatCodecPropertySetIterator> otherProperties(other->getProperties());
    EXPECT_EQ(otherProperties->getCount(), 4);
    std::unique_ptr<Pixlore::FormatCodecPropertyInterface> correlation(other->getProperty(7));
    Pixlore::Point3d origin;
    double rotation = 0;
    dynamic_cast<Pixlore::FormatCodecCorrelation&>(*correlation).getOrigin(origin);
    dynamic_cast<Pixlore::FormatCodecCorrelation&>(*correlation).getRotation(rotation);
    EXPECT_DOUBLE_EQ(rotation, M_PI / 2);
    // The 10 and 20 are the first two doubles of the reference block; only x is moved by the turn.
    EXPECT_DOUBLE_EQ(origin.x, 10 + 1 * 0.01);
    EXPECT_DOUBLE_EQ(origin.y, 20);
}

// Only a relative name beside the image is followed: no absolute path, no
// "..", nothing but a regular RLC file. Otherwise the resolver is asked.
TEST_F(Rlc, ReferencedFilesStayBesideTheImage)
{
    ScratchFolder outside;
    const std::string elsewhere = outside.file("elsewhere.rlc");
    writeFile(elsewhere, runData(8, {{{0, 8}}}));
    // The folder has to exist before put can write into it.
    mkdir(folder.file("sub").c_str(), 0700);
    put("sub/inner.rlc", runData(8, {{{0, 8}}}));
    // Opening a pipe for reading normally blocks until a writer appears, so a codec that opened it
    // without checking the file type first would hang this test.
    mkfifo(folder.file("pipe.rlc").c_str(), 0600);
    const std::string runs = runData(16, {{{0, 3}}});
    // The refused paths to elsewhere.rlc lead to a valid RLC file, and "sub/../sub/inner.rlc" even
    // stays inside the folder, so a count of 1 comes from the form of the name and not from a
    // missing file.
    struct Case {
        std::string reference;
        int32_t frames;
    } cases[] = {
        {"sub/inner.rlc", 2},
        {"sub\\inner.rlc", 2},
        {elsewhere, 1},
        {"../" + outside.path().substr(outside.path().find_last_of('/') + 1) + "/elsewhere.rlc", 1},
        {"sub/../sub/inner.rlc", 1},
        {"pipe.rlc", 1},
        {"missing.rlc", 1},
        {std::string(144, 'a'), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        const std::string file = runs + referenceBlock(c.reference) +
                                 rasterTrailer(2, {{2, 0, 0, 0}, {4, 0, int32_t(runs.size()), 200}});
        const std::string path = put("refers.rlc", file);
        std::unique_ptr<Pixlore::ReadImageFileInterface> read(codec.openReadFile(pathSpecifier(path)));
        EXPECT_EQ(read->getFrameCount(), c.frames);
        std::remove(path.c_str());
    }
    // The resolver finds what the file names.
    const std::string file = runs + referenceBlock("missing.rlc") +
                             rasterTrailer(2, {{2, 0, 0, 0}, {4, 0, int32_t(runs.size()), 200}});
    // Without a resolver the same reference gave one frame; with one the second frame appears.
    CountingResolver resolver;
    resolver.answer = folder.file("sub/inner.rlc");
    std::unique_ptr<Pixlore::ReadImageFileInterface> read(
        codec.openReadFile(pathSpecifier(put("resolved.rlc", file)), &resolver));
    EXPECT_EQ(resolver.calls, 1);
    ASSERT_EQ(read->getFrameCount(), 2);
    std::unique_ptr<Pixlore::ReadImageFileFrameInterface> frame(read->openFrame(1));
    ASSERT_TRUE(frame);
    int32_t height, width;
    frame->getSize(height, width);
    // The width tells the files apart: inner.rlc has 8 columns, the referring image 16.
    EXPECT_EQ(width, 8);
}

// Hostile runs never set a pixel outside the row; a run count beyond the
// data leaves the row clear.
TEST_F(Rlc, HostileRuns)
{
    // Row 0 holds (0, 20), which passes the edge at 10 and is dropped, and (2, 4), which sets
    // columns 6 and 7 and so gives 03 00. Row 1 holds the backward run (9, 5). Row 2 announces
    // three runs, but the data ends after one.
    std::string bytes = big16(3) + big16(10) + big16(2) + big16(0) + big16(20) + big16(2) + big16(4) + big16(1) +
                        big16(9) + big16(5) + big16(3) + big16(6) + big16(60000);
    ReadBack back = readThrough(codec, put("hostile.rlc", bytes));
    ASSERT_TRUE(back.frame);
    const std::vector<std::string> rows = rowsOf(*back.frame);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], std::string("\x03\x00", 2));
    EXPECT_EQ(rows[1], std::string(2, '\0'));
    EXPECT_EQ(rows[2], std::string(2, '\0'));
    // A file of exactly 344 bytes has no trailer: one frame of its own.
    std::string exact = runData(16, {{{0, 3}}});
    exact.resize(344, '\0');
    std::unique_ptr<Pixlore::ReadImageFileInterface> read(codec.openReadFile(pathSpecifier(put("exact.rlc", exact))));
    EXPECT_EQ(read->getFrameCount(), 1);
}

} // namespace
