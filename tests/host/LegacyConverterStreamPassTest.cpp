// What the legacy converter's stream pass makes of every kind of object a
// drawing holds: copied into the converted stream as it was, dropped, moved
// into a sheet property, and, for drawables, counted into the extents that
// place the drawing on its paper.
#include "LegacyConverterSupport.h"

#include "host/Document.h"
#include "host/PackageReader.h"
#include "host/Y2DBuffer.h"
#include "kvx/package/sections/Paper.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/sections/SheetSection.h"

#include "y2d/drawables/Ellipse.h"
#include "y2d/text/EmbeddedFont.h"
#include "y2d/drawables/Gouraud.h"
#include "y2d/info/Group.h"
#include "y2d/drawables/Group4PNGImage.h"
#include "y2d/drawables/Image.h"
#include "y2d/values/Origin.h"
#include "y2d/drawables/Polygon.h"
#include "y2d/drawables/Polyline.h"
#include "y2d/drawables/Polymarker.h"
#include "y2d/blocks/GuidList.h"
#include "y2d/blocks/SignData.h"
#include "y2d/stream/Stream.h"
#include "y2d/text/Text.h"
#include "y2d/drawables/TriangleStrip.h"
#include "y2d/text/TrustedFontList.h"
#include "y2d/info/UnrecognisedOpcode.h"
#include "y2d/info/UserData.h"
#include "y2d/text/Embed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// --- The drawing ------------------------------------------------------------

template <typename Text>
void write_text(WT_Stream& stream, const char* value)
{
    Text text;
    text.set_string(WT_Stream_String(value));
    // A failed ASSERT leaves only this helper; the test that called it goes on until it asks
    // HasFatalFailure.
    ASSERT_EQ(text.serialize(stream), WT_Result::Success) << value;
}

template <typename Time>
void write_time(WT_Stream& stream, int32_t seconds)
{
    Time time;
    // Seconds count from the start of 1970. The two strings stay empty here; the drawing by hand
    // fills them for one of its times.
    time.set(seconds, WT_Stream_String(""), WT_Stream_String(""));
    ASSERT_EQ(time.serialize(stream), WT_Result::Success) << seconds;
}

void write(WT_Stream& stream, const WT_Object& object)
{
    ASSERT_EQ(object.serialize(stream), WT_Result::Success) << object.object_id();
}

// A line from (x, 0) to (x + 100, 50). Besides being an object of its own, it serves as the
// drawable that brings the attributes set before it into the stream.
void line(WT_Stream& stream, int32_t x)
{
    WT_Point points[2] = {{x, 0}, {x + 100, 50}};
    write(stream, WT_Polyline(2, points, true));
}

// Every kind of object the writer writes at the version, each attribute
// before a drawable that needs it.
void write_every_kind(WT_Stream& stream, int32_t version)
{
    // Each text has a value of its own, so two kinds taken for one another would show in the
    // sheet's properties.
    write_text<WT_Author>(stream, "A. Draughtsman");
    write_text<WT_Creator>(stream, "Planwriter 7");
    write_text<WT_Description>(stream, "Ground floor");
    write_text<WT_Keywords>(stream, "plan ground");
    write_text<WT_Comments>(stream, "checked twice");
    write_text<WT_Copyright>(stream, "Nobody 1999");
    write_text<WT_Subject>(stream, "housing");
    write_text<WT_Title>(stream, "The plan");
    write_text<WT_Source_Filename>(stream, "plan.src");
    write_time<WT_Created>(stream, 86400);
    write_time<WT_Modified>(stream, 2 * 86400);
    write_time<WT_Source_Created>(stream, 3 * 86400);
    // Whole days tell the four times apart; the last adds 3661 seconds, which is 1:01:01, so
    // hours, minutes and seconds are tested as well: 1970-01-05T01:01:01.
    write_time<WT_Source_Modified>(stream, 4 * 86400 + 3661);

    WT_Transform_4x4 scale;
    // Elements 0 and 5 are the x and y scales on the diagonal of the 4x4 matrix; the others stay
    // as constructed.
    scale.elements()[0] = scale.elements()[5] = 0.01;
    write(stream, WT_Units(WT_Stream_String("m"), scale));
    // The 6.00 drawing therefore has no background, and its sheet is expected to keep white paper.
    if (version < 600)
        write(stream, WT_Background(WT_Color(10, 20, 200)));
    write(stream, WT_Origin(WT_Point(50, 60)));

    // A reference to the stream's own state. Assigning to it writes nothing; a later drawable
    // brings out what it needs, so the order of attributes and drawables below matters.
    WT_Attribute_State& desired = stream.desired_rendition();
    desired.color() = WT_Color(200, 10, 20);
    desired.line_weight() = WT_Line_Weight(30);
    desired.line_style().set<WT_Line_Join_Kind>(WT_Line_Style::Round_Join);
    desired.line_pattern() = WT_Line_Pattern(WT_Line_Pattern::Dashed);
    const int16_t dashes[4] = {10, 5, 2, 5};
    desired.dash_pattern() = WT_Dash_Pattern(120, 4, dashes);
    desired.fill_pattern() = WT_Fill_Pattern(WT_Fill_Pattern::Checkerboard);
    desired.pen_pattern() = WT_Pen_Pattern(5);
    desired.lines_overwrite() = WT_Lines_Overwrite(WT_Lines_Overwrite::Transparent);
    desired.layer() = WT_Layer(3, WT_Stream_String("walls"));
    // Older drawings get their nodes from the groups further down instead.
    if (version >= 600)
        desired.node() = WT_Node(stream, 4, "door");
    desired.code_page() = WT_Code_Page(1250);
    desired.url().url().add(WT_URL_Item(2, WT_Stream_String("http://a.example/plan"), WT_Stream_String("plan")));
    // Set here, but no drawable writes it, so it is the drawing by hand that puts this kind into a
    // stream.
    desired.projection() = WT_Projection(WT_Projection::Stretch);
    line(stream, 0);
    // Gives the pass a drawable under each current node: the line at 10 under hall (0), the one at
    // 20 under rooms (1), and the one at 30 under hall again. These are the three nodes listed as
    // extras for the 0.55 case. The first group is left open.
    if (version < 600) {
        // Each group makes a node current, the end the first group's again.
        write(stream, WT_Group_Begin(WT_Stream_String("hall")));
        line(stream, 10);
        write(stream, WT_Group_Begin(WT_Stream_String("rooms")));
        line(stream, 20);
        write(stream, WT_Group_End());
        line(stream, 30);
    }

    // On for the polygon, the strip and the filled ellipse, then off again, so the fill is written
    // in both states.
    desired.fill() = WT_Fill(true);
    WT_Point triangle[3] = {{0, 0}, {300, 0}, {0, 300}};
    write(stream, WT_Polygon(3, triangle, true));
    WT_Point strip[4] = {{0, 400}, {100, 400}, {0, 500}, {100, 500}};
    write(stream, WT_Triangle_Strip(4, strip, true));
    write(stream, WT_Filled_Ellipse(WT_Point(1000, 1000), 200, 100));
    desired.fill() = WT_Fill(false);
    line(stream, 200);
    // A quarter of an ellipse.
    write(stream, WT_Outline_Ellipse(WT_Point(2000, 1000), 300, 150, 0, 16384, 0));

    desired.marker_size() = WT_Marker_Size(40);
    desired.marker_glyph() = WT_Marker_Glyph(3);
    WT_Point marks[2] = {{500, 500}, {600, 650}};
    write(stream, WT_Polymarker(2, marks, true));

    WT_Point fan[3] = {{0, 2000}, {400, 2000}, {200, 2300}};
    // One colour for each of the three points; both Gouraud kinds share the points and the
    // colours.
    const WT_Color_Value shades[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    write(stream, WT_Gouraud_Triangle_Strip(3, fan, shades, true));
    write(stream, WT_Gouraud_Polyline(3, fan, shades, true));

    WT_Point outline[4] = {{3000, 0}, {3400, 0}, {3400, 300}, {3000, 300}};
    // One contour of four points. The clip of the viewport at the end uses the same count.
    const int32_t counts[1] = {4};
    write(stream, WT_Contour(1, counts, 4, outline, true));

    // The text attributes are set together before the label, which is the drawable that can need
    // them.
    desired.font() = WT_Font(WT_Stream_String("Serif Plan"), true, false, false, 0, 0, 0, 250, 0, 1024, 1024, 0, 0);
    desired.font_extension() = WT_Font_Extension(WT_Stream_String("Serif Plan"), WT_Stream_String("Serif Plan Bold"));
    desired.contrast_color() = WT_Contrast_Color(WT_Color_Value(0, 0, 0));
    desired.text_background() = WT_Text_Background(WT_Text_Background::Solid, 4);
    desired.text_halign() = WT_Text_HAlign(1);
    WT_Text label(WT_Point(4000, 4000), WT_Stream_String("Kitchen"));
    const WT_Point corners[4] = {{4000, 4000}, {4900, 4300}, {4900, 4300}, {4000, 4300}};
    label.bounds_option().set_bounds(corners);
    write(stream, label);

    const WT_Color_Value palette[4] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
    WT_Color_Map map;
    map.set(4, palette, stream);
    // One index for each of the 2 x 2 pixels, so every entry of the palette is used once.
    const uint8_t indices[4] = {0, 1, 2, 3};
    // The indexed image below is given no map, while the mapped one gets the map itself; both
    // kinds of reference are covered.
    desired.color_map() = map;
    write(stream, WT_Image(2, 2, WT_Image::Indexed, 1, nullptr, 4, indices, WT_Point(5000, 0), WT_Point(5200, 200),
                           true));
    write(stream, WT_Image(2, 2, WT_Image::Mapped, 2, &map, 4, indices, WT_Point(5300, 0), WT_Point(5500, 200),
                           true));
    // Three bytes for each of the 2 x 2 pixels, 12 in all.
    const uint8_t rgb[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    write(stream, WT_Image(2, 2, WT_Image::RGB, 3, nullptr, 12, rgb, WT_Point(5600, 0), WT_Point(5800, 200), true));
    // Eight bytes are far too few for a picture; the case relies on image data being carried over
    // as bytes, not decoded.
    const uint8_t png[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    write(stream, WT_Group4_PNG_Image(1, 1, WT_Image::PNG, 4, nullptr, 8, png, WT_Point(5900, 0),
                                      WT_Point(6000, 100), true));
    const uint8_t group4[4] = {0x26, 0xA0, 0x00, 0x10};
    write(stream, WT_Group4_PNG_Image(8, 8, WT_Image::Group4, 5, nullptr, 4, group4, WT_Point(6100, 0),
                                      WT_Point(6200, 100), true));

    write(stream, WT_Named_View(WT_Box(WT_Point(0, 0), WT_Point(500, 500)), WT_Stream_String("corner")));
    // The list type has no row in kKinds, so its two views must read back as single WT_Named_View
    // objects; a kind without a row fails the test.
    WT_Named_View_List views;
    views.add(WT_Named_View(WT_Box(WT_Point(0, 0), WT_Point(900, 900)), WT_Stream_String("all")));
    views.add(WT_Named_View(WT_Box(WT_Point(100, 100), WT_Point(200, 200)), WT_Stream_String("door")));
    write(stream, views);
    write(stream, WT_View(WT_Box(WT_Point(0, 0), WT_Point(800, 600))));
    write(stream, WT_User_Data(WT_Stream_String("survey"), std::vector<uint8_t>{1, 2, 3, 250}));
    write(stream, WT_Plot_Optimized(true));
    WT_Embed embed;
    embed.mime_type() = WT_Stream_String("text/plain");
    embed.extra_1() = WT_Stream_String("notes.txt");
    write(stream, embed);
    write(stream, WT_Embedded_Font(1, 2, 3, std::vector<uint8_t>{'S', 'e', 'r'}, std::vector<uint8_t>{'P'},
                                   std::vector<uint8_t>{0, 1, 2, 3}));
    WT_Trusted_Font_List trusted;
    trusted.add(WT_Stream_String("Serif Plan"));
    write(stream, trusted);

    // Shared by this identifier and the one in the signed block list below.
    const uint8_t data4[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    write(stream, WT_Guid(0x12345678, 0x9ABC, 0xDEF0, data4));
    write(stream, WT_FileTime(1000000, 0));
    write(stream, WT_Block_Meaning(4));
    write(stream, WT_Encryption(1));
    write(stream, WT_Orientation(2));
    write(stream, WT_Alignment(1));
    WT_Password password;
    // Four bytes are given and the language sets the other 28 to zero, so set gets a full array.
    const uint8_t secret[32] = {'o', 'p', 'e', 'n'};
    password.set(secret);
    write(stream, password);
    // The 0.55 drawing is the only one with these two kinds. Without them the check at the end of
    // the test would report their rows as unused.
    if (version < 600) {
        const WT_Point inked[4] = {{0, 0}, {900, 0}, {900, 900}, {0, 900}};
        write(stream, WT_Inked_Area(inked));
        WT_Guid_List signed_blocks;
        signed_blocks.add(WT_Guid(1, 2, 3, data4));
        write(stream, WT_Sign_Data(signed_blocks, std::vector<uint8_t>{9, 8, 7}));
    }

    // A clipping viewport, then a drawable inside it.
    WT_Point clip[4] = {{0, 0}, {7000, 0}, {7000, 5000}, {0, 5000}};
    // The contour takes its point count from the array used for the plain contour above, so both
    // must have four points.
    WT_Viewport viewport(WT_Stream_String("frame"), WT_Contour(1, counts, 4, clip, true));
    viewport.set_units(WT_Units(WT_Stream_String("m"), scale));
    // Set last, so no earlier drawable is clipped. The line after it is what writes the viewport.
    desired.viewport() = viewport;
    line(stream, 400);
}

void write_drawing(const std::string& path, int32_t version)
{
    // The writing callback gets only the stream, so the version is captured by value.
    kvxWriteDrawing(path, version, [version](WT_Stream& stream) { write_every_kind(stream, version); });
}

// The drawing by hand in the ASCII form of version 0.55: every kind that
// form holds, with other values than the written drawing.
const char kHandDrawing[] =
    "(KVX V05.50)\r\n"
    "(Author 'B. Surveyor')(Creator 'By hand')(Description 'Site')(Keywords site)\r\n"
    "(Comments 'in ink')(Copyright none)(Subject 'site survey')(Title 'Site plan')(SourceFilename site.src)\r\n"
    "(Created 0 '' '')(Modified 60 'a' 'b')(SourceCreated 3600 '' '')(SourceModified 90061 '' '')\r\n"
    "(Units ft ((0.5 0 0 0) (0 0.5 0 0) (0 0 1 0) (0 0 0 1)))\r\n"
    "(Background 255,128,0,255)\r\n"
    "(Color 0,0,255,255)(LineWeight 12)(LinePattern Dotted)(Layer 7 roads)(Projection chop)\r\n"
    "(CodePage 1251)(URL (5 'http://b.example/site' site))\r\n"
    "(GroupBegin gate)P 3 0,0 50,50 100,0\r\n"
    "(GroupBegin yard)L 0,100 100,100\r\n"
    "(GroupEnd)L 0,200 100,200\r\n"
    "F P 3 0,0 30,0 0,30 f\r\n"
    "(Ellipse 500,500 50,25 0,32768 0)\r\n"
    "S 20 G 2 M 1 700,700\r\n"
    "T 3 0,900 90,900 0,990\r\n"
    "(Contour 1 3 800,0 900,0 900,100)\r\n"
    "(Font (Name 'Sans') (Height 100))(FontExtension 'Sans' 'Sans Wide')(TextHAlign Right)\r\n"
    "(Text 10,10 'Gate way' (Bounds 10,10 90,30 90,30 10,30))\r\n"
    "(ColorMap 2 0,0,0,255 255,255,255,255)\r\n"
    "(Image 'indexed' 7 2,1 0,0 20,10 (2 0001))\r\n"
    "(Image 'RGB' 8 1,1 30,0 40,10 (3 FF8000))\r\n"
    "(Group4PNGImage 'PNG' 9 1,1 50,0 60,10 (4 89504E47))\r\n"
    "(NamedView 0,0 50,50 gate)(View 0,0 500,500)(UserData 'memo' 2 ABCD)(PlotOptimized 1)\r\n"
    "(Embed 'text/plain/;' 'a.txt' '' '')(TrustedFontList 'Sans')\r\n"
    "(Guid 7 8 9 0102030405060708)(Time 00000000005 00000000000)(BlockMeaning 'Seal     ')\r\n"
    "(Encryption 'None     ')(Orientation 'Decoupled       ')(Alignment 'Align_Left        ')\r\n"
    "(Psswd 'abcdefghijklmnopqrstuvwxyz012345')\r\n"
    "(SurveyNote 1 (2 3))\r\n"
    "(Viewport frame (Contour 1 4 0,0 1000,0 1000,1000 0,1000))L 10,10 20,20\r\n"
    "(EndOfKVX)\r\n";

// What each kind of object read from a drawing becomes.
enum class Becomes {
    // Compared by its printed form as well as its kind, so an object whose values changed counts
    // as lost.
    Kept,    // written to the converted stream as it was read
    Dropped, // not written
    KeptUnlessASCII, // written, unless the converted stream is ASCII
};

// One row for each kind; case_of takes the first row that matches, so a second one for the same
// kind would have no effect.
struct Kind_Case {
    const char* kind;
    Becomes becomes;
    const char* property; // the sheet property it gives, or none
};

// Checked in both directions: an object read from a drawing whose kind has no row fails, and so
// does a row whose kind no drawing holds. A new kind needs a row here and an object in at least
// one of the drawings.
const Kind_Case kKinds[] = {
    // Drawables.
    {"WT_Polyline", Becomes::Kept, nullptr},
    {"WT_Polygon", Becomes::Kept, nullptr},
    {"WT_Polymarker", Becomes::Kept, nullptr},
    {"WT_Triangle_Strip", Becomes::Kept, nullptr},
    {"WT_Gouraud_Polyline", Becomes::Kept, nullptr},
    {"WT_Gouraud_Triangle_Strip", Becomes::Kept, nullptr},
    {"WT_Contour", Becomes::Kept, nullptr},
    {"WT_Filled_Ellipse", Becomes::Kept, nullptr},
    {"WT_Outline_Ellipse", Becomes::Kept, nullptr},
    {"WT_Text", Becomes::Kept, nullptr},
    {"WT_Image", Becomes::Kept, nullptr},
    {"WT_Group4_PNG_Image", Becomes::Kept, nullptr},
    // Attributes, written before the next drawable that needs them.
    {"WT_Color", Becomes::Kept, nullptr},
    {"WT_Color_Map", Becomes::Kept, nullptr},
    {"WT_Code_Page", Becomes::Kept, nullptr},
    {"WT_Dash_Pattern", Becomes::Kept, nullptr},
    {"WT_Fill", Becomes::Kept, nullptr},
    {"WT_Fill_Pattern", Becomes::Kept, nullptr},
    {"WT_Font", Becomes::Kept, nullptr},
    {"WT_Font_Extension", Becomes::Kept, nullptr},
    {"WT_Layer", Becomes::Kept, nullptr},
    {"WT_Line_Pattern", Becomes::Kept, nullptr},
    {"WT_Line_Style", Becomes::Kept, nullptr},
    {"WT_Line_Weight", Becomes::Kept, nullptr},
    {"WT_Marker_Size", Becomes::Kept, nullptr},
    {"WT_Marker_Glyph", Becomes::Kept, nullptr},
    {"WT_Lines_Overwrite", Becomes::Kept, nullptr},
    {"WT_Pen_Pattern", Becomes::Kept, nullptr},
    {"WT_URL", Becomes::Kept, nullptr},
    {"WT_Node", Becomes::Kept, nullptr},
    {"WT_Viewport", Becomes::Kept, nullptr},
    // Copied like the others, but no drawable writes a projection.
    {"WT_Projection", Becomes::Dropped, nullptr},
    // Attributes the pass leaves to the reading stream.
    {"WT_Contrast_Color", Becomes::Dropped, nullptr},
    {"WT_Text_Background", Becomes::Dropped, nullptr},
    {"WT_Text_HAlign", Becomes::Dropped, nullptr},
    // Groups only make their node current (see the extras).
    {"WT_Group_Begin", Becomes::Dropped, nullptr},
    {"WT_Group_End", Becomes::Dropped, nullptr},
    {"WT_Units", Becomes::Kept, nullptr},
    {"WT_Origin", Becomes::KeptUnlessASCII, nullptr},
    {"WT_Background", Becomes::Dropped, nullptr},
    {"WT_Named_View", Becomes::Kept, nullptr},
    {"WT_View", Becomes::Kept, nullptr},
    {"WT_User_Data", Becomes::Kept, nullptr},
    {"WT_Plot_Optimized", Becomes::Kept, nullptr},
    {"WT_Embed", Becomes::Kept, nullptr},
    {"WT_Embedded_Font", Becomes::Kept, nullptr},
    {"WT_Trusted_Font_List", Becomes::Kept, nullptr},
    {"WT_Unrecognised_Opcode", Becomes::Kept, nullptr},
    // Informational texts and times.
    {"WT_Author", Becomes::Kept, "author"},
    {"WT_Creator", Becomes::Kept, nullptr},
    {"WT_Description", Becomes::Kept, "description"},
    {"WT_Keywords", Becomes::Kept, "Keywords"},
    {"WT_Comments", Becomes::Dropped, "Comments"},
    {"WT_Copyright", Becomes::Dropped, "Copyright"},
    {"WT_Subject", Becomes::Dropped, "Subject"},
    {"WT_Title", Becomes::Dropped, nullptr},
    {"WT_Source_Filename", Becomes::Dropped, nullptr},
    {"WT_Created", Becomes::Dropped, "creationTime"},
    {"WT_Modified", Becomes::Dropped, "modificationTime"},
    {"WT_Source_Created", Becomes::Dropped, "sourceCreationTime"},
    {"WT_Source_Modified", Becomes::Dropped, "sourceModificationTime"},
    // Block-level opcodes.
    {"WT_Alignment", Becomes::Dropped, nullptr},
    {"WT_Block_Meaning", Becomes::Dropped, nullptr},
    {"WT_Encryption", Becomes::Dropped, nullptr},
    {"WT_FileTime", Becomes::Dropped, nullptr},
    {"WT_Guid", Becomes::Dropped, nullptr},
    {"WT_Inked_Area", Becomes::Dropped, nullptr},
    {"WT_Orientation", Becomes::Dropped, nullptr},
    {"WT_Password", Becomes::Dropped, nullptr},
    {"WT_Sign_Data", Becomes::Dropped, nullptr},
    // The stream's own frame.
    {"WT_Stream_Header", Becomes::Kept, nullptr},
    {"WT_Directory", Becomes::Dropped, nullptr},
    {"WT_End_Of_KVX", Becomes::Kept, nullptr},
};

// The row for the kind, or null if there is none; the test reports a null as a failure and does
// not pass over it.
const Kind_Case* case_of(const std::string& kind)
{
    for (const Kind_Case& c : kKinds)
        if (kind == c.kind)
            return &c;
    return nullptr;
}

// A drawing to convert and what its sheet must show.
struct Drawing_Case {
    const char* name;
    // Writes the drawing to the path it is given.
    std::function<void(const std::string&)> make;
    // The converter's switch. The test expects compressed output for "/c" alone and treats "/a" as
    // ASCII, which decides what happens to an origin.
    const char* mode;
    // The sheet's properties in order, "name=value".
    std::vector<std::string> properties;
    // The first component of the background is in the lowest byte: 255,128,0 gives 0x000080FF.
    uint32_t paper_color;
    // Objects the converted stream holds that the drawing does not, as
    // "kind form".
    std::vector<std::string> extras;
};

// The properties as "name=value" in the order of the container. Callers compare whole lists, so a
// changed order fails as much as a missing property.
std::vector<std::string> properties_of(KVXToolkit::KVXSection* sheet)
{
    std::vector<std::string> found;
    KVXCore::KVXPointer<KVXToolkit::KVXPropertyContainer::PropertyIterator> it(
        sheet->getPropertiesInOrder(KVXCore::KVXString()));
    // A null iterator counts as no properties.
    for (; it && it->valid(); it->next())
        found.push_back(it->get()->name().toUTF8<std::string>() + "=" + it->get()->value().toUTF8<std::string>());
    return found;
}

// Times are written in the zone of the process; the cases are in UTC.
class Zone {
public:
    explicit Zone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        // Remembers whether TZ was set at all, since an empty value and no value are restored
        // differently.
        _had = old != nullptr;
        // Copied now, because setenv may change or free the text that getenv returned.
        _old = old ? old : "";
        setenv("TZ", zone, 1);
        // Makes the C library read the new value; changing the environment alone need not affect
        // local times.
        tzset();
    }
    // Puts the old zone back when the scope ends, also when the test returns early after a
    // failure.
    ~Zone()
    {
        if (_had)
            setenv("TZ", _old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool _had;
    std::string _old;
};

TEST_F(LegacyConverter, EveryKindOfObjectBecomesWhatThePassMakesOfIt)
{
    // Named, so that it lasts to the end of the test; an unnamed object would restore the old zone
    // before the first conversion.
    Zone utc("UTC0");
    // Shared by both written drawings, which differ in version but hold the same texts and times.
    const std::vector<std::string> written_properties = {
        "author=A. Draughtsman", "description=Ground floor", "Keywords=plan ground", "Comments=checked twice",
        "Copyright=Nobody 1999", "Subject=housing", "creationTime=1970-01-02T00:00:00.000Z",
        "modificationTime=1970-01-03T00:00:00.000Z", "sourceCreationTime=1970-01-04T00:00:00.000Z",
        "sourceModificationTime=1970-01-05T01:01:01.000Z",
    };
    // Each drawing is converted with another switch, so the three together cover compressed, ASCII
    // and "/b" output.
    const Drawing_Case drawings[] = {
        {"written 0.55", [](const std::string& path) { write_drawing(path, 550); }, "/c", written_properties,
         // The background 10,20,200 with red in the high byte.
         0x00C8140A,
         // The groups' nodes, numbered as the groups came.
         {"WT_Node \r\n(Node 0 hall)", "WT_Node \r\n(Node 1 rooms)", "WT_Node \r\n(Node 0 hall)"}},
        {"written 6.00", [](const std::string& path) { write_drawing(path, 600); }, "/a", written_properties,
         0x00FFFFFF, {}},
        {"by hand", [](const std::string& path) { std::ofstream(path, std::ios::binary) << kHandDrawing; }, "/b",
         {"author=B. Surveyor", "description=Site", "Keywords=site", "Comments=in ink", "Copyright=none",
          "Subject=site survey", "creationTime=1970-01-01T00:00:00.000Z", "modificationTime=1970-01-01T00:01:00.000Z",
          "sourceCreationTime=1970-01-01T01:00:00.000Z", "sourceModificationTime=1970-01-02T01:01:01.000Z"},
         0x000080FF, {"WT_Node \r\n(Node 0 gate)", "WT_Node \r\n(Node 1 yard)", "WT_Node \r\n(Node 0 gate)"}},
    };
    KVXTestTempDir dir;
    // Gathered over all three drawings and checked only after the loop, since no single drawing
    // holds every kind.
    std::set<std::string> kinds_seen;
    for (const Drawing_Case& drawing : drawings) {
        SCOPED_TRACE(drawing.name);
        KVXHost::HostDocument document;
        std::vector<KVXSeenObject> before, after;
        kvxConvertAndRead(drawing.make, dir, drawing.mode, document, before, after);
        // A fatal failure inside the helper ends only the helper, and the lists may then be
        // incomplete.
        if (HasFatalFailure())
            return;
        std::string trace = kvxTrace(before, after);

        // A multiset ignores the order but counts repeats: a node that should be written twice and
        // comes once is a failure.
        std::multiset<std::string> written;
        size_t compressed = 0;
        for (const KVXSeenObject& s : after) {
            // The frame of the compressed output.
            if (s.kind == "WT_Compression_Marker")
                ++compressed;
            else
                written.insert(s.kind + " " + s.form);
        }
        // Works both ways: "/c" must leave at least one marker, and the other modes none.
        EXPECT_EQ(compressed != 0, std::string(drawing.mode) == "/c");
        // Starts with what the conversion adds, then takes in each object read from the drawing
        // that should survive.
        std::multiset<std::string> expected(drawing.extras.begin(), drawing.extras.end());
        for (const KVXSeenObject& s : before) {
            kinds_seen.insert(s.kind);
            const Kind_Case* c = case_of(s.kind);
            if (!c) {
                ADD_FAILURE() << s.kind << " has no case\n" << trace;
                // Goes on after the failure, so one run names every kind that lacks a row.
                continue;
            }
            // The origin shows the difference: the 0.55 drawing goes to "/c" and must keep it, the
            // 6.00 drawing goes to "/a" and must lose it.
            bool kept = c->becomes == Becomes::Kept ||
                        (c->becomes == Becomes::KeptUnlessASCII && std::string(drawing.mode) != "/a");
            if (kept)
                expected.insert(s.kind + " " + s.form);
        }
        // Every object kept as it was read, nothing else.
        EXPECT_EQ(written, expected) << trace;

        KVXToolkit::KVXSection* sheet = document.sections()[0]->toolkitSection();
        std::vector<std::string> properties = drawing.properties;
        // Expected on every converted sheet, after the properties that come from the drawing.
        properties.push_back("_CompleteTransform=true");
        EXPECT_EQ(properties_of(sheet), properties) << trace;
        // The cast is not checked at run time, so it needs the first section to be an ePlot
        // section.
        const KVXToolkit::KVXPaper* paper = static_cast<KVXToolkit::KVXEPlotSection*>(sheet)->paper();
        // Fatal, because the next line reads through the pointer.
        ASSERT_NE(paper, nullptr);
        EXPECT_EQ(paper->color(), drawing.paper_color);
    }
    // The table is what the drawings hold.
    for (const Kind_Case& c : kKinds)
        EXPECT_EQ(kinds_seen.count(c.kind), 1u) << c.kind << " is in no drawing";
}

// What a drawing's drawables add to its extents: the box the sheet's
// placement recovers, in drawing units.
struct Extents_Case {
    const char* name;
    std::function<void(WT_Stream&)> draw;
    // The lower left and upper right corners, worked out by hand from the points drawn.
    WT_Box box;
    // Ellipses add their arc's points rounded through single precision.
    int32_t tolerance;
};

TEST_F(LegacyConverter, DrawablesWidenTheExtentsThatPlaceTheDrawing)
{
    // The contours are built from pointers to these arrays, and the cases run later, so both must
    // last as long as the test.
    const WT_Point clip[4] = {{0, 0}, {2000, 0}, {2000, 1000}, {0, 1000}};
    const int32_t four[1] = {4};
    auto clipping = [&](WT_Stream& stream) {
        // Only sets the attribute; the next drawable takes the viewport into the stream.
        stream.desired_rendition().viewport() = WT_Viewport(WT_Stream_String("frame"), WT_Contour(1, four, 4, clip, true));
    };
    // For the ellipses the box is the centre plus and minus the radii, 1000 ± 200 by 1000 ± 100.
    // An angle of 65536 is a full turn, so the arc to 16384 covers one quarter and reaches only
    // right and up from its centre.
    const Extents_Case cases[] = {
        {"polyline", [](WT_Stream& s) { line(s, 1000); }, {{1000, 0}, {1100, 50}}, 0},
        {"polygon",
         [](WT_Stream& s) {
             // The limits come from different corners: both minimums from the first point, the
             // largest x from the second, the largest y from the third. Reading just some of the
             // points would give another box.
             WT_Point p[3] = {{-500, -400}, {300, 0}, {0, 700}};
             write(s, WT_Polygon(3, p, true));
         },
         {{-500, -400}, {300, 700}}, 0},
        {"polymarker",
         [](WT_Stream& s) {
             WT_Point p[2] = {{500, 500}, {600, 650}};
             write(s, WT_Polymarker(2, p, true));
         },
         {{500, 500}, {600, 650}}, 0},
        {"triangle strip",
         [](WT_Stream& s) {
             // The last point alone sets both maximums, so a strip that lost its end would show.
             WT_Point p[4] = {{0, 400}, {100, 400}, {0, 500}, {120, 560}};
             write(s, WT_Triangle_Strip(4, p, true));
         },
         {{0, 400}, {120, 560}}, 0},
        {"Gouraud polyline",
         [](WT_Stream& s) {
             WT_Point p[3] = {{0, 2000}, {400, 2100}, {200, 2300}};
             const WT_Color_Value c[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
             write(s, WT_Gouraud_Polyline(3, p, c, true));
         },
         {{0, 2000}, {400, 2300}}, 0},
        {"Gouraud triangles",
         [](WT_Stream& s) {
             WT_Point p[3] = {{-10, 20}, {40, 10}, {20, 80}};
             const WT_Color_Value c[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
             write(s, WT_Gouraud_Triangle_Strip(3, p, c, true));
         },
         {{-10, 10}, {40, 80}}, 0},
        {"contour",
         [&](WT_Stream& s) { write(s, WT_Contour(1, four, 4, clip, true)); },
         {{0, 0}, {2000, 1000}}, 0},
        {"filled ellipse", [](WT_Stream& s) { write(s, WT_Filled_Ellipse(WT_Point(1000, 1000), 200, 100)); },
         {{800, 900}, {1200, 1100}}, 2},
        {"arc", [](WT_Stream& s) { write(s, WT_Outline_Ellipse(WT_Point(2000, 1000), 300, 150, 0, 16384, 0)); },
         {{2000, 1000}, {2300, 1150}}, 2},
        {"text",
         [](WT_Stream& s) {
             WT_Text label(WT_Point(4000, 4000), WT_Stream_String("Kitchen"));
             // The first two corners give the box.
             const WT_Point corners[4] = {{4000, 3900}, {4900, 4300}, {9000, 9000}, {-9000, -9000}};
             label.bounds_option().set_bounds(corners);
             write(s, label);
         },
         {{4000, 3900}, {4900, 4300}}, 0},
        {"RGB image",
         [](WT_Stream& s) {
             const uint8_t rgb[3] = {255, 0, 0};
             // A single pixel stretched between two corners; the corners make the box, not the
             // size in pixels.
             write(s, WT_Image(1, 1, WT_Image::RGB, 3, nullptr, 3, rgb, WT_Point(5600, 10), WT_Point(5800, 200), true));
         },
         {{5600, 10}, {5800, 200}}, 0},
        {"PNG image",
         [](WT_Stream& s) {
             const uint8_t png[4] = {0x89, 'P', 'N', 'G'};
             // Negative corners show that the extents do not start from the origin.
             write(s, WT_Group4_PNG_Image(1, 1, WT_Image::PNG, 4, nullptr, 4, png, WT_Point(-300, -200),
                                          WT_Point(-100, 100), true));
         },
         {{-300, -200}, {-100, 100}}, 0},
        // After a clipping viewport only the clip counts, until a viewport
        // without one.
        {"clipped",
         [&](WT_Stream& s) {
             clipping(s);
             // Far outside the clip, which ends at x = 2000. If the line counted, the box would
             // reach 50100.
             line(s, 50000);
         },
         {{0, 0}, {2000, 1000}}, 0},
        {"clipped, then unclipped",
         [&](WT_Stream& s) {
             clipping(s);
             line(s, 50000);
             // A viewport without a contour ends the clipping. The line at 3000 then widens the
             // box to 3100, while the one at 50000 still leaves no trace.
             s.desired_rendition().viewport() = WT_Viewport();
             line(s, 3000);
         },
         {{0, 0}, {3100, 1000}}, 0},
    };
    KVXTestTempDir dir;
    for (const Extents_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same two names serve every case, each writing over the files of the one before.
        std::string source = dir.file("extents.drw");
        std::string package = dir.file("extents.kvx");
        kvxWriteDrawing(source, 600, c.draw);
        ASSERT_EQ(kvxConvertDrawing(source, package, "/b"), S_OK);
        KVXHost::HostDocument document;
        ASSERT_TRUE(document.load(KVXCore::KVXString(package.c_str())));
        KVXToolkit::KVXGraphicResource* graphics = kvxSheetGraphics(document.sections()[0]->toolkitSection());
        // Fatal, since the transform and the extents are read through this pointer next.
        ASSERT_NE(graphics, nullptr);
        // Paper point = s x drawing point + t.
        const double* t = graphics->transform();
        const double* e = graphics->extents();
        // The scale, taken from the x axis and used for y as well. The checks below turn the
        // placement round: drawing point = (paper point - t) / s.
        double s = t[0];
        // Must hold before the divisions by s.
        ASSERT_GT(s, 0);
        // The added thousandth of a unit absorbs the rounding of the numbers stored in the
        // package.
        double tolerance = c.tolerance + 1e-3;
        EXPECT_NEAR((e[0] - t[12]) / s, c.box.min.x, tolerance);
        EXPECT_NEAR((e[1] - t[13]) / s, c.box.min.y, tolerance);
        EXPECT_NEAR((e[2] - t[12]) / s, c.box.max.x, tolerance);
        EXPECT_NEAR((e[3] - t[13]) / s, c.box.max.y, tolerance);
        // s is what fits the box on letter paper with a tenth to spare.
        double dx = c.box.max.x - c.box.min.x;
        double dy = c.box.max.y - c.box.min.y;
        // A box as wide as it is high counts as portrait.
        bool landscape = dx > dy;
        double w = landscape ? 11 : 8.5;
        double h = landscape ? 8.5 : 11;
        // The smaller ratio wins, so both sides fit. For the polyline, 100 by 50, the paper is 11
        // by 8.5: 11 / 110 = 0.1 against 8.5 / 55 = 0.155, so s is 0.1.
        double fit = std::min(w / (1.1 * dx), h / (1.1 * dy));
        // The tolerance is turned into a share of the shorter side, where an error weighs most.
        // The filled ellipse is 400 by 200, so 2 units allow s to be off by about 1 percent; exact
        // cases allow one part in a billion.
        EXPECT_NEAR(s, fit, fit * (c.tolerance / std::min(dx, dy) + 1e-9));
    }
}

} // namespace
