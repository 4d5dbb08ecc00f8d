/*
 * Writes Gouraud triangle strips and polylines through a Y2DWriter, reads the bytes back and
 * compares points and colours, in binary and ASCII. Vertices supplies matching point and colour
 * arrays, which stay alive while the drawables built on them are in use. read_one turns written
 * bytes back into a drawable and expect_vertices compares it with the arrays. The remaining tests
 * pin exact bytes, refused input, reads that pause for data, and skipping.
 */
#include "DrawableFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;

struct Vertices {
    std::vector<WT_Point> points;
    std::vector<WT_Color_Value> colors;

    // Points zigzag: x grows by step while y alternates between 0 and step. With the default step,
    // vertex 3 is (30,10) with colour (3,6,9,252). The channels grow at different rates so that
    // swapped channels show up, and counts up to 86 keep 3 * i within a byte.
    explicit Vertices(size_t count, int32_t step = 10)
    {
        for (size_t i = 0; i < count; ++i) {
            points.emplace_back(int32_t(i) * step, int32_t(i % 2) * step);
            colors.emplace_back(uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), uint8_t(255 - i));
        }
    }
    int32_t count() const { return int32_t(points.size()); }
};

void expect_vertices(const WT_Gouraud_Drawable& drawable, const Vertices& expected, const std::string& context)
{
    // The count must match before the vectors below are built, as their ranges come from the
    // drawable's own count. A failed ASSERT leaves this helper but not the calling test.
    ASSERT_EQ(drawable.count(), expected.count()) << context;
    EXPECT_EQ(std::vector<WT_Point>(drawable.points(), drawable.points() + drawable.count()), expected.points)
        << context;
    EXPECT_EQ(std::vector<WT_Color_Value>(drawable.colors(), drawable.colors() + drawable.count()), expected.colors)
        << context;
}

// The data must hold a Gouraud drawable after its fills, because the cast at the end is unchecked.
// A null object also ends the loop and is returned as null, so callers test the pointer before
// using it.
std::unique_ptr<WT_Gouraud_Drawable> read_one(const std::string& data, size_t chunk = 1)
{
    Y2DReader in(601, data + "(EndOfKVX)", chunk);
    WT_Result result;
    std::unique_ptr<WT_Object> object;
    // Fills first, as the loop meets them.
    do
        object = y2dReadObject(in, result);
    while (object && object->object_id() == WT_Fill::Object_Id);
    EXPECT_EQ(result, OK) << data;
    return std::unique_ptr<WT_Gouraud_Drawable>(static_cast<WT_Gouraud_Drawable*>(object.release()));
}

TEST(Gouraud, BothKindsReadBackInEveryForm)
{
    // Neighbouring vertices 10 apart fit 16-bit differences; 100000 exceeds 32767 and needs a
    // wider form.
    for (int32_t step : {10, 100000}) {
        for (bool binary : {true, false}) {
            Vertices vertices(7, step);
            WT_Gouraud_Triangle_Strip strip(vertices.count(), vertices.points.data(), vertices.colors.data(), false);
            WT_Gouraud_Polyline line(vertices.count(), vertices.points.data(), vertices.colors.data(), false);
            for (const WT_Gouraud_Drawable* drawable : {static_cast<const WT_Gouraud_Drawable*>(&strip),
                                                         static_cast<const WT_Gouraud_Drawable*>(&line)}) {
                Y2DWriter out(601, binary);
                ASSERT_EQ(drawable->serialize(out.stream), OK);
                std::unique_ptr<WT_Gouraud_Drawable> back = read_one(out.written());
                ASSERT_TRUE(back);
                EXPECT_EQ(back->object_id(), drawable->object_id());
                expect_vertices(*back, vertices, out.written());
            }
        }
    }
}

TEST(Gouraud, AReadResumesAtTheVertexAndThePartWhereItStopped)
{
    // On a fresh stream the polyline needs no fill before it, so the first opcode read below is
    // its own.
    Vertices vertices(5);
    WT_Gouraud_Polyline line(5, vertices.points.data(), vertices.colors.data(), false);
    for (bool binary : {true, false}) {
        Y2DWriter out(601, binary);
        ASSERT_EQ(line.serialize(out.stream), OK);
        std::string data = out.written();
        // The bytes arrive a few at a time, so reads stop inside points and
        // inside colours.
        for (size_t arrived = 1; arrived <= data.size(); arrived += 3) {
            // A new reader for each starting amount. The opcode is read with the whole input at
            // hand; the limit set afterwards counts from the first operand byte.
            Y2DReader in(601, data + "(EndOfKVX)");
            ASSERT_EQ(y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); }), OK);
            WT_Gouraud_Polyline back;
            in.file.arrived = in.file.position + arrived;
            // The same object is passed in again after each wait, so it has to remember how far it
            // got. A binary vertex takes 8 bytes and the starts are 3 apart, so over the outer
            // loop the first stop falls on each of the 8 offsets within a vertex.
            WT_Result result = back.materialize(in.opcode, in.stream);
            while (result == WT_Result::Waiting_For_Data) {
                in.file.arrived += 3;
                result = back.materialize(in.opcode, in.stream);
            }
            ASSERT_EQ(result, OK) << arrived;
            expect_vertices(back, vertices, data);
        }
    }
}

TEST(Gouraud, SetFromItsOwnVerticesKeepsThem)
{
    const Vertices vertices(9);
    for (bool copy : {true, false}) {
        WT_Gouraud_Point_Set_Data set(vertices.count(), vertices.points.data(), vertices.colors.data(), true);
        // The source is the set's own storage: the last five of its nine vertices. Dropping the
        // old arrays before taking these over would lose them, whichever way copy is set.
        set.set(5, set.points() + 4, set.colors() + 4, copy);
        ASSERT_EQ(set.count(), 5);
        EXPECT_EQ(std::vector<WT_Point>(set.points(), set.points() + 5),
                  std::vector<WT_Point>(vertices.points.begin() + 4, vertices.points.end()))
            << copy;
        EXPECT_EQ(std::vector<WT_Color_Value>(set.colors(), set.colors() + 5),
                  std::vector<WT_Color_Value>(vertices.colors.begin() + 4, vertices.colors.end()))
            << copy;
    }
}

TEST(Gouraud, TheFillIsSwitchedAndTheColourLeftAlone)
{
    Vertices vertices(3);
    Y2DWriter out(601, true);
    // A colour change is left pending. Vertices carry their own colours, so neither drawable
    // should write it, and the bit is still marked as changed at the end.
    out.stream.desired_rendition().color() = WT_Color(9, 9, 9, 255);
    WT_Gouraud_Triangle_Strip strip(3, vertices.points.data(), vertices.colors.data(), false);
    ASSERT_EQ(strip.serialize(out.stream), OK);
    EXPECT_EQ(out.written()[0], 'F');
    EXPECT_EQ(out.written()[1], 0x07);
    WT_Gouraud_Polyline line(3, vertices.points.data(), vertices.colors.data(), false);
    ASSERT_EQ(line.serialize(out.stream), OK);
    // Offset 27: two bytes for 'F' and the strip's opcode, one for the count, and three vertices
    // of 8 bytes, four for the point and four for the colour. The polyline then has to turn the
    // fill off.
    EXPECT_EQ(out.written()[2 + 1 + 3 * 8], 'f');
    EXPECT_NE(out.stream.desired_rendition().changed_mask() & WT_Attribute_State::Color_Bit, 0u);
}

TEST(Gouraud, WhatCannotBeWrittenWritesNothing)
{
    Vertices two(2);
    WT_Point line[2] = {{0, 0}, {5, 5}};
    for (int32_t version : {500, 601}) {
        Y2DWriter out(version, true);
        ASSERT_EQ(WT_Polyline(2, line, false).serialize(out.stream), OK);
        ASSERT_NE(out.stream.pending_drawable(), nullptr);
        // Two vertices make no triangle. At 601 the strip still pushes out the pending polyline,
        // whose 9 bytes are the whole output.
        WT_Gouraud_Triangle_Strip strip(2, two.points.data(), two.colors.data(), false);
        ASSERT_EQ(strip.serialize(out.stream), OK);
        // Below 6.00 nothing at all, not even the pending polyline.
        EXPECT_EQ(out.stream.pending_drawable() != nullptr, version < 600) << version;
        EXPECT_EQ(out.written().size(), version < 600 ? 0u : 9u) << version;
    }
    // One vertex is a line of its own.
    Vertices one(1);
    Y2DWriter out(601, true);
    ASSERT_EQ(WT_Gouraud_Polyline(1, one.points.data(), one.colors.data(), false).serialize(out.stream), OK);
    // Opcode, count 1, four zero bytes for the point (0,0), then the colour 0,0,0,255. The length
    // is given because the literal contains zero bytes.
    EXPECT_EQ(out.written(), std::string("\x11\x01\0\0\0\0\0\0\0\xFF", 10));
}

TEST(Gouraud, TheASCIIFormPutsThreeVerticesOnALine)
{
    Vertices vertices(4);
    Y2DWriter out(601, false);
    // Marking the fill as already on in the current rendition keeps a fill opcode out of the
    // expected text.
    out.stream.rendition().fill() = WT_Fill(true);
    ASSERT_EQ(WT_Gouraud_Triangle_Strip(4, vertices.points.data(), vertices.colors.data(), false).serialize(out.stream),
              OK);
    EXPECT_EQ(out.written(), "\r\n   (Gouraud 4\r\n       0,0 0,0,0,255 10,10 1,2,3,254 20,0 2,4,6,253\r\n"
                             "       30,10 3,6,9,252)");
}

TEST(Gouraud, HostileInputIsRefused)
{
    // A count below 1 and a colour part above 255 are corrupt. The huge counts are followed by too
    // few bytes and must end as End_Of_File; in the last case the zero count byte announces a
    // 16-bit value to which 256 is added, 65791 vertices against 30 bytes.
    struct Case {
        std::string data;
        WT_Result expected;
    } cases[] = {
        {"(Gouraud 0)", WT_Result::Corrupt_Data},
        {"(Gouraud -2 1,1 1,1,1,1)", WT_Result::Corrupt_Data},
        {"(GourLine 1 1,1 1,1,1,256)", WT_Result::Corrupt_Data},
        {"(GourLine 2000000000 1,1 1,1,1,1", WT_Result::End_Of_File},
        {std::string("q\0\xFF\xFF", 4) + std::string(30, '\1'), WT_Result::End_Of_File},
    };
    for (const Case& c : cases) {
        Y2DReader in(601, c.data, 1);
        WT_Result result;
        y2dReadObject(in, result);
        EXPECT_EQ(result, c.expected) << c.data;
    }
}

TEST(Gouraud, SkippingLeavesTheStreamAtTheNextOpcode)
{
    for (bool binary : {true, false}) {
        for (int32_t step : {10, 100000}) {
            Vertices list(4, step);
            Y2DWriter out(601, binary);
            // With the fill already on, the first opcode is the strip's own, which is what
            // skip_operand is given below.
            out.stream.rendition().fill() = WT_Fill(true);
            ASSERT_EQ(WT_Gouraud_Triangle_Strip(4, list.points.data(), list.colors.data(), false).serialize(out.stream),
                      OK);
            Y2DReader in(601, out.written() + "(EndOfKVX)", 1);
            ASSERT_EQ(y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); }), OK);
            WT_Gouraud_Triangle_Strip skipped;
            ASSERT_EQ(y2dUntilDone([&] { return skipped.skip_operand(in.opcode, in.stream); }), OK);
            ASSERT_EQ(y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); }), OK);
            // Skipping one byte too few or too many would make this opcode read as something else.
            EXPECT_TRUE(in.opcode.token_is("(EndOfKVX")) << out.written();
        }
    }
}

} // namespace
