// Raster edit blocks of IG4 and RLC trailers, built byte by byte: every
// shape, the records that are skipped, and each block read back as its own
// set of edits with the values its record holds.
#include "NativeCodecTestSupport.h"
#include "RasterTrailerFixture.h"

#include "pixlore/codecs/ig4/Ig4FormatCodec.h"
#include "pixlore/codecs/rastertrailer/RasterEdits.h"
#include "pixlore/codecs/rlc/RlcFormatCodec.h"

#include <cstring>

namespace {

using namespace NativeTest;
using Pixlore::FormatCodecPropertyInterface;
using Pixlore::Point2d;

// One 168-byte record: shape code, mode byte, vertex count, then doubles
// from offset 8; the bytes no field covers hold 0xAA.
std::string record(uint8_t shape, uint8_t mode, int16_t vertices, const std::vector<double>& doubles)
{
    std::string bytes(168, '\xAA');
    bytes[0] = char(shape);
    bytes[1] = char(mode);
    putLittle(bytes, 2, uint16_t(vertices), 2);
    for (size_t index = 0; index < doubles.size(); ++index) {
        uint64_t bits;
        std::memcpy(&bits, &doubles[index], 8);
        putLittle(bytes, 8 + 8 * index, bits, 8);
    }
    return bytes;
}

// What an edit holds: its shape, its mode and its fields in declaration
// order (a polygon: vertex count, then x and y of each vertex).
struct Edit {
    int32_t shape;
    int32_t mode;
    std::vector<double> values;

    bool operator==(const Edit& other) const
    {
        return shape == other.shape && mode == other.mode && values == other.values;
    }
};

std::ostream& operator<<(std::ostream& out, const Edit& edit)
{
    out << "shape " << edit.shape << " mode " << edit.mode << " {";
    for (double value : edit.values)
        out << " " << value;
    return out << " }";
}

// Block A: every shape once, a polygon of ten, and the records that must be skipped.
const std::vector<double> kPolygonOfThree = {10, 11, 12, 13, 14, 15, 99, 99};
std::vector<double> polygonOfTen()
{
    std::vector<double> points;
    for (int vertex = 1; vertex <= 10; ++vertex)
        points.insert(points.end(), {double(vertex), -double(vertex)});
    return points;
}

std::string blockA()
{
    return record(0, 4, 7, {1, 2, 3, 4}) +           // rectangle
           record(0, 1, 0, {9, 9, 9, 9}) +           // mode byte 1: skipped
           record(1, 0, 3, kPolygonOfThree) +        // the first three points
           record(1, 4, 10, polygonOfTen()) +        // all ten
           record(1, 0, 0, {1, 1}) +                 // no vertex: skipped
           record(1, 0, 11, polygonOfTen()) +        // eleven: skipped
           record(1, 0, -1, {1, 1}) +                // negative: skipped
           record(5, 0, 0, {1, 2, 3}) +              // shape 5: skipped
           record(0xFF, 0, 0, {1, 2, 3}) +           // shape -1: skipped
           record(2, 0, 3, {5, 6, 7}) +              // circle
           record(3, 4, 0, {1.5, -2.5, 3.25, 4.75}) + // donut
           record(4, 0, 0, {100, 200, 30, 40, 0.5, 1.25});
}

// Expected, from the record layout: rectangle c1 = d0, c2 = d3, c3 = d2, c4 = d1.
const std::vector<Edit> kEditsOfA = {
    {0, 1, {1, 4, 3, 2}},
    {1, 0, {3, 10, 11, 12, 13, 14, 15}},
    {1, 1, {10, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7, 8, -8, 9, -9, 10, -10}},
    {2, 0, {5, 6, 7}},
    {3, 1, {1.5, -2.5, 3.25, 4.75}},
    {4, 0, {100, 200, 30, 40, 0.5, 1.25}},
};
const int32_t kRecordsOfA = 12;

std::string blockB()
{
    return record(4, 4, 0, {7, 8, 9, 10, 11, 12});
}
const std::vector<Edit> kEditsOfB = {{4, 1, {7, 8, 9, 10, 11, 12}}};

// A file of its head, blocks A and B and a trailer whose entries, after the
// ones given, name A, B and a block that runs past the end of the file.
std::string withEditBlocks(const std::string& head, int16_t kind, std::vector<std::array<int32_t, 4>> entries)
{
    const std::string a = blockA(), b = blockB();
    const int32_t atA = int32_t(head.size()), atB = atA + int32_t(a.size());
    entries.insert(entries.end(), {{5, kRecordsOfA, atA, int32_t(a.size())}, {5, 1, atB, 168}, {5, 1, atB, 1 << 20}});
    return head + a + b + rasterTrailer(kind, entries);
}

template <class Family>
Edit editOf(const FormatCodecPropertyInterface& property)
{
    using namespace Pixlore;
    const auto& base = dynamic_cast<const RasterEdit<Family>&>(property);
    Edit edit{base.shape(), base.mode(), {}};
    if (auto* rectangle = dynamic_cast<const RectangleEdit<Family>*>(&property))
        edit.values = {rectangle->c1, rectangle->c2, rectangle->c3, rectangle->c4};
    else if (auto* polygon = dynamic_cast<const PolygonEdit<Family>*>(&property)) {
        edit.values = {double(polygon->vertexCount)};
        for (int32_t vertex = 0; vertex < polygon->vertexCount; ++vertex)
            edit.values.insert(edit.values.end(), {polygon->vertices[vertex].x, polygon->vertices[vertex].y});
    } else if (auto* circle = dynamic_cast<const CircleEdit<Family>*>(&property))
        edit.values = {circle->center.x, circle->center.y, circle->radius};
    else if (auto* donut = dynamic_cast<const DonutEdit<Family>*>(&property))
        edit.values = {donut->center.x, donut->center.y, donut->radius1, donut->radius2};
    else if (auto* arc = dynamic_cast<const ArcEdit<Family>*>(&property))
        edit.values = {arc->center.x, arc->center.y, arc->radius1, arc->radius2, arc->value3, arc->value4};
    else
        edit.shape = -1;
    return edit;
}

// What tells the families apart: the kind of the set, of the rectangle (the
// other shapes follow it) and the status of an edit.
struct FamilyFacts {
    int32_t setKind;
    int32_t rectangleKind;
    int32_t editStatus;
};
const FamilyFacts kIg4{2, 3, -1};
const FamilyFacts kRlc{3, 4, 1};

// The edit sets among a frame's properties, each checked for the common
// fields of its family, as lists of edits.
template <class Family>
std::vector<std::vector<Edit>> editSetsOf(Pixlore::ReadImageFileFrameInterface& frame, const FamilyFacts& family)
{
    std::vector<std::vector<Edit>> sets;
    std::unique_ptr<Pixlore::FormatCodecPropertySetIterator> all(frame.getProperties());
    for (all->start(); !all->isDone(); all->next()) {
        auto* edits = dynamic_cast<Pixlore::RasterEdits<Family>*>(all->getCurrent());
        if (!edits)
            continue;
        EXPECT_EQ(edits->getKind(), family.setKind);
        EXPECT_EQ(edits->getId(), 0);
        EXPECT_EQ(edits->getValueType(), 6);
        EXPECT_EQ(edits->getAccessMode(), 1);
        EXPECT_EQ(edits->getStatus(), 1);
        sets.emplace_back();
        for (int32_t index = 0; index < edits->getCount(); ++index) {
            const FormatCodecPropertyInterface& member = *edits->getProperty(index);
            const Edit edit = editOf<Family>(member);
            const auto& marker = dynamic_cast<const Pixlore::RasterCodecProperty<Family>&>(member);
            EXPECT_EQ(marker.getKind(), family.rectangleKind + edit.shape) << edit;
            EXPECT_EQ(member.getId(), 0);
            EXPECT_EQ(member.getValueType(), 0);
            EXPECT_FALSE(member.getFlagA());
            EXPECT_FALSE(member.getFlagB());
            EXPECT_EQ(member.getAccessMode(), 1);
            EXPECT_EQ(member.getStatus(), family.editStatus);
            sets.back().push_back(edit);
        }
    }
    return sets;
}

class RasterEdits : public ::testing::Test {
protected:
    std::string put(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder.file(name);
        writeFile(path, bytes);
        return path;
    }

    PixloreTest::ScratchFolder folder;
};

// Both families read the same blocks: A, then B; a block that runs past the
// end of the file gives nothing. IG4 carries the edits in its only frame,
// RLC in frame 0 (its header entry comes first).
TEST_F(RasterEdits, EveryShapeFromAnIg4AndAnRlcTrailer)
{
    const std::vector<std::vector<Edit>> expected = {kEditsOfA, kEditsOfB};
    Pixlore::Ig4FormatCodec ig4;
    ReadBack fromIg4 = readThrough(ig4, put("edits.ig4", withEditBlocks(std::string("\x00\x08\x00\x10", 4), 5, {})));
    ASSERT_TRUE(fromIg4.frame);
    EXPECT_EQ(editSetsOf<Pixlore::Ig4Family>(*fromIg4.frame, kIg4), expected);

    // One row of 16 columns with the run (0, 3), then a zeroed header block.
    const std::string runs("\x00\x01\x00\x10\x00\x01\x00\x00\x00\x03", 10);
    Pixlore::RlcFormatCodec rlc;
    ReadBack fromRlc =
        readThrough(rlc, put("edits.rlc", withEditBlocks(runs + std::string(208, '\0'), 2, {{2, 0, 10, 208}})));
    ASSERT_TRUE(fromRlc.frame);
    EXPECT_EQ(editSetsOf<Pixlore::RlcFamily>(*fromRlc.frame, kRlc), expected);
}

// A polygon takes one to ten points, from a pointer; a copy keeps its own.
TEST_F(RasterEdits, PolygonVertices)
{
    const Point2d points[11] = {{1, 2}, {3, 4}, {5, 6}};
    Pixlore::RlcPolygonEdit polygon(1);
    EXPECT_FALSE(polygon.setVertices(2, nullptr));
    EXPECT_FALSE(polygon.setVertices(0, points));
    EXPECT_FALSE(polygon.setVertices(11, points));
    EXPECT_EQ(polygon.vertexCount, 0);
    EXPECT_TRUE(polygon.setVertices(2, points));
    std::unique_ptr<FormatCodecPropertyInterface> copy(polygon.clone());
    EXPECT_TRUE(polygon.setVertices(1, points + 2));
    EXPECT_EQ(editOf<Pixlore::RlcFamily>(*copy), (Edit{1, 1, {2, 1, 2, 3, 4}}));
    EXPECT_EQ(editOf<Pixlore::RlcFamily>(polygon), (Edit{1, 1, {1, 5, 6}}));
}

} // namespace
