/*
 * Pins the exact bytes of text background, alignment and font extension, and what their readers
 * accept. Writing goes through y2dWrittenBy with a version and a form, reading through y2dReadFrom
 * into an existing object. Values that have no name fall back to a default instead of failing,
 * while a broken structure gives an error result.
 */
#include "AttributeForms.h"
#include "RoundTrip.h"

#include "y2d/rendition/AttributeState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const WT_Result OK = WT_Result::Success;

TEST(TextAttributes, BinaryForms)
{
    // A brace, a four-byte count, a two-byte opcode, the operand and a closing brace. The count
    // covers all that follows it: 2 for the opcode, 1 for the background, 4 for the offset and 1
    // for the brace make 8, and 13 bytes in total.
    EXPECT_EQ(y2dWrittenBy(WT_Text_Background(WT_Text_Background::Solid, 12), 601, true),
              y2dBytes("\x7B\x08\x00\x00\x00\x77\x01\x02\x0C\x00\x00\x00\x7D", 13));
    EXPECT_EQ(y2dWrittenBy(WT_Text_HAlign(WT_Text_HAlign::Center), 601, true), y2dBytes("{\x04\0\0\0\x73\x01\x01}", 9));
    EXPECT_EQ(y2dWrittenBy(WT_Text_VAlign(WT_Text_VAlign::Capline), 601, true), y2dBytes("{\x04\0\0\0\x75\x01\x03}", 9));
    // A value without a word is written as the word's value in both forms.
    EXPECT_EQ(y2dWrittenBy(WT_Text_Background(258, 0), 601, true), y2dBytes("{\x08\0\0\0\x77\x01\0\0\0\0\0}", 13));
    EXPECT_EQ(y2dWrittenBy(WT_Text_Background(258, 0), 601, false), "\r\n(TextBackground None 0)");
    EXPECT_EQ(y2dWrittenBy(WT_Text_VAlign(260), 601, true), y2dBytes("{\x04\0\0\0\x75\x01\x01}", 9));

    WT_Text_VAlign valign;
    ASSERT_EQ(y2dReadFrom(y2dBytes("{\x04\0\0\0\x75\x01\x09}", 9), valign), OK);
    EXPECT_EQ(valign.v_align(), WT_Text_VAlign::Baseline);
    // Starts from values other than the expected ones, so the fallback to None must really be
    // stored. The offset after the unknown byte is still read.
    WT_Text_Background background(1, 1);
    ASSERT_EQ(y2dReadFrom(y2dBytes("{\x08\0\0\0\x77\x01\x07\x05\0\0\0}", 13), background), OK);
    EXPECT_EQ(background.background(), WT_Text_Background::None);
    EXPECT_EQ(background.offset(), 5);
    EXPECT_EQ(y2dReadFrom(y2dBytes("{\x08\0\0\0\x77\x01\x02\x05\0\0\0)", 13), background), WT_Result::Corrupt_Data);
    WT_Text_HAlign halign;
    EXPECT_EQ(y2dReadFrom("H", halign), WT_Result::Wrong_Opcode_Form);
    EXPECT_FALSE(halign.materialized());
}

TEST(TextAttributes, WordsAreMatchedByTheirBeginning)
{
    // The word read must start with a known name, in the same case: "Centered" begins with
    // "Center" and gives 1, while "Cent" is too short and "right" has the wrong case, so both give
    // 0. Unknown vertical words give 1.
    struct Case {
        const char* text;
        int32_t value;
    } halign[] = {{"(TextHAlign Centered)", 1}, {"(TextHAlign Right )", 2}, {"(TextHAlign Cent)", 0},
                  {"(TextHAlign right)", 0}},
      valign[] = {{"(TextVAlign Middle)", 1}, {"(TextVAlign Halfline)", 2}, {"(TextVAlign Ascentlines)", 4},
                  {"(TextVAlign Descentline)", 0}},
      background[] = {{"(TextBackground Ghosted 3)", 1}, {"(TextBackground Solidly -4)", 2},
                      {"(TextBackground Opaque 0)", 0}};
    for (const Case& test : halign) {
        // 9 is no expected result, so a reader that left the old value alone would fail.
        WT_Text_HAlign read(9);
        ASSERT_EQ(y2dReadFrom(test.text, read), OK) << test.text;
        EXPECT_EQ(read.h_align(), test.value) << test.text;
    }
    for (const Case& test : valign) {
        WT_Text_VAlign read(9);
        ASSERT_EQ(y2dReadFrom(test.text, read), OK) << test.text;
        EXPECT_EQ(read.v_align(), test.value) << test.text;
    }
    for (const Case& test : background) {
        WT_Text_Background read(9);
        ASSERT_EQ(y2dReadFrom(test.text, read), OK) << test.text;
        EXPECT_EQ(read.background(), test.value) << test.text;
    }
    WT_Text_Background read;
    ASSERT_EQ(y2dReadFrom("(TextBackground Solid -4)", read), OK);
    EXPECT_EQ(read.offset(), -4);
    EXPECT_EQ(y2dReadFrom("(TextBackground Solid)", read), WT_Result::Corrupt_Data);
}

// The writer quotes even a single word and an empty name, but the reader also takes a bare word
// and extra spaces. The binary target gets the same text without the line break, and a binary
// opcode is refused.
TEST(FontExtensions, NamesAreAlwaysQuoted)
{
    EXPECT_EQ(y2dWrittenBy(WT_Font_Extension(), 601, false), "\r\n(FontExtension '' '')");
    EXPECT_EQ(y2dWrittenBy(WT_Font_Extension(WT_Stream_String("Sans"), WT_Stream_String("it's")), 601, true),
              "(FontExtension 'Sans' 'it\\'s')");
    WT_Font_Extension read;
    ASSERT_EQ(y2dReadFrom("(FontExtension  one   'two words' )", read), OK);
    EXPECT_TRUE(read.first_name() == WT_Stream_String("one"));
    EXPECT_TRUE(read.second_name() == WT_Stream_String("two words"));
    EXPECT_EQ(y2dReadFrom(y2dBytes("{\x02\0\0\0\x66\x01}", 8), read), WT_Result::Wrong_Opcode_Form);
}

} // namespace
