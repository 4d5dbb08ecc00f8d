/*
 * Reads IG4 files through the codec: a page with strips made by libtiff, the properties found in
 * its trailer, and files whose directories hold impossible numbers. The files built here consist
 * of leading bytes, optional blocks and a trailer from rasterTrailer, whose entries say where the
 * blocks lie. Identification depends on that trailer, while picture size and strip positions come
 * from the blocks before it. Bad strip data must still give a frame with all its rows, and only a
 * picture without rows or columns gives none.
 */
#include "NativeCodecTestSupport.h"
#include "RasterTrailerFixture.h"

#include "pixlore/codecs/ig4/Ig4FormatCodec.h"
#include "pixlore/codecs/ig4/Ig4Properties.h"
#include "pixlore/codecs/ig4/Ig4ReadFile.h"

#include <cmath>
#include <cstring>

namespace {

using namespace NativeTest;
using Pixlore::Ig4FormatCodec;
using PixloreTest::ScratchFolder;

std::string ig4Fixture(const std::string& name)
{
    // Set up once, at the first call, and then shared by the tests that use the page.
    static FixtureFolder folder("ccitt_fixtures.py");
    return folder.file(name);
}

class Ig4 : public ::testing::Test {
protected:
    std::string put(const std::string& bytes)
    {
        // Numbered so that the many files of one test do not overwrite each other.
        const std::string path = folder.file("file" + std::to_string(++_count) + ".ig4");
        writeFile(path, bytes);
        return path;
    }

    Ig4FormatCodec codec;
    ScratchFolder folder;

private:
    int _count = 0;
};

// libtiff's group 4 strips, least significant bit first, read back as the page.
TEST_F(Ig4, StripsFromLibtiffDecodeToThePage)
{
    const std::string path = ig4Fixture("page.ig4");
    if (readFile(path).empty())
        GTEST_SKIP() << "the IG4 fixture was not made";
    EXPECT_EQ(codec.identifyFile(pathSpecifier(path), nullptr), 0);
    ReadBack back = readThrough(codec, path);
    ASSERT_TRUE(back.frame);
    // The cast to a reference throws when the frame is of another class, which fails the test
    // instead of going on with a null pointer.
    auto& frame = dynamic_cast<Pixlore::Ig4ReadFileFrame&>(*back.frame);
    // 4 strips of 40 rows cover up to 160 rows, so the comparison below also crosses the borders
    // between strips.
    EXPECT_EQ(frame.strips().count(), 4);
    EXPECT_EQ(frame.strips().rowsPerStrip, 40);
    testing::internal::CaptureStderr();
    EXPECT_EQ(difference(back.picture, parsePnm(readFile(ig4Fixture("page.pbm")))), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Any index opens the one frame.
    std::unique_ptr<Pixlore::ReadImageFileFrameInterface> third(back.file->openFrame(3));
    EXPECT_TRUE(third);
    EXPECT_EQ(back.file->getFrameCount(), 1);
}

TEST_F(Ig4, TrailerProperties)
{
    const std::string path = ig4Fixture("page.ig4");
    if (readFile(path).empty())
        GTEST_SKIP() << "the IG4 fixture was not made";
    ReadBack back = readThrough(codec, path);
    ASSERT_TRUE(back.frame);
    std::unique_ptr<Pixlore::FormatCodecPropertySetIterator> all(back.frame->getProperties());
    ASSERT_EQ(all->getCount(), 4);
    // These pointers are borrowed from the set and not deleted here, so all has to live as long as
    // members is used. The order in the set is fixed and the indexes below rely on it.
    std::vector<Pixlore::FormatCodecPropertyInterface*> members;
    for (all->start(); !all->isDone(); all->next())
        members.push_back(all->getCurrent());
    auto* correlation = dynamic_cast<Pixlore::Ig4Correlation*>(members[0]);
    ASSERT_TRUE(correlation);
    Pixlore::Point3d origin;
    correlation->getOrigin(origin);
    EXPECT_EQ(origin.x, 100);
    EXPECT_EQ(origin.y, 200);
    Pixlore::Vector2d pixel;
    correlation->getPixelSize(pixel);
    // The size of a pixel is the inverse of the resolution of 300 checked further down.
    EXPECT_DOUBLE_EQ(pixel.x, 1.0 / 300);
    // Starts at 1 so that the 0 expected below proves that the call wrote it.
    double rotation = 1;
    correlation->getRotation(rotation);
    // The header's rotation fields are ignored.
    EXPECT_EQ(rotation, 0);
    auto* density = dynamic_cast<Pixlore::Ig4Density*>(members[1]);
    ASSERT_TRUE(density);
    double x, y;
    density->getResolution(x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(density->getDensityKind(), 2);
    auto* foreground = dynamic_cast<Pixlore::Ig4ForegroundColor*>(members[2]);
    ASSERT_TRUE(foreground);
    Pixlore::PixelValue colour;
    foreground->getColor(colour);
    EXPECT_EQ(colour.lowWord, 1u);
    EXPECT_EQ(colour.pixelType, 5);
    auto* edits = dynamic_cast<Pixlore::Ig4RasterEdits*>(members[3]);
    ASSERT_TRUE(edits);
    EXPECT_EQ(edits->getKind(), 2);
    ASSERT_EQ(edits->getCount(), 2);
    auto* rectangle = dynamic_cast<Pixlore::Ig4RectangleEdit*>(edits->getProperty(0));
    ASSERT_TRUE(rectangle);
    EXPECT_EQ(rectangle->mode(), 1);
    // The four corners have different values, so a mix-up in their order cannot go unnoticed.
    EXPECT_EQ(rectangle->c1, 1);
    EXPECT_EQ(rectangle->c2, 4);
    EXPECT_EQ(rectangle->c3, 3);
    EXPECT_EQ(rectangle->c4, 2);
    auto* circle = dynamic_cast<Pixlore::Ig4CircleEdit*>(edits->getProperty(1));
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->mode(), 0);
    EXPECT_EQ(circle->radius, 7);
    // The argument is a property number and not a position: 3 gives the density, which stands at
    // index 1 of the set, where index 3 holds the edits. The object returned here belongs to the
    // caller, unlike the members of the set.
    std::unique_ptr<Pixlore::FormatCodecPropertyInterface> byId(back.frame->getProperty(3));
    EXPECT_TRUE(dynamic_cast<Pixlore::Ig4Density*>(byId.get()));
}

TEST_F(Ig4, Identification)
{
    const std::string body(100, '\0');
    struct Case {
        std::string bytes;
        // 0 means recognised and 2 not recognised.
        int32_t result;
    } cases[] = {
        {body + rasterTrailer(5, {{1, 0, 0, 4}}), 0},
        {std::string(1, '\0') + rasterTrailer(5, {{1, 0, 0, 4}}), 0},
        {rasterTrailer(5, {{1, 0, 0, 4}}), 2},
        {body + rasterTrailer(2, {{1, 0, 0, 4}}), 2},
        {body + std::string(344, '\0'), 2},
    };
    // The second and third case mark the limit: a trailer with one byte before it is accepted, a
    // trailer alone is not. The fourth differs from the first only in the number 2 in place of 5.
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(codec.identifyFile(pathSpecifier(put(cases[index].bytes)), nullptr), cases[index].result);
    }
    // A specifier that names no file is answered like a foreign file.
    EXPECT_EQ(codec.identifyFile(Pixlore::FileSpecifier(), nullptr), 2);
}

// Hostile directories: no strip is read from outside the file, no division
// by a strip height of 0, no directory beyond the trailer, no edits beyond
// their block. The rows that cannot be located are white.
TEST_F(Ig4, HostileDirectories)
{
    // 8 rows of 16 columns.
    const std::string head = std::string("\x00\x08\x00\x10", 4);
    // The numbers go in low byte first, unlike the head above, which has the high byte first.
    // Negative values keep their 16 bit pattern: -3 is stored as FD FF.
    auto stripDirectory = [](int16_t count, int16_t rowsPerStrip, int32_t firstOffset) {
        std::string bytes(1032, '\0');
        putLittle(bytes, 0, uint32_t(uint16_t(count)), 2);
        putLittle(bytes, 2, uint32_t(uint16_t(rowsPerStrip)), 2);
        putLittle(bytes, 8, uint32_t(firstOffset), 4);
        return bytes;
    };
    // Each case spoils one value: a strip count of 0 or 300, a strip height of 0 or -3, an offset
    // far behind the end or before the start, and an entry count of 32000 or -7 for a trailer that
    // lists two.
    struct Case {
        int16_t count;
        int16_t rowsPerStrip;
        int32_t offset;
        int16_t entries;
    } cases[] = {{0, 4, 4, 2}, {300, 4, 4, 2}, {1, 0, 4, 2}, {1, -3, 4, 2}, {1, 8, 1 << 30, 2}, {1, 8, -50, 2},
                 {1, 8, 4, 32000}, {1, 8, 4, -7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count * 1000 + c.rowsPerStrip);
        // The head takes 4 bytes, so the directory of 1032 bytes starts at offset 4, just as the
        // second entry says. The first entry claims 1 << 30 bytes, far more than the file has.
        const std::string file = head + stripDirectory(c.count, c.rowsPerStrip, c.offset) +
                                 rasterTrailer(5, {{1, 0, 0, 1 << 30}, {3, 0, 4, 1032}}, c.entries);
        ReadBack back = readThrough(codec, put(file));
        ASSERT_TRUE(back.frame);
        // Decoding such strips may print complaints. They are caught to keep the test output
        // readable and then dropped, as they are no failure here.
        testing::internal::CaptureStderr();
        std::unique_ptr<Pixlore::RowIteratorInterface> rows(back.frame->getRowIterator());
        const std::vector<std::string> all = CodecTest::drain(*rows);
        testing::internal::GetCapturedStderr();
        // The number of rows follows from the head alone, whatever the strips are like.
        EXPECT_EQ(all.size(), 8u);
        // Nothing is compared: building the set from these entries just has to come to an end
        // without a crash.
        std::unique_ptr<Pixlore::FormatCodecPropertySetIterator> properties(back.frame->getProperties());
    }
    // An edit block whose records need more bytes than it has gives no property.
    const std::string edits(168, '\0');
    const std::string file = head + edits + rasterTrailer(5, {{5, 2, 4, 168}});
    ReadBack back = readThrough(codec, put(file));
    ASSERT_TRUE(back.frame);
    std::unique_ptr<Pixlore::FormatCodecPropertySetIterator> properties(back.frame->getProperties());
    EXPECT_EQ(properties->getCount(), 0);
    // No rows or no columns: no frame.
    ReadBack empty = readThrough(codec, put(std::string("\x00\x00\x00\x10", 4) + rasterTrailer(5, {{1, 0, 0, 4}})));
    ASSERT_TRUE(empty.file);
    EXPECT_EQ(empty.frame, nullptr);
}

} // namespace
