// What a writer refuses it refuses whole: not one byte of the opcode goes
// out, so the stream stays readable and its close succeeds. A failed write
// of the file, on the other hand, is never reported as a complete stream.
#include "DrawableFactory.h"

#include "y2d/attributes/Color.h"
#include "y2d/attributes/Delineate.h"
#include "y2d/attributes/Layer.h"
#include "y2d/attributes/MacroScale.h"
#include "y2d/attributes/MarkerGlyph.h"
#include "y2d/attributes/Projection.h"
#include "y2d/blocks/BlockEnumerations.h"
#include "y2d/blocks/BlockRef.h"
#include "y2d/drawables/Contour.h"
#include "y2d/info/Group.h"
#include "y2d/info/Metadata.h"
#include "y2d/info/UserData.h"
#include "y2d/nodes/Node.h"
#include "y2d/nodes/URL.h"
#include "y2d/info/NamedView.h"
#include "y2d/info/PlotInfo.h"
#include "y2d/info/Units.h"
#include "y2d/patterns/FillPattern.h"
#include "y2d/patterns/LinePattern.h"
#include "y2d/patterns/LineStyle.h"
#include "y2d/patterns/PenPattern.h"
#include "y2d/patterns/UserHatchPattern.h"
#include "y2d/settings/InkedArea.h"
#include "y2d/settings/View.h"
#include "y2d/settings/Viewport.h"
#include "y2d/text/Embed.h"
#include "y2d/text/EmbeddedFont.h"
#include "y2d/text/FontExtension.h"
#include "y2d/text/TrustedFontList.h"
#include "y2d/text/Font.h"
#include "y2d/text/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;

// An ASCII stream framed as the format says, checked without the toolkit's
// reader: the twelve-byte header, then only white space and parenthesised
// opcodes, each closed before the next begins (apostrophes quote, and a
// backslash escapes the byte after it inside them); the last opcode is
// "(EndOfKVX)" with its line end.
bool asciiFramed(const std::string& data)
{
    if (data.size() < 12 || (data.compare(0, 6, "(Y2D V") != 0 && data.compare(0, 6, "(KVX V") != 0))
        return false;
    std::string last;
    size_t i = 12;
    while (i < data.size()) {
        char c = data[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '(')
            return false;
        size_t start = i;
        int depth = 0;
        bool quoted = false;
        for (; i < data.size(); ++i) {
            char b = data[i];
            if (quoted) {
                if (b == '\\')
                    ++i;
                else if (b == '\'')
                    quoted = false;
            } else if (b == '\'') {
                quoted = true;
            } else if (b == '(') {
                ++depth;
            } else if (b == ')' && --depth == 0) {
                break;
            }
        }
        if (i >= data.size())
            return false;
        last = data.substr(start, ++i - start);
    }
    return last == "(EndOfKVX)" && data.size() >= 2 && data.compare(data.size() - 2, 2, "\r\n") == 0;
}

// Reads every opcode of the stream with the toolkit's reader, one byte a
// call; the end of the stream is the trailer's result.
WT_Result readToTheEnd(const std::string& data)
{
    Y2DMemoryStream in(data, 1);
    in.stream.options().set_target_version(601, &in.stream);
    WT_Result result = in.openForRead();
    while (result == OK)
        result = y2dUntilDone([&] { return in.stream.fetch_next_object(); });
    return result;
}

// A stream being written at a target version in one form.
struct Written : Y2DMemoryStream {
    Written(int32_t version, bool binary)
    {
        stream.options().set_target_version(version, &stream);
        stream.options().allow_binary_data = binary;
        EXPECT_EQ(openForWrite(), OK);
    }
};

// The file of a stream of that version and form into which nothing was
// written.
std::string emptyStream(int32_t version, bool binary)
{
    Written empty(version, binary);
    EXPECT_EQ(empty.stream.close(), OK);
    return empty.file.data;
}

WT_Contour square()
{
    const int32_t counts[1] = {4};
    const WT_Point points[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    return WT_Contour(1, counts, 4, points, true);
}

WT_Units unitsWith(double element)
{
    WT_Transform_4x4 matrix;
    matrix.elements()[5] = element;
    return WT_Units(WT_Stream_String("mm"), matrix);
}

void turn(WT_Stream& stream, int32_t degrees)
{
    stream.options().apply_transform = true;
    stream.options().transform.rotation = degrees;
}

const WT_Point kTwo[2] = {{1, 2}, {30, 40}};

// A name one byte longer than a reader takes as one token.
WT_Stream_String longName()
{
    const std::string text(65536, 'n');
    return WT_Stream_String(text.c_str());
}

// A group that holds a line and then an object the version refuses.
template <typename Group>
void fillWithALineAndAMarker(Group& group)
{
    group.add(new WT_Polyline(2, kTwo, true));
    group.add(new WT_Polymarker(2, kTwo, true));
}

struct Refusal {
    const char* what;
    int32_t version;
    std::vector<bool> forms; // binary output on or off
    std::function<WT_Result(WT_Stream&)> write;
};

const std::vector<Refusal>& refusals()
{
    static const std::vector<Refusal> table = {
        {"a font family without a word", 601, {false},
         [](WT_Stream& s) {
             WT_Font font;
             font.font_name().set(WT_Stream_String("Sans"));
             font.charset().set(1);
             font.family().set(3);
             return font.serialize(s);
         }},
        {"a font pitch without a word", 601, {false},
         [](WT_Stream& s) {
             WT_Font font;
             font.pitch().set(7);
             return font.serialize(s);
         }},
        {"an old stream's font family without a word", 30, {true, false},
         [](WT_Stream& s) {
             WT_Font font;
             font.family().set(0x15);
             return font.serialize(s);
         }},
        {"a plot info of an infinite paper", 601, {true, false},
         [](WT_Stream& s) {
             WT_Plot_Info info;
             info.paper_height = HUGE_VAL;
             return info.serialize(s);
         }},
        {"a plot info whose transform is undefined", 601, {true, false},
         [](WT_Stream& s) {
             WT_Plot_Info info;
             info.paper_transform.elements()[8] = NAN;
             return info.serialize(s);
         }},
        {"units turned by 45 degrees", 601, {true, false},
         [](WT_Stream& s) {
             s.options().transform.rotation = 45;
             s.options().transform_units = true;
             return WT_Units().serialize(s);
         }},
        {"units of an undefined matrix", 601, {true, false}, [](WT_Stream& s) { return unitsWith(NAN).serialize(s); }},
        {"a viewport whose units are undefined", 601, {true, false},
         [](WT_Stream& s) {
             WT_Viewport viewport(WT_Stream_String("v"), square());
             viewport.set_units(unitsWith(NAN));
             return viewport.serialize(s);
         }},
        {"a viewport turned by 45 degrees", 601, {true, false},
         [](WT_Stream& s) {
             turn(s, 45);
             return WT_Viewport(WT_Stream_String("v"), square()).serialize(s);
         }},
        {"an old viewport turned by 45 degrees", 41, {true, false},
         [](WT_Stream& s) {
             turn(s, 45);
             return WT_Viewport(WT_Stream_String("v"), square()).serialize(s);
         }},
        {"a block record of an undefined number", 550, {false},
         [](WT_Stream& s) {
             WT_Block_Ref record(335);
             record.set_real_1(NAN);
             return record.serialize(s);
         }},
        {"a block record of an infinite matrix", 550, {false},
         [](WT_Stream& s) {
             WT_Block_Ref record(338);
             record.matrix().elements()[3] = -HUGE_VAL;
             return record.serialize(s);
         }},
        {"a macro holding a marker", 601, {true, false},
         [](WT_Stream& s) {
             WT_Macro macro(3, 100);
             fillWithALineAndAMarker(macro);
             return macro.serialize(s);
         }},
        {"an overpost holding a marker", 601, {true, false},
         [](WT_Stream& s) {
             WT_Overpost overpost(WT_Overpost::AllFit, true, false);
             fillWithALineAndAMarker(overpost);
             return overpost.serialize(s);
         }},
        {"an overpost holding a refused font", 601, {false},
         [](WT_Stream& s) {
             WT_Overpost overpost;
             WT_Font* font = new WT_Font;
             font->family().set(3);
             overpost.add(font);
             return overpost.serialize(s);
         }},
        {"a marker in a new stream", 601, {true, false},
         [](WT_Stream& s) { return WT_Polymarker(2, kTwo, true).serialize(s); }},
        {"an embedded font of no flags", 601, {true, false},
         [](WT_Stream& s) { return WT_Embedded_Font(0x100, 1, 1, {}, {}, {}).serialize(s); }},
        {"a fill pattern beyond the table", 601, {true, false},
         [](WT_Stream& s) { return WT_Fill_Pattern(11).serialize(s); }},
        {"a line pattern beyond the table", 601, {true, false},
         [](WT_Stream& s) { return WT_Line_Pattern(36).serialize(s); }},
        {"a line style of an infinite scale", 601, {false},
         [](WT_Stream& s) {
             WT_Line_Style style;
             style.set<WT_Pattern_Scale_Kind>(HUGE_VAL);
             return style.serialize(s);
         }},
        {"a projection beyond the table", 601, {true, false},
         [](WT_Stream& s) { return WT_Projection(3).serialize(s); }},
        {"a pen pattern beyond the table", 601, {true, false},
         [](WT_Stream& s) { return WT_Pen_Pattern(113).serialize(s); }},
        {"a hatch of an undefined dash", 601, {false},
         [](WT_Stream& s) {
             WT_User_Hatch_Pattern hatch(1);
             double dash = NAN;
             hatch.add_line(1, 2, 3, 4, 0, 1, &dash);
             return hatch.serialize(s);
         }},
        {"an image without pixels", 601, {true, false}, [](WT_Stream& s) { return WT_Image().serialize(s); }},
        {"a scored text without corners", 601, {true},
         [](WT_Stream& s) {
             WT_Text text(WT_Point(1, 2), WT_Stream_String("ab"));
             text.underscore().set({1});
             return text.serialize(s);
         }},
        {"an ellipse turned by 30 degrees", 601, {true, false},
         [](WT_Stream& s) {
             turn(s, 30);
             return WT_Outline_Ellipse(WT_Point(0, 0), 20, 10, 0, 0x10000, 0).serialize(s);
         }},
        {"a view turned by 60 degrees", 601, {true, false},
         [](WT_Stream& s) {
             turn(s, 60);
             return WT_View(WT_Box(WT_Point(0, 0), WT_Point(5, 5))).serialize(s);
         }},
        {"a named view turned by 45 degrees", 601, {true, false},
         [](WT_Stream& s) {
             turn(s, 45);
             return WT_Named_View(WT_Box(WT_Point(0, 0), WT_Point(5, 5)), WT_Stream_String("Plan")).serialize(s);
         }},
        {"an inked area in a new stream", 601, {true, false}, [](WT_Stream& s) { return WT_Inked_Area().serialize(s); }},
        {"a delineate in an old stream", 600, {true, false},
         [](WT_Stream& s) { return WT_Delineate(true).serialize(s); }},
        {"a macro scale in an old stream", 600, {true, false},
         [](WT_Stream& s) { return WT_Macro_Scale(1).serialize(s); }},
        {"a marker glyph in a new stream", 601, {true, false},
         [](WT_Stream& s) { return WT_Marker_Glyph(1).serialize(s); }},
        {"a group end in a new stream", 600, {true, false}, [](WT_Stream& s) { return WT_Group_End().serialize(s); }},
        {"an alignment without a name", 550, {false}, [](WT_Stream& s) { return WT_Alignment(3).serialize(s); }},
        {"a text longer than a token", 601, {true, false},
         [](WT_Stream& s) { return WT_Text(WT_Point(1, 2), longName()).serialize(s); }},
        {"a layer named longer than a token", 601, {true, false},
         [](WT_Stream& s) { return WT_Layer(4, longName()).serialize(s); }},
        {"a node named longer than a token", 601, {true, false},
         [](WT_Stream& s) {
             WT_Node node;
             node.set_node_num(4);
             node.set_node_name(longName());
             return node.serialize(s);
         }},
        {"a named view named longer than a token", 601, {true, false},
         [](WT_Stream& s) {
             return WT_Named_View(WT_Box(WT_Point(0, 0), WT_Point(5, 5)), longName()).serialize(s);
         }},
        {"a URL named longer than a token", 601, {true, false},
         [](WT_Stream& s) {
             WT_URL url;
             url.url().add(WT_URL_Item(3, WT_Stream_String("a"), longName()));
             return url.serialize(s);
         }},
        {"a group named longer than a token", 601, {true, false}, [](WT_Stream& s) { return WT_Group_Begin(longName()).serialize(s); }},
        {"units named longer than a token", 601, {true, false}, [](WT_Stream& s) { return WT_Units(longName(), WT_Transform_4x4()).serialize(s); }},
        {"a font named longer than a token", 601, {true, false},
         [](WT_Stream& s) {
             WT_Font font;
             font.font_name().set(longName());
             return font.serialize(s);
         }},
        {"a viewport named longer than a token", 601, {true, false}, [](WT_Stream& s) { return WT_Viewport(longName(), square()).serialize(s); }},
        {"user data described longer than a token", 601, {true, false},
         [](WT_Stream& s) { return WT_User_Data(longName(), {1, 2}).serialize(s); }},
        {"an embed of a type longer than a token", 601, {true, false},
         [](WT_Stream& s) {
             WT_Embed embed;
             embed.mime_type() = longName();
             return embed.serialize(s);
         }},
        {"a font extension named longer than a token", 601, {true, false},
         [](WT_Stream& s) { return WT_Font_Extension(longName(), WT_Stream_String("b")).serialize(s); }},
        {"a trusted font named longer than a token", 601, {true, false},
         [](WT_Stream& s) {
             WT_Trusted_Font_List fonts;
             fonts.add(longName());
             return fonts.serialize(s);
         }},
        {"a view named longer than a token", 601, {true, false}, [](WT_Stream& s) { return WT_View(longName()).serialize(s); }},
        {"a group named longer than a token in an old stream", 550, {true, false},
         [](WT_Stream& s) { return WT_Group_Begin(longName()).serialize(s); }},
        {"a creation time described longer than a token", 601, {false},
         [](WT_Stream& s) {
             WT_Created created;
             created.set(5, longName(), WT_Stream_String("id"));
             return created.serialize(s);
         }},
    };
    return table;
}

TEST(Refusals, ARefusedObjectWritesNothingAndTheStreamStaysWhole)
{
    for (const Refusal& refusal : refusals()) {
        for (bool binary : refusal.forms) {
            std::string label = std::string(refusal.what) + (binary ? " (binary)" : " (ASCII)");
            Written out(refusal.version, binary);
            WT_Point before = out.stream.current_point();
            EXPECT_NE(refusal.write(out.stream), OK) << label;
            EXPECT_EQ(out.file.data.size(), 12u) << label << ": " << out.file.data;
            EXPECT_EQ(out.stream.current_point(), before) << label;
            EXPECT_TRUE(out.stream.directory().empty()) << label;
            EXPECT_TRUE(out.stream.layer_list().is_empty()) << label;
            // The options the case set matter no more to the rest.
            out.stream.options().apply_transform = false;
            ASSERT_EQ(out.stream.close(), OK) << label;
            EXPECT_EQ(out.file.data, emptyStream(refusal.version, binary)) << label;
            EXPECT_EQ(readToTheEnd(out.file.data), WT_Result::End_Of_Stream) << label;
            if (!binary) {
                EXPECT_TRUE(asciiFramed(out.file.data)) << label << ": " << out.file.data;
            }
        }
    }
}

// A font that cannot be written is refused with each text that needs it,
// and nothing of it reaches the stream; once it can be written, it goes in
// front of the next text.
TEST(Refusals, ARefusedFontLeavesNoPartOfItsOpcodeBehind)
{
    struct Case {
        const char* what;
        std::function<void(WT_Font&)> refuse;
        std::function<void(WT_Font&)> mend;
        const char* written;
    } cases[] = {
        {"family", [](WT_Font& f) { f.family().set(3); }, [](WT_Font& f) { f.family().set(0x20); },
         "\r\n(Font (Name Sans) (Charset DEFAULT) (Family swiss))"},
        {"pitch", [](WT_Font& f) { f.pitch().set(7); }, [](WT_Font& f) { f.pitch().set(1); },
         "\r\n(Font (Name Sans) (Charset DEFAULT) (Pitch fixed))"},
    };
    for (const Case& c : cases) {
        Written out(601, false);
        WT_Font& desired = out.stream.desired_rendition().font();
        desired.font_name().set(WT_Stream_String("Sans"));
        desired.charset().set(1);
        c.refuse(desired);
        WT_Text text(WT_Point(1, 2), WT_Stream_String("a"));
        EXPECT_EQ(text.serialize(out.stream), WT_Result::Internal_Error) << c.what;
        EXPECT_EQ(text.serialize(out.stream), WT_Result::Internal_Error) << c.what;
        EXPECT_EQ(out.file.data, "(Y2D V06.01)") << c.what;
        // The current font is still the one in force, not the refused one.
        EXPECT_TRUE(out.stream.rendition().font() == WT_Font()) << c.what;

        c.mend(out.stream.desired_rendition().font());
        ASSERT_EQ(text.serialize(out.stream), OK) << c.what;
        ASSERT_EQ(out.stream.close(), OK) << c.what;
        EXPECT_EQ(out.file.data, std::string("(Y2D V06.01)") + c.written + "\r\n   (Text 1,2 a)\r\n(EndOfKVX)\r\n")
            << c.what;
        EXPECT_TRUE(asciiFramed(out.file.data)) << c.what;
        EXPECT_EQ(readToTheEnd(out.file.data), WT_Result::End_Of_Stream) << c.what;
    }
}

// An attribute refused while it is synced is not taken for written: the
// current rendition keeps what the stream holds.
TEST(Refusals, ARefusedSyncLeavesTheCurrentRenditionAsItWas)
{
    Written out(600, true);
    WT_Attribute_State& desired = out.stream.desired_rendition();
    desired.delineate() = WT_Delineate(true);
    EXPECT_EQ(desired.sync(out.stream, WT_Attribute_State::Delineate_Bit), WT_Result::Not_Valid_Here);
    EXPECT_FALSE(out.stream.rendition().delineate().delineate());

    const WT_Point corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    out.stream.options().target_version = 601;
    EXPECT_EQ(WT_Inked_Area(corners).sync(out.stream), WT_Result::Not_Valid_Here);
    EXPECT_TRUE(out.stream.rendition().drawing_settings().inked_area() == WT_Inked_Area());
    EXPECT_EQ(out.file.data, "(Y2D V06.00)");

    // What a refused group wrote inside is taken back with its bytes.
    WT_Overpost overpost;
    overpost.add(new WT_Color(1, 2, 3));
    overpost.add(new WT_Polymarker(2, kTwo, true));
    EXPECT_EQ(overpost.serialize(out.stream), WT_Result::Not_Valid_Here);
    EXPECT_TRUE(out.stream.rendition().color() == WT_Color());
    EXPECT_EQ(out.file.data, "(Y2D V06.00)");
}

// A refused group takes back the URLs it marked as written with its bytes:
// the next drawable of such a URL defines it, and one defined before the
// group stays known by its index.
TEST(Refusals, ARefusedGroupTakesBackTheURLsItDefined)
{
    Written out(601, false);
    out.stream.options().allow_drawable_merging = false;
    WT_Attribute_State& desired = out.stream.desired_rendition();
    const WT_URL_Item known(1, WT_Stream_String("http://a"), WT_Stream_String(""));
    const WT_URL_Item fresh(2, WT_Stream_String("http://b"), WT_Stream_String(""));
    desired.url_list().add(known);
    desired.url_list().add(fresh);
    desired.url().url().add(known);
    ASSERT_EQ(WT_Polyline(2, kTwo, true).serialize(out.stream), OK);
    std::string before = out.file.data;

    WT_Overpost overpost;
    WT_URL* url = new WT_URL;
    url->url().add(known);
    url->url().add(fresh);
    overpost.add(url);
    fillWithALineAndAMarker(overpost);
    EXPECT_EQ(overpost.serialize(out.stream), WT_Result::Not_Valid_Here);
    EXPECT_EQ(out.file.data, before);

    desired.url().url().add(fresh);
    ASSERT_EQ(WT_Polyline(2, kTwo, true).serialize(out.stream), OK);
    EXPECT_EQ(out.file.data.substr(before.size()), "\r\n(URL 1 (2 http://b ''))\r\n   L 1,2 30,40");
}

// The bytes of a write that failed may be anywhere in the file: close
// reports the failure though the trailer went out.
WT_Result failingWrite(WT_Stream& stream, size_t count, const void* data)
{
    stream.stream_write_action = &y2dMemoryWrite;
    (void)count;
    (void)data;
    return WT_Result::Write_Failed;
}

TEST(Refusals, CloseReportsAWriteThatFailedOnTheWay)
{
    for (bool binary : {true, false}) {
        Written out(601, binary);
        out.stream.stream_write_action = &failingWrite;
        EXPECT_EQ(WT_Color(1, 2, 3).serialize(out.stream), WT_Result::Write_Failed);
        EXPECT_EQ(WT_Color(4, 5, 6).serialize(out.stream), OK);
        EXPECT_EQ(out.stream.close(), WT_Result::Write_Failed) << binary;
        EXPECT_EQ(out.file.closes, 1);
        // The next file starts whole.
        ASSERT_EQ(out.openForWrite(), OK);
        EXPECT_EQ(out.stream.close(), OK);
    }
}

} // namespace
