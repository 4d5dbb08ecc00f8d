// The vocabulary of the stream: which object each opcode makes.
#include "y2d/attributes/Background.h"
#include "y2d/attributes/CodePage.h"
#include "y2d/attributes/Color.h"
#include "y2d/attributes/ColorMap.h"
#include "y2d/attributes/Delineate.h"
#include "y2d/attributes/Fill.h"
#include "y2d/attributes/Layer.h"
#include "y2d/attributes/LineWeight.h"
#include "y2d/attributes/MacroIndex.h"
#include "y2d/attributes/MacroScale.h"
#include "y2d/attributes/MarkerGlyph.h"
#include "y2d/attributes/MarkerSize.h"
#include "y2d/attributes/Projection.h"
#include "y2d/attributes/Visibility.h"
#include "y2d/blocks/BlockEnumerations.h"
#include "y2d/blocks/BlockRef.h"
#include "y2d/blocks/Directory.h"
#include "y2d/blocks/FileTime.h"
#include "y2d/blocks/Guid.h"
#include "y2d/blocks/GuidList.h"
#include "y2d/blocks/Password.h"
#include "y2d/blocks/SignData.h"
#include "y2d/compression/CompressionMarker.h"
#include "y2d/drawables/Contour.h"
#include "y2d/drawables/Ellipse.h"
#include "y2d/drawables/Gouraud.h"
#include "y2d/drawables/Group4PNGImage.h"
#include "y2d/drawables/Image.h"
#include "y2d/drawables/Macro.h"
#include "y2d/drawables/Overpost.h"
#include "y2d/drawables/Polygon.h"
#include "y2d/drawables/Polyline.h"
#include "y2d/drawables/Polymarker.h"
#include "y2d/drawables/TriangleStrip.h"
#include "y2d/info/Group.h"
#include "y2d/info/Metadata.h"
#include "y2d/info/NamedView.h"
#include "y2d/info/PlotInfo.h"
#include "y2d/info/Units.h"
#include "y2d/info/UnrecognisedOpcode.h"
#include "y2d/info/UserData.h"
#include "y2d/nodes/AttributeURL.h"
#include "y2d/nodes/Node.h"
#include "y2d/nodes/URL.h"
#include "y2d/patterns/ContrastColor.h"
#include "y2d/patterns/DashPattern.h"
#include "y2d/patterns/FillPattern.h"
#include "y2d/patterns/LinePattern.h"
#include "y2d/patterns/LineStyle.h"
#include "y2d/patterns/LinesOverwrite.h"
#include "y2d/patterns/PenPattern.h"
#include "y2d/patterns/UserFillPattern.h"
#include "y2d/patterns/UserHatchPattern.h"
#include "y2d/settings/InkedArea.h"
#include "y2d/settings/PenPatOptions.h"
#include "y2d/settings/PlotOptimized.h"
#include "y2d/settings/View.h"
#include "y2d/settings/Viewport.h"
#include "y2d/stream/EndOfKVX.h"
#include "y2d/stream/OpcodeStatistics.h"
#include "y2d/stream/Stream.h"
#include "y2d/stream/StreamHeader.h"
#include "y2d/text/Embed.h"
#include "y2d/text/EmbeddedFont.h"
#include "y2d/text/Font.h"
#include "y2d/text/FontExtension.h"
#include "y2d/text/Text.h"
#include "y2d/text/TextBackground.h"
#include "y2d/text/TextHAlign.h"
#include "y2d/text/TextVAlign.h"
#include "y2d/text/TrustedFontList.h"
#include "y2d/values/Origin.h"

#include <cstring>
#include <new>

namespace {

// What decides the kinds that depend on the stream: its version, and the
// fill in force (read through the changing accessor).
struct Context {
    // Passed in apart from the stream, so the fill is judged by the rendition the caller of
    // object_factory chose.
    WT_Attribute_State& rendition;
    WT_Stream& stream;
    // The revision is the version times a hundred: 600 gives false, 601 and above true.
    bool version_601() const { return stream.decimal_revision() >= 601; }
    // Not const, because the accessor it goes through is not; this is also why Context is handed
    // round by plain reference.
    bool fill() { return rendition.fill().fill(); }
};

// The class is settled when the opcode is met, by the fill in force at that moment. A fill read
// later does not change an object already made.
WT_Object* ellipse(Context& context)
{
    if (context.fill())
        return new WT_Filled_Ellipse;
    return new WT_Outline_Ellipse;
}

// Serves only the opcodes with a point count. The two-point forms 12, 'L' and 'l' do not ask for
// the fill.
WT_Object* polygon_or_polyline(Context& context)
{
    if (context.fill())
        return new WT_Polygon;
    return new WT_Polyline;
}

// Shared by binary code 1 and the name "(ColorMap", so that a map begins in the same state
// whichever form it is read from.
WT_Object* empty_color_map()
{
    WT_Color_Map* map = new WT_Color_Map(38);
    map->reset();
    return map;
}

// Returns null for a byte that is no opcode, which object_factory reports as Unsupported_Opcode.
// The extended forms differ: there an unknown code or name still yields an object.
WT_Object* single_byte_object(uint8_t byte, Context& context)
{
    switch (byte) {
    case 2:
    case 'B':
    case 'b':
        // Kept apart from the default case: these bytes give an object and Success, where a byte
        // missing from the table ends the call with an error.
        return new WT_Unrecognised_Opcode;
    case 3:
    case 'C':
    case 'c':
        return new WT_Color;
    case 6:
        return new WT_Font;
    case 7:
    case 'g':
        return new WT_Gouraud_Triangle_Strip;
    case 11:
    case 'k':
        return new WT_Contour;
    case 12:
    case 'L':
    case 'l':
        // A line of two points encloses nothing, so this is a polyline even while the fill is on.
        return new WT_Polyline;
    case 14:
    case 'N':
    case 'n':
        return new WT_Node;
    case 16:
    case 'P':
    case 'p':
        return polygon_or_polyline(context);
    case 17:
    case 'q':
        return new WT_Gouraud_Polyline;
    case 18:
    case 'E':
    case 'R':
    case 'e':
    case 'r':
    case 146:
        // Every one of these opcodes leaves the choice between filled and outline to the fill in
        // force, as the names "(Circle" and "(Ellipse" do.
        return ellipse(context);
    case 20:
    case 'T':
    case 't':
        return new WT_Triangle_Strip;
    case 23:
        return new WT_Line_Weight;
    case 24:
    case 'x':
        return new WT_Text;
    case 'F':
    case 'f':
        return new WT_Fill;
    case 'G':
        // The same letter has two meanings, told apart only by the stream's version. The header
        // must have been read before this, so that the revision is known.
        if (context.version_601())
            return new WT_Macro_Index;
        return new WT_Marker_Glyph;
    case 'M':
    case 'm':
    case 141:
        // 141 is the 0x8D of the marker forms. Revision 600 makes a polymarker and 601 a macro
        // draw, the same boundary at which their serialize methods accept a target version.
        if (context.version_601())
            return new WT_Macro_Draw;
        return new WT_Polymarker;
    case 'O':
        return new WT_Origin;
    case 'S':
    case 's':
        if (context.version_601())
            return new WT_Macro_Scale;
        return new WT_Marker_Size;
    case 'V':
    case 'v':
        return new WT_Visibility;
    case 172:
        return new WT_Layer;
    case 204:
        return new WT_Line_Pattern;
    default:
        return nullptr;
    }
}

WT_Object* extended_binary_object(uint16_t code)
{
    // The code goes along to the constructor, since one class serves all seven. The cast loses
    // nothing, as the range ends at 8.
    if (code >= 2 && code <= 8)
        return new WT_Image(uint8_t(code));
    // These codes do not fit in a byte, so they are passed at full width; the name "(BlockRef" has
    // no code and passes No_Format instead.
    if (code >= 335 && code <= 350)
        return new WT_Block_Ref(code);
    switch (code) {
    case 1:
        return empty_color_map();
    case 9:
    case 12:
    case 13:
        // Codes 10 and 11 are not listed and fall through to the default, as an unrecognised
        // opcode.
        return new WT_Group4_PNG_Image(uint8_t(code));
    case 16:
    case 17:
    case 291:
        return new WT_Compression_Marker(code);
    case 318:
        return new WT_Embedded_Font;
    case 322:
        return new WT_Block_Meaning;
    case 323:
        return new WT_Encryption;
    case 325:
        return new WT_Orientation;
    case 327:
        return new WT_Alignment;
    case 330:
        return new WT_Guid;
    case 331:
        return new WT_Password;
    case 333:
        return new WT_FileTime;
    case 352:
        return new WT_Directory;
    case 354:
        return new WT_User_Data;
    case 356:
        return new WT_Pen_Pattern;
    case 358:
        return new WT_Sign_Data;
    case 360:
        return new WT_Guid_List;
    case 369:
        return new WT_Macro;
    case 371:
        return new WT_Text_HAlign;
    case 373:
        return new WT_Text_VAlign;
    case 375:
        return new WT_Text_Background;
    case 377:
        return new WT_Overpost;
    case 380:
        return new WT_Delineate;
    case 382:
        return new WT_User_Fill_Pattern;
    case 384:
        return new WT_User_Hatch_Pattern;
    case 386:
        return new WT_Contrast_Color;
    default:
        // Never null, unlike the result for a single byte, so object_factory needs no check after
        // this call.
        return new WT_Unrecognised_Opcode;
    }
}

// Gives kinds that need nothing from the stream the same signature as ellipse, so that one table
// can hold both. Kind must have a default constructor; a kind that takes an argument gets a lambda
// in the table.
template <typename Kind>
WT_Object* make(Context&)
{
    return new Kind;
}

struct Named_Kind {
    // Includes the opening parenthesis, so the letter that Letter_Index goes by stands at position
    // 1.
    const char* name;
    // A plain function pointer, so a lambda in the table must not capture anything.
    WT_Object* (*create)(Context&);
};

// By name, in the order of their first letters.
const Named_Kind kNamedKinds[] = {
    {"(Alignment", make<WT_Alignment>},
    {"(AttributeURL", make<WT_Attribute_URL>},
    {"(Author", make<WT_Author>},
    {"(Background", make<WT_Background>},
    {"(BlockMeaning", make<WT_Block_Meaning>},
    {"(BlockRef", [](Context&) -> WT_Object* { return new WT_Block_Ref(WT_Block_Ref::No_Format); }},
    {"(Circle", ellipse},
    {"(CodePage", make<WT_Code_Page>},
    {"(Color", make<WT_Color>},
    {"(ColorMap", [](Context&) { return empty_color_map(); }},
    {"(Contour", make<WT_Contour>},
    {"(ContrastColor", make<WT_Contrast_Color>},
    {"(Copyright", make<WT_Copyright>},
    {"(Created", make<WT_Created>},
    {"(Creator", make<WT_Creator>},
    {"(DashPattern", make<WT_Dash_Pattern>},
    {"(Delineate", make<WT_Delineate>},
    {"(Description", make<WT_Description>},
    {"(Directory", make<WT_Directory>},
    {"(Ellipse", ellipse},
    {"(Embed", make<WT_Embed>},
    {"(Embedded_Font", make<WT_Embedded_Font>},
    {"(Encryption", make<WT_Encryption>},
    {"(EndOfKVX", make<WT_End_Of_KVX>},
    {"(FillPattern", make<WT_Fill_Pattern>},
    {"(Font", make<WT_Font>},
    {"(FontExtension", make<WT_Font_Extension>},
    {"(GourLine", make<WT_Gouraud_Polyline>},
    {"(Gouraud", make<WT_Gouraud_Triangle_Strip>},
    {"(Group4PNGImage", [](Context&) -> WT_Object* { return new WT_Group4_PNG_Image(12); }},
    {"(GroupBegin", make<WT_Group_Begin>},
    {"(GroupEnd", make<WT_Group_End>},
    {"(Guid", make<WT_Guid>},
    {"(GuidList", make<WT_Guid_List>},
    {"(Image", [](Context&) -> WT_Object* { return new WT_Image(7); }},
    {"(InkedArea", make<WT_Inked_Area>},
    {"(Keywords", make<WT_Keywords>},
    {"(KVX V", make<WT_Stream_Header>},
    {"(Layer", make<WT_Layer>},
    {"(LinePattern", make<WT_Line_Pattern>},
    {"(LineStyle", make<WT_Line_Style>},
    {"(LineWeight", make<WT_Line_Weight>},
    {"(LinesOverwrite", make<WT_Lines_Overwrite>},
    {"(Macro", make<WT_Macro>},
    {"(Modified", make<WT_Modified>},
    {"(NamedView", make<WT_Named_View>},
    {"(Node", make<WT_Node>},
    {"(Orientation", make<WT_Orientation>},
    {"(Overpost", make<WT_Overpost>},
    {"(PenPat_Options", make<WT_PenPat_Options>},
    {"(PenPattern", make<WT_Pen_Pattern>},
    {"(PlotInfo", make<WT_Plot_Info>},
    {"(PlotOptimized", make<WT_Plot_Optimized>},
    {"(Projection", make<WT_Projection>},
    {"(Psswd", make<WT_Password>},
    {"(SignData", make<WT_Sign_Data>},
    {"(SourceCreated", make<WT_Source_Created>},
    {"(SourceFilename", make<WT_Source_Filename>},
    {"(SourceModified", make<WT_Source_Modified>},
    {"(Subject", make<WT_Subject>},
    {"(Text", make<WT_Text>},
    {"(TextBackground", make<WT_Text_Background>},
    {"(TextHAlign", make<WT_Text_HAlign>},
    {"(TextVAlign", make<WT_Text_VAlign>},
    {"(Time", make<WT_FileTime>},
    {"(Title", make<WT_Title>},
    {"(TrustedFontList", make<WT_Trusted_Font_List>},
    {"(Units", make<WT_Units>},
    {"(URL", make<WT_URL>},
    {"(UserData", make<WT_User_Data>},
    {"(UserFillPattern", make<WT_User_Fill_Pattern>},
    {"(UserHatchPattern", make<WT_User_Hatch_Pattern>},
    {"(View", make<WT_View>},
    {"(Viewport", make<WT_Viewport>},
    {"(Y2D V", make<WT_Stream_Header>},
};

// The first entry of each first letter, and one past its last.
struct Letter_Index {
    // Indexed by the letter's ASCII code. A letter without entries keeps 0 in both arrays, an
    // empty range, and its loop does not run.
    uint8_t begin[128] = {};
    uint8_t end[128] = {};
    Letter_Index()
    {
        // Positions are held in a byte, so the table must not grow beyond 255 entries.
        const uint8_t count = uint8_t(sizeof kNamedKinds / sizeof kNamedKinds[0]);
        // Walking backwards lets begin be overwritten until the letter's first entry is reached,
        // while end is set once, at its last. The three names in 'A' stand at 0, 1 and 2: entry 2
        // sets begin 2 and end 3, then begin falls to 1 and 0, leaving the range 0 to 3.
        for (uint8_t i = count; i-- > 0;) {
            uint8_t letter = uint8_t(kNamedKinds[i].name[1]);
            begin[letter] = i;
            // Zero can stand for "not set yet", because a real end is at least 1. Entries of a
            // letter that were not adjacent would still be found, since the range runs from the
            // first to the last; it would only hold more names to compare.
            if (end[letter] == 0)
                end[letter] = uint8_t(i + 1);
        }
    }
};

// The names are compared whole; only "(Comment" is a prefix, so that the
// plural form is a comment too. Two header names come only from the first
// read of a stream, since a blank ends an ordinary name.
WT_Object* extended_ascii_object(const WT_Opcode& opcode, Context& context)
{
    const char* token = opcode.token();
    // Tested ahead of the table, which has no entry for it. Eight characters are compared, so
    // "(Comments" matches as well.
    if (std::strncmp(token, "(Comment", 8) == 0)
        return new WT_Comments;
    // Built on the first call and only read afterwards; the language makes the initialisation of a
    // local static happen once even with several threads.
    static const Letter_Index index;
    // The cast keeps a byte above 127 from becoming a negative index where char is signed; the
    // test after it keeps such a byte out of the 128 entries.
    uint8_t letter = uint8_t(token[1]);
    if (letter < 128)
        for (uint8_t i = index.begin[letter]; i < index.end[letter]; ++i)
            if (opcode.token_is(kNamedKinds[i].name))
                return kNamedKinds[i].create(context);
    // An unknown name is not an error: the caller gets an object for it and the result stays
    // Success.
    return new WT_Unrecognised_Opcode;
}

} // namespace

// Makes an empty object of the kind the opcode stands for; its contents are not read here. The
// caller receives a newly allocated object and has to delete it, as no pointer to it is kept. Each
// failure return gives null and puts the reason in result.
WT_Object* WT_Opcode::object_factory(WT_Attribute_State& rendition, WT_Result& result, WT_Stream& stream) const
{
    WT_Object* object = nullptr;
    result = WT_Result::Success;
    Context context{rendition, stream};
    // Allocation and the constructors may throw; both kinds of exception caught below are turned
    // into a result, so the caller has one way to learn of a failure.
    try {
        switch (_type) {
        case Single_Byte:
            object = single_byte_object(byte(), context);
            // Only this branch can come back without an object; the two extended ones fall back on
            // WT_Unrecognised_Opcode.
            if (!object) {
                result = WT_Result::Unsupported_Opcode;
                return nullptr;
            }
            break;
        case Extended_ASCII:
            object = extended_ascii_object(*this, context);
            break;
        case Extended_Binary:
            object = extended_binary_object(binary_code());
            break;
        default:
            // The opcode has none of the three types that can name an object, so there is no table
            // to look in.
            result = WT_Result::Internal_Error;
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        result = WT_Result::Out_Of_Memory;
        return nullptr;
    } catch (WT_Result thrown) {
        result = thrown;
        return nullptr;
    }
    // Counting is optional, and a null pointer means it is off. Failed calls have returned by now,
    // so only objects actually made are recorded, each with the position where its opcode began.
    if (WT_Opcode_Statistics* statistics = stream.opcode_statistics())
        statistics->record(object->object_id(), stream.opcode_start_position());
    return object;
}
