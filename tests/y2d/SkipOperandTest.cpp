// A reader that does not want an attribute passes over its operand: the
// stream stands at the next opcode afterwards, in every form of the kind.
#include "AttributeIO.h"

#include "y2d/rendition/AttributeState.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

std::string bytes(const char* text, size_t size)
{
    return std::string(text, size);
}

template <typename Kind>
std::function<std::unique_ptr<WT_Object>()> kind()
{
    return [] { return std::unique_ptr<WT_Object>(new Kind); };
}

struct Case {
    std::string form;
    std::function<std::unique_ptr<WT_Object>()> make;
    int32_t version;
};

TEST(SkipOperand, EveryFormLeavesTheStreamAtTheNextOpcode)
{
    const Case cases[] = {
        {"(PenPat_Options 1 0 0 1 )", kind<WT_PenPat_Options>(), 601},
        {"(PenPattern 3 9 1 (ColorMap 1 1,2,3,4) )", kind<WT_Pen_Pattern>(), 601},
        {bytes("{\x0D\0\0\0\x64\x01\x07\0\0\0" "1\x01\x29\x28\x27\x7D}", 18), kind<WT_Pen_Pattern>(), 601},
        {"(LinesOverwrite 'me)rge')", kind<WT_Lines_Overwrite>(), 601},
        {"(ContrastColor 1,2,3,4)", kind<WT_Contrast_Color>(), 601},
        {bytes("{\x07\0\0\0\x82\x01)}(}", 12), kind<WT_Contrast_Color>(), 601},
        {"(TextBackground Solid 4)", kind<WT_Text_Background>(), 601},
        {bytes("{\x08\0\0\0\x77\x01\x02\x29\0\0\0}", 13), kind<WT_Text_Background>(), 601},
        {"(TextHAlign Right)", kind<WT_Text_HAlign>(), 601},
        {bytes("{\x04\0\0\0\x73\x01\x29}", 9), kind<WT_Text_HAlign>(), 601},
        {bytes("{\x04\0\0\0\x75\x01\x28}", 9), kind<WT_Text_VAlign>(), 601},
        {"(FontExtension 'a)b' '(c')", kind<WT_Font_Extension>(), 601},
        {"(UserFillPattern 1 2,3 (FillPatternScale 2) (1 0F))", kind<WT_User_Fill_Pattern>(), 601},
        {bytes("{\x12\0\0\0\x7E\x01\x01\0\x01\0\x01\0\0\0\0\0\x01\0\0\0\x29}", 23), kind<WT_User_Fill_Pattern>(), 601},
        {"(UserHatchPattern 1 2,3 1 (1 2 3 4))", kind<WT_User_Hatch_Pattern>(), 601},
        {bytes("{\x05\0\0\0\x80\x01\x29\0}", 10), kind<WT_User_Hatch_Pattern>(), 601},
        {"(LinePattern '- -')", kind<WT_Line_Pattern>(), 601},
        {"\xCC\x29", kind<WT_Line_Pattern>(), 601},
        {"(DashPattern 1 2,3)", kind<WT_Dash_Pattern>(), 601},
        {"(LineStyle (LineJoin round) (Later (x)))", kind<WT_Line_Style>(), 601},
        {"(FillPattern 'Slant Left' (FillPatternScale 2))", kind<WT_Fill_Pattern>(), 601},
        {bytes("s)\0\0\0", 5), kind<WT_Macro_Scale>(), 601},
        {"S 41", kind<WT_Marker_Size>(), 600},
        {"G 41", kind<WT_Macro_Index>(), 601},
        {"G 41", kind<WT_Marker_Glyph>(), 600},
        {"(Projection chop)", kind<WT_Projection>(), 601},
        {"P)(", kind<WT_Projection>(), 601},
        {"(CodePage 850)", kind<WT_Code_Page>(), 601},
        {"(Viewport v (Contour 1 1 1,1) (Units m ((1 0 0 0)(0 1 0 0)(0 0 1 0)(0 0 0 1))))", kind<WT_Viewport>(), 601},
        {"(Viewport v 2 1,1 2,2)", kind<WT_Viewport>(), 41},
    };
    for (const Case& test : cases) {
        for (size_t chunk : {std::string::npos, size_t(1)}) {
            Y2DReader in(test.version, test.form + "(EndOfKVX)", chunk);
            ASSERT_EQ(in.header_result, WT_Result::Success);
            ASSERT_EQ(y2dUntilDone([&] { return in.opcode.get_opcode(in.stream); }), WT_Result::Success);
            std::unique_ptr<WT_Object> object = test.make();
            EXPECT_EQ(y2dUntilDone([&] { return object->skip_operand(in.opcode, in.stream); }), WT_Result::Success)
                << test.form;
            WT_Opcode next;
            ASSERT_EQ(y2dUntilDone([&] { return next.get_opcode(in.stream); }), WT_Result::Success) << test.form;
            EXPECT_TRUE(next.token_is("(EndOfKVX")) << test.form << " left " << next.token();
        }
    }
}

} // namespace
