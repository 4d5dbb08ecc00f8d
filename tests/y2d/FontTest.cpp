/*
 * Checks how fonts are written, read, merged and skipped. A font carries a mask of the options it
 * defines, and the mask decides what serialize writes and what process changes in the current font
 * of the stream. Sync first compares with that current font, so equal options drop out. The
 * helpers compare exact output or make a round trip in a given version and form. Some cases reuse
 * one writer or reader, so what earlier calls left in it counts.
 */
#include "RoundTrip.h"

#include "y2d/rendition/AttributeState.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

const WT_Result OK = WT_Result::Success;

// The size is passed explicitly because the data contains zero bytes, which would otherwise end
// the string early.
std::string bytes(const char* text, size_t size)
{
    return std::string(text, size);
}

// Sets each of the eleven options. After the name come bold, italic and underlined, then character
// set 2, pitch 1, family 0x20, height, rotation, width scale, spacing, oblique and flags.
WT_Font arialBold()
{
    return WT_Font(WT_Stream_String("Arial Narrow"), true, false, true, 2, 1, 0x20, 500, 0x4000, 900, 1100, 77, -3);
}

// The bytes that syncing the font writes into a stream whose current font is
// the default.
std::string synced(const WT_Font& font, int32_t version, bool binary, Y2DWriter* keep = nullptr)
{
    Y2DWriter out(version, binary);
    // A caller may bring a writer it has prepared, for example with a scale. The version and
    // binary arguments then have no effect.
    Y2DWriter& writer = keep ? *keep : out;
    EXPECT_EQ(font.sync(writer.stream), OK);
    return writer.written();
}

TEST(Font, OnlyTheChangedOptionsAreWritten)
{
    WT_Font font;
    font.height().set(500);
    EXPECT_EQ(synced(font, 601, false), "\r\n(Font (Height 500))");
    // After the opcode come the mask 0x0020, two bytes with the low one first, and the height 500
    // = 0x01F4 in four bytes.
    EXPECT_EQ(synced(font, 601, true), bytes("\x06\x20\x00\xF4\x01\x00\x00", 7));
    EXPECT_EQ(font.fields_defined(), WT_Font::Height_Bit);
    WT_Font same;
    // A default font equals the current one, so sync writes nothing at all.
    EXPECT_EQ(synced(same, 601, true), "");
}

TEST(Font, EveryOptionInBothForms)
{
    WT_Font font = arialBold();
    Y2DWriter out(601, false);
    // Serialize writes each option in the mask without comparing it with the current font, so the
    // full list appears.
    ASSERT_EQ(font.serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "\r\n(Font (Name 'Arial Narrow') (Charset SYMBOL) (Pitch fixed) (Family swiss) "
                             "(Style bold underlined) (Height 500) (Rotation 16384) (Widthscale 900) "
                             "(Spacing 1100) (Oblique 77) (Flags -3))");
    for (int32_t version : {30, 31, 601})
        for (bool binary : {true, false}) {
            WT_Font back = y2dRoundTrip(font, version, binary);
            EXPECT_TRUE(back == font) << version << binary;
            // 0x07FF is eleven bits, one for each option. Version 30 must keep them all even when
            // binary is asked for, although its own binary form carries five.
            EXPECT_EQ(back.fields_defined() & 0x07FF, 0x07FF) << version << binary;
        }
    WT_Font wide;
    const char16_t name[] = {0x20AC, 'x'};
    WT_Stream_String wide_name;
    // The array has no terminating zero, so the count of two must be given. The first character
    // doesn't fit eight bits, which forces the name to survive as wide text.
    wide_name.set(name, 2);
    wide.font_name().set(wide_name);
    EXPECT_TRUE(y2dRoundTrip(wide, 601, true) == wide);
    EXPECT_TRUE(y2dRoundTrip(wide, 601, false) == wide);
}

TEST(Font, AFontReadMergesIntoTheCurrentFont)
{
    Y2DReader in(601, "(Font (Name Courier))(Font (Height 33) (Future 1 (x)) (Style italic (nested) other))(EndOfKVX)",
                 1);
    // A height that the first font doesn't mention, so that an overwrite during the merge would
    // show.
    in.stream.rendition().font().height().set(77);
    WT_Font name_only;
    ASSERT_EQ(in.read(name_only), OK);
    EXPECT_EQ(name_only.fields_defined(), WT_Font::Name_Bit);
    // Processing copies only the options in the mask: the name changes and the height stays 77.
    ASSERT_EQ(name_only.process(in.stream), OK);
    const WT_Font& current = in.stream.rendition().font();
    EXPECT_TRUE(current.font_name().value() == WT_Stream_String("Courier"));
    EXPECT_EQ(current.height().value(), 77);
    WT_Font more;
    ASSERT_EQ(in.read(more), OK);
    // The unknown option Future is passed over with its nested parentheses, as are the unknown
    // parts of the style, and neither leaves a bit behind.
    EXPECT_EQ(more.fields_defined(), WT_Font::Height_Bit | WT_Font::Style_Bit);
    EXPECT_EQ(more.height().value(), 33);
    EXPECT_TRUE(more.style().value().italic);
    EXPECT_FALSE(more.style().value().bold);
}

TEST(Font, CharacterSetsPitchesAndFamilies)
{
    // Numbers are accepted in place of words, but 300 is beyond a byte. Words are matched by case:
    // OEM is 255, while oem is refused.
    struct Case {
        const char* text;
        WT_Result result;
        int value;
    } cases[] = {
        {"(Font (Charset 300))", WT_Result::Corrupt_Data, 0},
        {"(Font (Charset 21))", OK, 21},
        {"(Font (Charset OEM))", OK, 255},
        {"(Font (Charset oem))", WT_Result::Corrupt_Data, 0},
        {"(Font (Family 21))", OK, 21},
        {"(Font (Pitch variable))", OK, 2},
    };
    for (const Case& c : cases) {
        Y2DReader in(601, std::string(c.text) + "(EndOfKVX)");
        WT_Font font;
        ASSERT_EQ(in.read(font), c.result) << c.text;
        // A failed read has no value to compare.
        if (c.result != OK)
            continue;
        // Each row sets one option, so the mask tells which field holds the value.
        int value = (font.fields_defined() & WT_Font::Charset_Bit)  ? font.charset().value()
                    : (font.fields_defined() & WT_Font::Family_Bit) ? font.family().value()
                                                                     : font.pitch().value();
        EXPECT_EQ(value, c.value) << c.text;
    }
    WT_Font font;
    font.family().set(0x15);
    Y2DWriter ascii(601, false);
    // Family 0x15 is 21, which can be read as a number, yet the ASCII form refuses to write it.
    EXPECT_EQ(font.serialize(ascii.stream), WT_Result::Internal_Error);
    font.family().set(0x10);
    font.charset().set(42);
    // Character set 42 is written as a number instead of a word. The family 0x10 isn't written by
    // sync.
    EXPECT_EQ(synced(font, 601, false), "\r\n(Font (Charset 42))");
}

TEST(Font, TheOlderBinaryFormCarriesFiveOptions)
{
    // Count 5, "Times", style bold and italic, charset 2, pitch 1 with family 0x30.
    std::string old = bytes("\x06\x05Times\x03\x02\0\0\0\x31\0\0\0", 16);
    Y2DReader in(30, old + "(EndOfKVX)", 1);
    WT_Font font;
    ASSERT_EQ(in.read(font), OK);
    // Five low bits for name, character set, pitch, family and style. One field carries two of
    // them: 0x31 splits into family 0x30 and pitch 1.
    EXPECT_EQ(font.fields_defined(), 0x1F);
    EXPECT_TRUE(font.font_name().value() == WT_Stream_String("Times"));
    EXPECT_TRUE(font.style().value().bold);
    EXPECT_TRUE(font.style().value().italic);
    EXPECT_EQ(font.charset().value(), 2);
    EXPECT_EQ(font.pitch().value(), 1);
    EXPECT_EQ(font.family().value(), 0x30);
    // After the name X and a style of 0, the character set bytes 00 01 00 00 make 256, which
    // doesn't fit a byte.
    Y2DReader bad(30, bytes("\x06\x01X\x00\x00\x01\0\0", 8) + "(EndOfKVX)");
    EXPECT_EQ(bad.read(font), WT_Result::Corrupt_Data);
}

TEST(Font, HeightsAreWrittenAsTheirMagnitude)
{
    WT_Font font;
    font.height().set(-500);
    EXPECT_EQ(synced(font, 601, false), "\r\n(Font (Height 500))");
    // The magnitude of INT_MIN is 2147483648, one more than an int can hold, so it is clamped to
    // 2147483647.
    font.height().set(INT_MIN);
    EXPECT_EQ(synced(font, 601, false), "\r\n(Font (Height 2147483647))");
    Y2DWriter scaled(601, false);
    scaled.stream.options().apply_transform = true;
    // Scaling 5 by 1e12 goes far beyond an int, and the result must be clamped as well instead of
    // overflowing in the conversion.
    scaled.stream.options().transform.y_scale = 1e12;
    font.height().set(5);
    EXPECT_EQ(synced(font, 601, false, &scaled), "\r\n(Font (Height 2147483647))");
}

TEST(Font, ATurnedStreamWritesTheRotationOnce)
{
    Y2DWriter out(601, false);
    out.stream.options().apply_transform = true;
    out.stream.options().transform.rotation = 90;
    out.stream.options().transform.y_scale = 2.0;
    WT_Font font;
    font.height().set(10);
    // Limits the mask to the height, so a rotation in the output can only come from the stream.
    font.set_fields_defined(WT_Font::Height_Bit);
    ASSERT_EQ(font.serialize(out.stream), OK);
    // The height is scaled from 10 to 20, and the turn of 90 degrees becomes 16384. Writing also
    // adds the rotation bit to the font's own mask.
    EXPECT_EQ(out.written(), "\r\n(Font (Height 20) (Rotation 16384))");
    size_t before = out.file.data.size();
    ASSERT_EQ(font.serialize(out.stream), OK);
    EXPECT_EQ(out.file.data.substr(before), "\r\n(Font (Height 20) (Rotation 16384))") << "the mask keeps the bit";
    // Clears the bit that serialize added. The stream is still turned, but the rotation isn't put
    // in again.
    font.set_fields_defined(WT_Font::Height_Bit);
    before = out.file.data.size();
    ASSERT_EQ(font.serialize(out.stream), OK);
    EXPECT_EQ(out.file.data.substr(before), "\r\n(Font (Height 20))");
}

TEST(Font, SkippingPassesOverBothForms)
{
    // The quoted name holds a closing parenthesis that must not end the option. In the binary font
    // the mask 0x0021 stands for a name and a height, so a quoted name and four bytes follow.
    Y2DReader in(601, "(Font (Name 'a)b') (Height 3))" + bytes("\x06\x21\x00'x'\x05\0\0\0", 10) + "(EndOfKVX)");
    WT_Font font;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(in.opcode.get_opcode(in.stream), OK);
        ASSERT_EQ(font.skip_operand(in.opcode, in.stream), OK);
    }
    ASSERT_EQ(in.opcode.get_opcode(in.stream), OK);
    // Reaching the end marker shows that both skips stopped exactly behind their font.
    EXPECT_TRUE(in.opcode.token_is("(EndOfKVX"));
}

} // namespace
