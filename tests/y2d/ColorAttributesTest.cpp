/*
 * Checks how colours, colour maps, backgrounds, line weights and on/off attributes become stream
 * bytes and are read back, mostly by exact bytes and on both sides of the versions where a form
 * changes. Objects go out through a writer made for one version and come back through a reader or
 * a round trip. Colour indices refer to a map kept in the stream's rendition: writing takes it
 * from the desired one, and reading needs a map to be read and processed before an index is
 * resolved.
 */
#include "RoundTrip.h"

#include "y2d/rendition/AttributeState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;

// The size is passed along because the text may hold zeros, at which a plain conversion from a
// pointer would stop.
std::string bytes(const char* text, size_t size)
{
    return std::string(text, size);
}

template <typename Kind>
std::string writtenBy(const Kind& object, int32_t version, bool binary)
{
    Y2DWriter out(version, binary);
    EXPECT_EQ(object.serialize(out.stream), OK);
    return out.written();
}

TEST(ColorAttributes, ColourForms)
{
    EXPECT_EQ(writtenBy(WT_Color(255, 0, 0, 128), 601, true), bytes("\x03\xFF\x00\x00\x80", 5));
    EXPECT_EQ(writtenBy(WT_Color(255, 0, 0, 128), 601, false), "\r\n(Color 255,0,0,128)");
    WT_Color_Map map(601);
    EXPECT_EQ(writtenBy(WT_Color(5, map), 601, true), "c\x05");
    EXPECT_EQ(writtenBy(WT_Color(5, map), 601, false), "\r\nC 5");
    // Streams up to 0.32 hold blue first, as their readers take it.
    EXPECT_EQ(writtenBy(WT_Color(1, 2, 3, 4), 32, true), bytes("\x03\x03\x02\x01\x04", 5));
    EXPECT_EQ(writtenBy(WT_Color(1, 2, 3, 4), 33, true), bytes("\x03\x01\x02\x03\x04", 5));
}

TEST(ColorAttributes, AnIndexAboveTheByteKeepsAllItsDigits)
{
    Y2DWriter out(601, true);
    WT_Attribute_State& desired = out.stream.desired_rendition();
    std::vector<WT_Color_Value> entries(300, WT_Color_Value(7, 7, 7));
    // Only entry 299 differs from the rest. An index cut to a byte would be 43, and one that lost
    // a digit 29; both would give (7,7,7).
    entries[299] = WT_Color_Value(1, 2, 3);
    desired.color_map().set(300, entries.data(), out.stream);
    WT_Color color(299, desired.color_map());
    ASSERT_EQ(color.serialize(out.stream), OK);
    std::string written = out.written();
    ASSERT_GE(written.size(), 5u);
    // Only the end is compared, as the map the index refers to is written before the colour. The
    // index takes the text form although the stream is binary.
    EXPECT_EQ(written.substr(written.size() - 5), "C 299");

    Y2DReader in(601, written + "(EndOfKVX)");
    WT_Color_Map back_map;
    ASSERT_EQ(in.read(back_map), OK);
    // Reading fills only the object; processing puts the map into the rendition, where the next
    // colour looks up its index.
    back_map.process(in.stream);
    WT_Color back;
    ASSERT_EQ(in.read(back), OK);
    EXPECT_EQ(back.index(), 299);
    EXPECT_EQ(back.rgba(), WT_Color_Value(1, 2, 3));
}

TEST(ColorAttributes, MappingWritesByIndexWhenTheStreamAsksForIt)
{
    // A map that starts with the 6x6x6 cube.
    Y2DWriter out(601, true);
    std::vector<WT_Color_Value> cube;
    // Red turns slowest and blue fastest, so entry 36 * red + 6 * green + blue holds 51 times each
    // step.
    for (int red = 0; red < 6; ++red)
        for (int green = 0; green < 6; ++green)
            for (int blue = 0; blue < 6; ++blue)
                cube.push_back(WT_Color_Value(uint8_t(51 * red), uint8_t(51 * green), uint8_t(51 * blue)));
    out.stream.desired_rendition().color_map().set(int32_t(cube.size()), cube.data(), out.stream);
    WT_Color cube_colour(51, 102, 153, 255, WT_Color::mapping_cube_exact);
    ASSERT_EQ(cube_colour.serialize(out.stream), OK);
    std::string written = out.written();
    EXPECT_EQ(written.substr(written.size() - 2), bytes("c\x33", 2)) << "1 * 36 + 2 * 6 + 3";

    // With the option off the same colour goes out directly, in five bytes, although the map still
    // holds it.
    out.stream.options().map_colors_to_index = false;
    size_t before = out.file.data.size();
    ASSERT_EQ(cube_colour.serialize(out.stream), OK);
    EXPECT_EQ(out.file.data.substr(before), bytes("\x03\x33\x66\x99\xFF", 5));

    // In the default map the cube starts at 10: the nearest entry finds it.
    Y2DWriter plain(601, true);
    ASSERT_EQ(WT_Color(51, 0, 0, 255, WT_Color::mapping_cube_or_map_exact).serialize(plain.stream), OK);
    // 10 + 36 * 1 = 46, which is 0x2E.
    EXPECT_EQ(plain.written(), bytes("c\x2E", 2));
    Y2DWriter exact(601, true);
    // 52 is one off the cube's step of 51, so the exact mapping finds no entry and writes the
    // colour directly.
    ASSERT_EQ(WT_Color(52, 0, 0, 255, WT_Color::mapping_cube_or_map_exact).serialize(exact.stream), OK);
    EXPECT_EQ(exact.written(), bytes("\x03\x34\0\0\xFF", 5));
    Y2DWriter nearest(601, true);
    // The nearest mapping accepts the difference and writes entry 46 again.
    ASSERT_EQ(WT_Color(52, 0, 0, 255, WT_Color::mapping_cube_or_map_nearest).serialize(nearest.stream), OK);
    EXPECT_EQ(nearest.written(), bytes("c\x2E", 2));
}

TEST(ColorAttributes, ColourReadingForms)
{
    // An index of -1 marks a direct colour. "C 300 " lies beyond the default map of 256 entries,
    // yet it reads: the index is kept and the colour stays at its default. Entry 1 differs between
    // the last case and the one with c because the default palette depends on the version.
    struct Case {
        int32_t version;
        std::string bytes;
        WT_Color_Value rgba;
        int32_t index;
    } cases[] = {
        {601, bytes("\x03\x01\x02\x03\x04", 5), WT_Color_Value(1, 2, 3, 4), -1},
        {32, bytes("\x03\x01\x02\x03\x04", 5), WT_Color_Value(3, 2, 1, 4), -1},
        // A lone integer in the ASCII form is a map entry, kept direct.
        {601, "(Color 7)", WT_Color_Value(192, 192, 192), -1},
        {601, "(Color 1,2,3,4)", WT_Color_Value(1, 2, 3, 4), -1},
        {601, "c\x01", WT_Color_Value(128, 0, 0), 1},
        {601, "C 300 ", WT_Color_Value(), 300},
        {37, "C 1 ", WT_Color_Value(255, 0, 0), 1},
    };
    for (const Case& c : cases) {
        Y2DReader in(c.version, c.bytes + "(EndOfKVX)", 1);
        WT_Color color;
        ASSERT_EQ(in.read(color), OK) << c.bytes;
        EXPECT_EQ(color.rgba(), c.rgba) << c.bytes;
        EXPECT_EQ(color.index(), c.index) << c.bytes;
    }
    // In turn: a negative index, a component above 255, a missing comma, and an entry the map does
    // not have. The last fails where "C 300 " does not, because this form has to take its colour
    // from the map at once.
    for (const char* corrupt : {"C -1 ", "(Color 256,0,0,0)", "(Color 1,2 3)", "(Color 300)"}) {
        Y2DReader in(601, std::string(corrupt) + "(EndOfKVX)");
        WT_Color color;
        EXPECT_EQ(in.read(color), WT_Result::Corrupt_Data) << corrupt;
    }
    Y2DReader binary(601, bytes("{\x02\0\0\0\x01\0}", 8));
    WT_Color color;
    EXPECT_EQ(binary.read(color), WT_Result::Wrong_Opcode_Form);
    // A constructor has no result to return, so it throws one. 256 is the first index past the
    // default map.
    EXPECT_THROW(WT_Color(256, WT_Color_Map(601)), WT_Result);
}

TEST(ColorAttributes, RoundTripsOnBothSidesOfTheVersionSplits)
{
    // Direct colours change their byte order between 32 and 33, so a reader and a writer that
    // disagree on the limit would swap red and blue here.
    for (int32_t version : {32, 33, 601})
        for (bool binary : {true, false}) {
            WT_Color colour(10, 20, 30, 40);
            EXPECT_TRUE(y2dRoundTrip(colour, version, binary) == colour) << version << binary;
            WT_Color indexed(200, WT_Color_Map(version));
            // Of the three versions only 601 goes on to the indexed round trip.
            if (version < 38)
                continue;
            EXPECT_TRUE(y2dRoundTrip(indexed, version, binary) == indexed) << version << binary;
        }
    for (int32_t version : {36, 37, 601})
        for (bool binary : {true, false}) {
            std::string written;
            WT_Line_Weight weight(-12345);
            EXPECT_TRUE(y2dRoundTrip(weight, version, binary, &written) == weight);
            // 0x17 begins the binary line weight, which exists from 37 on; a binary stream of
            // version 36 must still get the other form.
            EXPECT_EQ(written[0] == 0x17, binary && version >= 37) << version << binary;
        }
    for (bool binary : {true, false}) {
        for (bool on : {true, false}) {
            EXPECT_TRUE(y2dRoundTrip(WT_Fill(on), 601, binary) == WT_Fill(on));
            EXPECT_TRUE(y2dRoundTrip(WT_Visibility(on), 601, binary) == WT_Visibility(on));
        }
        // Only the on state can make the trip, since an off delineate writes nothing that could be
        // read back.
        EXPECT_TRUE(y2dRoundTrip(WT_Delineate(true), 601, binary) == WT_Delineate(true));
    }
}

TEST(ColorAttributes, OnOffBytes)
{
    // The case of the letter is the whole value: upper case for on, lower case for off, with no
    // operand. In text streams only a line break is added before it.
    EXPECT_EQ(writtenBy(WT_Fill(true), 601, true), "F");
    EXPECT_EQ(writtenBy(WT_Fill(false), 601, false), "\r\nf");
    EXPECT_EQ(writtenBy(WT_Visibility(false), 601, true), "v");
    Y2DReader in(601, "X");
    WT_Fill fill;
    EXPECT_EQ(in.read(fill), WT_Result::Wrong_Opcode_Form);
}

TEST(ColorAttributes, DelineateIsWrittenOnlyWhenOnAndFrom601)
{
    // There is no operand, as being present means on. The size 3 is two opcode bytes and the
    // closing brace.
    EXPECT_EQ(writtenBy(WT_Delineate(true), 601, true), bytes("{\x03\0\0\0\x7C\x01}", 8));
    EXPECT_EQ(writtenBy(WT_Delineate(true), 601, false), "\r\n(Delineate)");
    EXPECT_EQ(writtenBy(WT_Delineate(false), 601, true), "");
    Y2DWriter old(600, true);
    // Before 601 an on delineate is refused with a result instead of being dropped silently.
    EXPECT_EQ(WT_Delineate(true).serialize(old.stream), WT_Result::Not_Valid_Here);
    // An off delineate is never synced, even over an on one.
    Y2DWriter out(601, true);
    // Set by hand, the current rendition says on, so the sync below meets a real difference and
    // still writes nothing.
    out.stream.rendition().delineate() = WT_Delineate(true);
    EXPECT_EQ(WT_Delineate(false).sync(out.stream), OK);
    EXPECT_EQ(out.written(), "");
    Y2DReader wrong(601, "(Delineate x)");
    WT_Delineate delineate;
    EXPECT_EQ(wrong.read(delineate), WT_Result::Corrupt_Data);
    // A failed read must not leave the object looking as if it had been filled.
    EXPECT_FALSE(delineate.materialized());
}

TEST(ColorAttributes, FillAndDelineateExcludeEachOtherWhenRead)
{
    // The order matters: fill on, delineate on, fill off. Reading alone changes no rendition, so
    // each object is processed before the next is read.
    Y2DReader in(601, "F(Delineate)f(EndOfKVX)");
    WT_Fill fill;
    ASSERT_EQ(in.read(fill), OK);
    ASSERT_EQ(fill.process(in.stream), OK);
    WT_Delineate delineate;
    ASSERT_EQ(in.read(delineate), OK);
    ASSERT_EQ(delineate.process(in.stream), OK);
    // Processing the delineate has turned the fill off.
    EXPECT_FALSE(in.stream.rendition().fill().fill());
    EXPECT_TRUE(in.stream.rendition().delineate().delineate());
    WT_Fill off;
    ASSERT_EQ(in.read(off), OK);
    ASSERT_EQ(off.process(in.stream), OK);
    // Even a fill that is off ends the delineate.
    EXPECT_FALSE(in.stream.rendition().delineate().delineate());
}

TEST(ColorAttributes, SkippingLeavesTheStreamAtTheNextOpcode)
{
    std::string binary = bytes("{\x03\0\0\0\x7C\x01}\x17\x01\0\0\0", 13);
    Y2DReader in(601, "(Color 1,2,3,4)\x03\x01\x02\x03\x04(Delineate)" + binary + "(EndOfKVX)");
    WT_Color colour;
    WT_Delineate delineate;
    WT_Line_Weight weight;
    // The objects stand in the order of the opcodes in the data: the colour and the delineate in
    // their text and single-byte or braced forms, then the binary line weight. Changing one list
    // means changing the other.
    WT_Object* objects[] = {&colour, &colour, &delineate, &delineate, &weight};
    for (WT_Object* object : objects) {
        ASSERT_EQ(y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); }), OK);
        ASSERT_EQ(y2dUntilDone([&] { return object->skip_operand(in.opcode, in.stream); }), OK);
    }
    ASSERT_EQ(in.opcode.get_opcode(in.stream), OK);
    // Finding the trailer shows that the skips together took neither a byte too few nor one too
    // many.
    EXPECT_TRUE(in.opcode.token_is("(EndOfKVX"));
}

TEST(ColorMaps, DefaultPalettes)
{
    EXPECT_EQ(WT_Color_Map(37).map(1), WT_Color_Value(255, 0, 0));
    EXPECT_EQ(WT_Color_Map(38).map(1), WT_Color_Value(128, 0, 0));
    WT_Color_Map map(38);
    // Entry 61 is one step of red, two of green and three of blue, at 51 a step.
    EXPECT_EQ(map.map(10 + 36 * 1 + 6 * 2 + 3), WT_Color_Value(51, 102, 153));
    EXPECT_EQ(map.map(227), WT_Color_Value(13, 13, 13));
    // White is the last cube entry: 10 + 215 = 225.
    EXPECT_EQ(map.nearest_index(WT_Color(255, 255, 255)), 225);
    EXPECT_EQ(map.nearest_index(WT_Color(255, 0, 0)), 10 + 36 * 5);
    WT_Color_Map old(37);
    EXPECT_EQ(old.map(249), WT_Color_Value(114, 57, 71));
    EXPECT_EQ(old.map(250), WT_Color_Value(84, 84, 84));
    // Its own index wins when the entry there is the colour.
    EXPECT_EQ(map.nearest_index(WT_Color(255, map)), 255);
    WT_Color_Map empty;
    empty.reset();
    // With no entries there is no nearest one; -1 is also the index of a direct colour.
    EXPECT_EQ(empty.nearest_index(WT_Color()), -1);
}

TEST(ColorMaps, EqualityLooksAtEntriesOnlyForOtherIncarnations)
{
    WT_Stream stream;
    WT_Color_Map first(38);
    WT_Color_Map second(38);
    // Setting a map, even to its own entries, gives it another incarnation, so this comparison has
    // to look at the entries.
    second.set(second.size(), second.entries(), stream);
    EXPECT_TRUE(first == second);
    WT_Color_Value red(255, 0, 0);
    WT_Color_Map one_red;
    one_red.set(1, &red, stream);
    // A copy keeps the incarnation, so it can be found equal without comparing entries.
    WT_Color_Map same_incarnation(one_red);
    EXPECT_TRUE(same_incarnation == one_red);
    WT_Color_Value blue(0, 0, 255);
    WT_Color_Map one_blue;
    one_blue.set(1, &blue, stream);
    EXPECT_FALSE(one_blue == one_red);
}

TEST(ColorMaps, CopiesAndAssignmentsCarryTheEntriesEitherWay)
{
    WT_Stream stream;
    WT_Color_Value red(255, 0, 0);
    WT_Color_Map one_red;
    one_red.set(1, &red, stream);
    const WT_Color_Map old_palette(37);
    const WT_Color_Map palette(38);
    auto holds = [](const WT_Color_Map& map, const WT_Color_Map& wanted) {
        return map.size() == wanted.size() && std::equal(map.entries(), map.entries() + map.size(), wanted.entries());
    };
    // A default over a set map, a set map over a default, a default over
    // another version's default, and copies of each.
    const WT_Color_Map* sources[] = {&palette, &one_red, &old_palette};
    for (const WT_Color_Map* source : sources) {
        for (const WT_Color_Map* start : sources) {
            // Each start is paired with each source, nine pairs in all, including a map assigned
            // over a copy of itself.
            WT_Color_Map target(*start);
            target = *source;
            EXPECT_TRUE(holds(target, *source));
            EXPECT_TRUE(holds(WT_Color_Map(target), *source));
            EXPECT_EQ(target.incarnation(), source->incarnation());
        }
    }
    // Setting or emptying one map leaves the palette of every other.
    WT_Color_Map changed(38);
    // The copy is taken before the change. If the two shared entries that set or reset altered in
    // place, the copy would no longer hold the default palette.
    WT_Color_Map copy(changed);
    changed.set(1, &red, stream);
    EXPECT_TRUE(holds(changed, one_red));
    changed.reset();
    EXPECT_EQ(changed.size(), 0);
    EXPECT_TRUE(holds(copy, palette));
    EXPECT_TRUE(holds(WT_Color_Map(38), palette));
    EXPECT_EQ(WT_Color_Map(38).map(1), WT_Color_Value(128, 0, 0));
    // A map set from a part of its own entries holds that part.
    WT_Color_Map own;
    own.set(palette.size(), palette.entries(), stream);
    // The source pointer lies inside the map's own storage, so the entries have to be copied
    // before that storage is released or overwritten. Palette entries 1 and 2 become entries 0 and
    // 1.
    own.set(2, own.entries() + 1, stream);
    ASSERT_EQ(own.size(), 2);
    EXPECT_TRUE(std::equal(own.entries(), own.entries() + 2, palette.entries() + 1));
}

TEST(ColorMaps, FormsAndRoundTrips)
{
    std::string written;
    WT_Color_Map full(38);
    WT_Color_Map back = y2dRoundTrip(full, 601, true, &written);
    // Brace, size, opcode, count byte, 256 entries of 4 bytes, brace: 1033 in all. The size field
    // counts from the opcode on, 1028, which is 04 04 00 00.
    ASSERT_EQ(written.size(), 1u + 4 + 2 + 1 + 1024 + 1);
    EXPECT_EQ(written.substr(0, 8), bytes("{\x04\x04\0\0\x01\0\0", 8)) << "count byte 0 for 256";
    EXPECT_EQ(back.size(), 256);
    EXPECT_TRUE(std::equal(back.entries(), back.entries() + 256, full.entries()));

    WT_Stream stream;
    WT_Color_Value entries[5] = {WT_Color_Value(1, 2, 3), WT_Color_Value(4, 5, 6), WT_Color_Value(7, 8, 9),
                                 WT_Color_Value(10, 11, 12), WT_Color_Value(13, 14, 15, 16)};
    WT_Color_Map five;
    five.set(5, entries, stream);
    back = y2dRoundTrip(five, 601, false, &written);
    // Lines hold four entries, so the fifth starts a new one. Alpha is written even when it is the
    // default of 255.
    EXPECT_EQ(written, "\r\n(ColorMap 5\r\n\t1,2,3,255 4,5,6,255 7,8,9,255 10,11,12,255\r\n\t13,14,15,16)");
    ASSERT_EQ(back.size(), 5);
    EXPECT_TRUE(std::equal(back.entries(), back.entries() + 5, entries));
    // The entries have to come back in the same order of components on both sides of the version
    // where direct colours change theirs.
    for (int32_t version : {32, 33}) {
        back = y2dRoundTrip(five, version, true);
        EXPECT_TRUE(std::equal(back.entries(), back.entries() + 5, entries)) << version;
    }
}

TEST(ColorMaps, MapsTheBinaryCountCannotHoldTakeTheASCIIForm)
{
    WT_Stream stream;
    std::vector<WT_Color_Value> entries(300);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = WT_Color_Value(uint8_t(i), uint8_t(i >> 8), 9);
    // The second component keeps entries apart once the first starts again: 43 is (43,0,9) and 299
    // is (43,1,9).
    WT_Color_Map big;
    big.set(300, entries.data(), stream);
    std::string written;
    WT_Color_Map back = y2dRoundTrip(big, 601, true, &written);
    EXPECT_EQ(written.substr(0, 14), "(ColorMap 300\t");
    ASSERT_EQ(back.size(), 300);
    EXPECT_EQ(back.map(299), entries[299]);
    WT_Color_Map empty;
    empty.reset();
    back = y2dRoundTrip(empty, 601, true, &written);
    // A count byte of 0 means 256 in the binary form, so an empty map can only be told in text.
    EXPECT_EQ(written, "(ColorMap 0)");
    EXPECT_EQ(back.size(), 0);
    Y2DWriter out(601, true);
    // Called directly, the table does not switch to text by itself: it refuses the 300 entries
    // before writing a byte.
    EXPECT_EQ(big.serialize_table(out.stream, true), WT_Result::Internal_Error);
    EXPECT_EQ(out.written(), "");
}

TEST(ColorMaps, OldStreamsTakeTheirBackgroundFromTheMap)
{
    // In version 24 reading a map is enough to set the background to its entry 0; no processing is
    // needed.
    Y2DReader in(24, "(ColorMap 2 1,2,3,255 4,5,6,255)(ColorMap 0)(EndOfKVX)");
    WT_Color_Map map;
    ASSERT_EQ(in.read(map), OK);
    EXPECT_EQ(in.stream.rendition().drawing_settings().background().color().rgba(), WT_Color_Value(1, 2, 3));
    // An empty map leaves the background as it was.
    WT_Color_Map empty;
    ASSERT_EQ(in.read(empty), OK);
    EXPECT_EQ(in.stream.rendition().drawing_settings().background().color().rgba(), WT_Color_Value(1, 2, 3));
    // From 25 on the map leaves the background at its default black.
    Y2DReader modern(25, "(ColorMap 1 1,2,3,255)(EndOfKVX)");
    ASSERT_EQ(modern.read(map), OK);
    EXPECT_EQ(modern.stream.rendition().drawing_settings().background().color().rgba(), WT_Color_Value(0, 0, 0));
}

TEST(ColorMaps, CorruptMapsAreRefused)
{
    // The counts are just above 65535 and below zero; the last map has an entry of three
    // components where four are needed.
    for (const char* corrupt : {"(ColorMap 65536 )", "(ColorMap -1 )", "(ColorMap 1 1,2,3)"}) {
        Y2DReader in(601, std::string(corrupt) + "(EndOfKVX)");
        WT_Color_Map map;
        EXPECT_EQ(in.read(map), WT_Result::Corrupt_Data) << corrupt;
    }
    // Size and count are right for one entry, 2 + 1 + 4 + 1 = 8, so only the closing bracket in
    // place of a brace is wrong.
    Y2DReader in(601, bytes("{\x08\0\0\0\x01\0\x01\x01\x02\x03\x04]", 13));
    WT_Color_Map map;
    EXPECT_EQ(in.read(map), WT_Result::Corrupt_Data);
    Y2DReader single(601, "c");
    EXPECT_EQ(single.read(map), WT_Result::Wrong_Opcode_Form);
}

TEST(Backgrounds, FormsAndSync)
{
    WT_Background black;
    EXPECT_EQ(writtenBy(black, 55, true), "(Background 0,0,0,255)");
    Y2DWriter out(55, true);
    WT_Attribute_State& desired = out.stream.desired_rendition();
    WT_Color_Value red(255, 0, 0);
    desired.color_map().set(1, &red, out.stream);
    // Index 0 refers to the one-entry map set just above, so the background means nothing to a
    // reader without that map.
    desired.drawing_settings().background() = WT_Background(WT_Color(0, desired.color_map()));
    ASSERT_EQ(desired.sync(out.stream, 0), OK);
    // The map the index refers to goes first.
    EXPECT_EQ(out.written(), bytes("{\x08\0\0\0\x01\0\x01\xFF\0\0\xFF}", 13) + "(Background 0)");
    for (int32_t version : {600, 601}) {
        Y2DWriter late(version, true);
        WT_Background blue(WT_Color(0, 0, 255));
        // In 600 and 601 the sync writes nothing, but the rendition must still record the
        // background as current.
        ASSERT_EQ(blue.sync(late.stream), OK);
        EXPECT_EQ(late.written(), "");
        EXPECT_TRUE(late.stream.rendition().drawing_settings().background() == blue);
    }
    WT_Background back = y2dRoundTrip(WT_Background(WT_Color(1, 2, 3, 4)), 55, false);
    EXPECT_EQ(back.color().rgba(), WT_Color_Value(1, 2, 3, 4));
}

} // namespace
