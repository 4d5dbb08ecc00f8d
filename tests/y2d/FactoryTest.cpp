// The factory: which object every opcode makes.
#include "AttributeIO.h"
#include "ByteStrings.h"

#include "y2d/attributes/ColorMap.h"
#include "y2d/blocks/BlockRef.h"
#include "y2d/stream/Object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The object the factory makes for the opcode at the start of bytes, in a
// stream of the version; nullptr with the result when none.
std::unique_ptr<WT_Object> made(const std::string& bytes, int32_t version, WT_Result& result, bool fill = false)
{
    // The blanks keep the input from ending right at the opcode.
    Y2DReader in(version, bytes + "  ");
    // Has to precede the factory call, since opcodes such as P and E make a different kind when
    // the fill is on.
    in.stream.rendition().fill().set(fill);
    result = y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); });
    if (result != WT_Result::Success)
        return nullptr;
    // The factory returns a raw pointer that the caller must own. It also overwrites result, so a
    // failure at either step reaches the test the same way.
    return std::unique_ptr<WT_Object>(in.opcode.object_factory(in.stream.rendition(), result, in.stream));
}

// Gives -1 when no object was made. A table row that expects 0 therefore asks for a real object
// whose id is 0, not for a missing one.
int32_t id_of(const std::string& bytes, int32_t version = 601, bool fill = false)
{
    WT_Result result;
    std::unique_ptr<WT_Object> object = made(bytes, version, result, fill);
    EXPECT_EQ(result, WT_Result::Success) << bytes;
    return object ? object->object_id() : -1;
}

std::string binary(uint16_t code)
{
    // The length 3 counts the two code bytes and the closing brace. The code goes low byte first,
    // so 340, which is 0x154, becomes 0x54 0x01.
    return "{" + y2dInt32s({3}) + y2dBytes({code & 0xFF, code >> 8}) + "}";
}

TEST(Factory, SingleBytesMakeTheirKinds)
{
    // Many kinds have both a control byte and a letter: 3 and 'c' both make id 5. These rows run
    // at version 601 with the fill off, which matters for 'S', 'G', 'M' and the ellipse and
    // polyline bytes.
    struct Case {
        int byte;
        int32_t id;
    } cases[] = {
        {2, 0},   {'B', 0},  {3, 5},    {'c', 5},  {6, 69},   {7, 24},   {'g', 24}, {11, 9},  {'k', 9},
        {12, 52}, {'l', 52}, {14, 45},  {'N', 45}, {17, 23},  {'q', 23}, {18, 49}, {'R', 49}, {146, 49},
        {20, 54}, {'t', 54}, {23, 35},  {24, 60},  {'x', 60}, {'F', 20}, {'f', 20}, {'O', 48}, {'V', 68},
        {'v', 68}, {172, 28}, {204, 32}, {'G', 107}, {'M', 105}, {141, 105}, {'S', 106}, {'s', 106},
    };
    // The cast to char keeps the bit pattern of bytes above 127, such as 146 and 204.
    for (const Case& c : cases)
        EXPECT_EQ(id_of(std::string(1, char(c.byte))), c.id) << c.byte;
}

TEST(Factory, FillAndVersionDecide)
{
    EXPECT_EQ(id_of("P"), 52);
    // The same byte makes id 52 with the fill off and 51 with it on.
    EXPECT_EQ(id_of("P", 601, true), 51);
    EXPECT_EQ(id_of(std::string(1, '\x10'), 601, true), 51);
    EXPECT_EQ(id_of("E", 601, true), 22);
    EXPECT_EQ(id_of("(Circle"), 49);
    EXPECT_EQ(id_of("(Ellipse", 601, true), 22);
    // S, G and M change their meaning at version 601: 36 becomes 106, 37 becomes 107 and 53
    // becomes 105.
    EXPECT_EQ(id_of("S", 600), 36);
    EXPECT_EQ(id_of("S", 601), 106);
    EXPECT_EQ(id_of("G", 600), 37);
    EXPECT_EQ(id_of("M", 600), 53);
}

TEST(Factory, AFillProcessedByItsDefaultActionMakesTheNextPAPolygon)
{
    Y2DReader in(601, "F P");
    // Fetching the next object consumes F and runs its default action, which turns on the fill in
    // the rendition. Nothing here sets the fill by hand, unlike in made.
    ASSERT_EQ(y2dUntilDone([&] { return in.stream.fetch_next_object(); }), WT_Result::Success);
    ASSERT_EQ(y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); }), WT_Result::Success);
    WT_Result result;
    // P sees the rendition as F left it, so the result is id 51 rather than 52.
    std::unique_ptr<WT_Object> object(in.opcode.object_factory(in.stream.rendition(), result, in.stream));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->object_id(), 51);
}

TEST(Factory, UnknownBytesHaveNoObject)
{
    // Unknown single bytes fail with a result and no object. Unknown extended codes and names
    // behave differently: they succeed with an object of id 0.
    for (int byte : {1, int('X'), 255, int('A'), 0x7F}) {
        WT_Result result;
        std::unique_ptr<WT_Object> object = made(std::string(1, char(byte)), 601, result);
        EXPECT_EQ(result, WT_Result::Unsupported_Opcode) << byte;
        EXPECT_FALSE(object);
    }
}

TEST(Factory, ExtendedBinaryCodes)
{
    // Several codes may share a kind, as 16, 17 and 291 do with id 8. Numbers between known codes,
    // such as 351, and the largest value 65535 must still give an object, with id 0.
    struct Case {
        uint16_t code;
        int32_t id;
    } cases[] = {
        {1, 6},     {2, 25},    {8, 25},    {9, 85},    {10, 0},    {11, 0},    {12, 85},   {14, 0},
        {15, 0},    {16, 8},    {17, 8},    {291, 8},   {318, 18},  {322, 89},  {323, 90},  {325, 91},
        {327, 92},  {330, 94},  {331, 93},  {333, 95},  {335, 96},  {350, 96},  {352, 97},  {354, 98},
        {356, 99},  {358, 100}, {360, 101}, {369, 104}, {371, 109}, {373, 110}, {375, 108}, {377, 111},
        {380, 112}, {382, 113}, {384, 114}, {386, 115}, {351, 0},   {65535, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(id_of(binary(c.code)), c.id) << c.code;
}

TEST(Factory, ExtendedASCIINamesAreComparedWhole)
{
    // A name must match to its end and in its case: (Color is 5 and (ColorMap is 6, but (Colo,
    // (Colors and (color fall to 0. Names that begin with (Comment are the exception, since
    // (Comments and (CommentaryX also make id 7.
    struct Case {
        const char* name;
        int32_t id;
    } cases[] = {
        {"(Alignment", 92},       {"(AttributeURL", 116},   {"(Author", 2},          {"(Background", 3},
        {"(BlockMeaning", 89},    {"(BlockRef", 96},        {"(CodePage", 4},        {"(Color", 5},
        {"(ColorMap", 6},         {"(Comment", 7},          {"(Comments", 7},        {"(CommentaryX", 7},
        {"(Contour", 9},          {"(ContrastColor", 115},  {"(Copyright", 10},      {"(Created", 12},
        {"(Creator", 11},         {"(DashPattern", 13},     {"(Delineate", 112},     {"(Description", 14},
        {"(Directory", 97},       {"(Embed", 17},           {"(Embedded_Font", 18},  {"(Encryption", 90},
        {"(EndOfKVX", 19},        {"(FillPattern", 21},     {"(Font", 69},           {"(FontExtension", 102},
        {"(GourLine", 23},        {"(Gouraud", 24},         {"(Group4PNGImage", 85}, {"(GroupBegin", 87},
        {"(GroupEnd", 88},        {"(Guid", 94},            {"(GuidList", 101},      {"(Image", 25},
        {"(InkedArea", 26},       {"(Keywords", 27},        {"(Layer", 28},          {"(LinePattern", 32},
        {"(LineStyle", 33},       {"(LineWeight", 35},      {"(LinesOverwrite", 38}, {"(Macro", 104},
        {"(Modified", 41},        {"(NamedView", 42},       {"(Node", 45},           {"(Orientation", 91},
        {"(Overpost", 111},       {"(PenPat_Options", 103}, {"(PenPattern", 99},     {"(PlotInfo", 50},
        {"(PlotOptimized", 86},   {"(Projection", 55},      {"(Psswd", 93},          {"(SignData", 100},
        {"(SourceCreated", 56},   {"(SourceFilename", 57},  {"(SourceModified", 58}, {"(Subject", 59},
        {"(Text", 60},            {"(TextBackground", 108}, {"(TextHAlign", 109},    {"(TextVAlign", 110},
        {"(Time", 95},            {"(Title", 61},           {"(TrustedFontList", 44}, {"(Units", 62},
        {"(URL", 63},             {"(UserData", 98},        {"(UserFillPattern", 113}, {"(UserHatchPattern", 114},
        {"(View", 65},            {"(Viewport", 66},        {"(Colors", 0},          {"(Colo", 0},
        {"(color", 0},            {"(Visibility", 0},       {"(Zebra", 0},           {"(0", 0},
    };
    // The blank after the name ends the token, so the operand doesn't become part of the name.
    for (const Case& c : cases)
        EXPECT_EQ(id_of(std::string(c.name) + " 1)"), c.id) << c.name;
}

TEST(Factory, InitialStates)
{
    WT_Result result;
    std::unique_ptr<WT_Object> map = made(binary(1), 601, result);
    ASSERT_TRUE(map);
    // No operand has been read yet, so the map must start out empty. The cast relies on code 1
    // making a colour map, as the table of binary codes checks.
    EXPECT_EQ(static_cast<WT_Color_Map&>(*map).size(), 0);
    std::unique_ptr<WT_Object> record = made(binary(340), 601, result);
    ASSERT_TRUE(record);
    // One class serves several codes, so the factory has to pass on which one was met: code 340
    // must show up as the format before the operand is read.
    EXPECT_EQ(static_cast<WT_Block_Ref&>(*record).format(), 340);
}

} // namespace
