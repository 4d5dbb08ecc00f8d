/*
 * Exercises WT_Text from its bytes to its bounds. Writing first syncs the attributes the text
 * depends on, then picks a short or a long form by the options set and the target version. Reading
 * goes either directly into a text or through the object loop, with the stream's current point
 * turning relative positions into absolute ones. The last tests measure text through a font
 * metrics provider, first a fixed one and then FreeType.
 */
#include "RoundTrip.h"

#include "y2d/rendition/AttributeState.h"
#include "y2d/text/FreeTypeFontMetrics.h"
#include "y2d/text/Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;

// Takes the literal as an array so that NULs inside it count; only the terminator added by the
// compiler is dropped. A plain const char* would stop at the first NUL.
template <size_t Size>
std::string bytes(const char (&text)[Size])
{
    return std::string(text, Size - 1);
}

// The eight bytes of a binary point, x before y, copied in the machine's own byte order.
std::string point(int32_t x, int32_t y)
{
    std::string out(8, '\0');
    std::memcpy(&out[0], &x, 4);
    std::memcpy(&out[4], &y, 4);
    return out;
}

WT_Text text(int32_t x, int32_t y, const char* string)
{
    return WT_Text(WT_Point(x, y), WT_Stream_String(string));
}

// A rectangle 100 wide and 40 high, listed corner by corner around its edge. The last corner, (10,
// 60), is the one a following text is relative to.
const WT_Point kCorners[4] = {WT_Point(10, 20), WT_Point(110, 20), WT_Point(110, 60), WT_Point(10, 60)};

// The box a text computes for itself, from the usual starting box.
struct Measured_Text : WT_Text {
    explicit Measured_Text(const WT_Text& text) : WT_Text(text) {}
    WT_Box measure(WT_Stream* stream)
    {
        // The box starts inside out, with the minimum at the largest coordinate and the maximum at
        // the smallest, so the first point added sets both ends.
        _bounds = WT_Box(WT_Point(INT32_MAX, INT32_MAX), WT_Point(INT32_MIN, INT32_MIN));
        update_bounds(stream);
        return _bounds;
    }
};

// A provider whose characters are all as wide as half the em.
struct Fixed_Metrics : WT_Font_Metrics {
    bool usable = true;
    bool has_em = true;
    int32_t em = 2000;
    WT_Font_Request last;
    bool available() override { return usable; }
    bool em_square(const WT_Font_Request& request, int32_t& value) override
    {
        last = request;
        value = em;
        return has_em;
    }
    bool text_extent(const WT_Font_Request& request, const char16_t*, int32_t length, int32_t& width,
                     int32_t& height) override
    {
        last = request;
        // The width follows the height asked for: 4 characters at 2000 are 4 * 2000 / 2 = 4000
        // wide.
        width = length * request.height / 2;
        height = request.height;
        return true;
    }
};

void expect_same(const WT_Text& a, const WT_Text& b, const std::string& context)
{
    EXPECT_EQ(a.position(), b.position()) << context;
    EXPECT_TRUE(a.string() == b.string()) << context;
    EXPECT_EQ(a.bounds_option().has_points(), b.bounds_option().has_points()) << context;
    // Corners are looked at only when both texts have them; a difference in that has already been
    // reported by the line above.
    if (a.bounds_option().has_points() && b.bounds_option().has_points()) {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(a.bounds_option().points()[i], b.bounds_option().points()[i]) << context;
    }
    EXPECT_EQ(a.overscore().positions(), b.overscore().positions()) << context;
    EXPECT_EQ(a.underscore().positions(), b.underscore().positions()) << context;
    EXPECT_EQ(a.charpos().positions(), b.charpos().positions()) << context;
}

// Writes the text and reads it back through the object loop, a byte a
// call, past the attributes written before it.
WT_Text round_trip(const WT_Text& sample, int32_t version, bool binary, std::string& written)
{
    Y2DWriter out(version, binary);
    EXPECT_EQ(sample.serialize(out.stream), OK);
    written = out.written();
    Y2DReader in(version, written + "(EndOfKVX)", 1);
    // The attributes written before the text arrive as objects of their own, so the loop passes
    // over whatever is not a text. The limit of eight keeps it finite if no text ever comes.
    for (int i = 0; i < 8; ++i) {
        WT_Result result = y2dUntilDone([&] { return in.stream.fetch_next_object(); });
        if (result != OK)
            break;
        if (auto* back = dynamic_cast<WT_Text*>(in.stream.object()))
            return *back;
    }
    // Records a failure and hands back an empty text, so the caller can go on comparing instead of
    // ending the whole test.
    ADD_FAILURE() << "no text read back at version " << version << ": " << written;
    return WT_Text();
}

// Fills in all four options. The character positions are one for each of the three characters and
// run up to 65535, which forces the longer encoding of a number in binary.
WT_Text every_option()
{
    WT_Text full = text(-5, 7, "a b");
    full.bounds_option().set_bounds(kCorners);
    full.overscore().set({0, 2});
    full.underscore().set({1});
    full.charpos().set({0, 300, 65535});
    return full;
}

TEST(Text, BinaryForms)
{
    Y2DWriter out(601, true);
    ASSERT_EQ(text(3, -4, "abc").serialize(out.stream), OK);
    // With no options set, the short form is enough: one opcode letter, the position and the
    // quoted string.
    EXPECT_EQ(out.written(), "x" + point(3, -4) + "'abc'");

    // The long form: each corner relative to the one before, the first to
    // the position.
    Y2DWriter full(601, true);
    ASSERT_EQ(every_option().serialize(full.stream), OK);
    // Counts and positions are stored plus one in a byte, so two overscores at 0 and 2 become 03
    // 01 03. Zero marks a larger number, stored as two bytes less 255: 300 becomes 00 2D 00, since
    // 300 - 255 = 45, and 65535 becomes 00 00 FF. The first corner is (10, 20) less (-5, 7), that
    // is (15, 13).
    EXPECT_EQ(full.written(), "\x18" + point(-5, 7) + "'a b'" + bytes("\x03\x01\x03") + bytes("\x02\x02") +
                                  point(15, 13) + point(100, 0) + point(0, 40) + point(-100, 0) +
                                  bytes("\x04\x01\x00\x2D\x00\x00\x00\xFF") + "");
    // Below version 6.00 the character positions are left out.
    Y2DWriter old(600 - 1, true);
    ASSERT_EQ(every_option().serialize(old.stream), OK);
    // The last 8 bytes are the character positions: one for the count, one for 0 and three each
    // for 300 and 65535.
    EXPECT_EQ(old.written(), full.written().substr(0, full.written().size() - 8));
}

// The attributes a text depends on go out just before it, and only when
// they changed.
TEST(Text, ItsURLAndNodeGoFirst)
{
    Y2DWriter out(601, false);
    WT_Attribute_State& desired = out.stream.desired_rendition();
    desired.url().url().add(WT_URL_Item(1, WT_Stream_String("http://a"), WT_Stream_String("")));
    desired.node() = WT_Node(out.stream, 4, "door");
    ASSERT_EQ(text(1, 2, "t").serialize(out.stream), OK);
    // The second text finds the URL and the node already current, so neither is written again.
    ASSERT_EQ(text(3, 4, "u").serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "\r\n(URL (1 http://a ''))\r\n(Node 4 door)\r\n   (Text 1,2 t)\r\n   (Text 3,4 u)");
}

// Character positions do not by themselves bring about the long form, and the short form has no
// place for them. ASCII keeps them as a named option, except below version 6.00.
TEST(Text, CharacterPositionsAloneAreLostInBinary)
{
    WT_Text positions = text(1, 2, "ab");
    positions.charpos().set({0, 1});
    Y2DWriter binary(601, true);
    ASSERT_EQ(positions.serialize(binary.stream), OK);
    EXPECT_EQ(binary.written(), "x" + point(1, 2) + "'ab'");
    Y2DWriter ascii(601, false);
    ASSERT_EQ(positions.serialize(ascii.stream), OK);
    EXPECT_EQ(ascii.written(), "\r\n   (Text 1,2 ab (CharPos (2 0,1)))");
    Y2DWriter old(600 - 1, false);
    ASSERT_EQ(positions.serialize(old.stream), OK);
    EXPECT_EQ(old.written(), "\r\n   (Text 1,2 ab)");
}

// A scoring list needs corners in binary: refused before a byte is
// written, so the stream holds no part of an opcode.
TEST(Text, RefusedBeforeAnythingIsWritten)
{
    WT_Text scored = text(1, 2, "ab");
    scored.underscore().set({1});
    Y2DWriter binary(601, true);
    // Leaves a colour waiting to be synced. Were the refusal to come after the sync, the colour
    // would already be in the output.
    binary.stream.desired_rendition().color() = WT_Color(1, 2, 3);
    EXPECT_EQ(scored.serialize(binary.stream), WT_Result::Not_Valid_Here);
    EXPECT_EQ(binary.written(), "");
    Y2DWriter ascii(601, false);
    ASSERT_EQ(scored.serialize(ascii.stream), OK);
    EXPECT_EQ(ascii.written(), "\r\n   (Text 1,2 ab (Underscore (1 1)))");
}

TEST(Text, ALongerTextThanAReaderTakesIsRefused)
{
    // Narrow texts go out as a token, wide ones as hexadecimal digits or counted.
    struct Case {
        // The limit depends on the form. A token holds at most 65535 characters, and hexadecimal
        // takes four digits for each: 16383 characters make 65532 digits and fit, 16384 make 65536
        // and do not. The counted binary form goes up to 65536 characters.
        bool binary;
        char16_t character;
        int32_t length;
        bool fits;
    } cases[] = {{false, u'q', 65535, true},      {false, u'q', 65536, false},     {true, u'q', 65535, true},
                 {true, u'q', 65536, false},      {false, 0x00E9, 16383, true},    {false, 0x00E9, 16384, false},
                 {true, 0x4E00, 65536, true},     {true, 0x4E00, 65537, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.binary) + " " + std::to_string(int(c.character)) + " " +
                     std::to_string(c.length));
        const std::u16string characters(size_t(c.length), c.character);
        WT_Stream_String string;
        string.set(characters.data(), c.length);
        WT_Text sample(WT_Point(1, 2), string);
        // Texts at the limit must really read back, not just be written; those one over it must
        // fail with no output at all.
        if (c.fits) {
            std::string written;
            EXPECT_EQ(round_trip(sample, 601, c.binary, written).string(), string);
            continue;
        }
        Y2DWriter out(601, c.binary);
        EXPECT_EQ(sample.serialize(out.stream), WT_Result::Not_Valid_Here);
        EXPECT_EQ(out.written(), "");
    }
}

TEST(Text, EveryFormReadsBack)
{
    // Besides the full set of options this has an empty string, coordinates at both ends of the
    // 32-bit range, and, below, characters that need a wide string.
    std::vector<WT_Text> texts = {every_option(), text(0, 0, ""), text(INT32_MAX, INT32_MIN, "x")};
    WT_Text wide = text(9, 9, "");
    const char16_t characters[] = {0x6587, 0x5B57};
    WT_Stream_String string;
    string.set(characters, 2);
    wide.set_string(string);
    texts.push_back(wide);
    // Streams below version 0.32 read other binary text operands.
    for (int32_t version : {24, 30, 32, 601})
        for (bool binary : {true, false})
            for (const WT_Text& sample : texts) {
                std::string first;
                WT_Text back = round_trip(sample, version, binary, first);
                WT_Text expected = sample;
                // Character positions are not written below version 6.00, so the expected text
                // loses them there while the other options must still survive.
                if (version < 600)
                    expected.charpos().set({});
                expect_same(back, expected, std::to_string(version) + ": " + first);
                // Whatever the form on the stream, the text handed over has an absolute position.
                EXPECT_FALSE(back.relative());
            }
    std::string ascii;
    y2dRoundTrip(every_option(), 601, false, &ascii);
    // In ASCII the lists carry a count and then the values separated by commas, and the corners
    // are absolute, unlike the steps of the binary form.
    EXPECT_EQ(ascii, "\r\n   (Text -5,7 'a b' (Overscore (2 0,2)) (Underscore (1 1)) (Bounds 10,20 110,20 110,60 "
                     "10,60) (CharPos (3 0,300,65535)))");
}

TEST(Text, UnknownOptionsArePassedOver)
{
    // To pass over the unknown option the reader must follow nested parentheses and ignore the one
    // inside quotes. A bare word between options is passed over too, and the known options after
    // it still count.
    Y2DReader in(601, "(Text 5,6 hi (Future (1 2) ')') word (Bounds 1,2 3,4\r\n 5,6 7,8 ) (Overscore ( 2 3,4)))"
                      "(Text 1,1 x)(EndOfKVX)",
                 1);
    WT_Text read;
    ASSERT_EQ(in.read(read), OK);
    EXPECT_EQ(read.position(), WT_Point(5, 6));
    ASSERT_TRUE(read.bounds_option().has_points());
    EXPECT_EQ(read.bounds_option().points()[3], WT_Point(7, 8));
    EXPECT_EQ(read.overscore().positions(), (std::vector<uint16_t>{3, 4}));
    // The next text can be read only if the first one stopped exactly after its own closing
    // parenthesis.
    WT_Text next;
    ASSERT_EQ(in.read(next), OK);
    EXPECT_TRUE(next.string() == "x");
    EXPECT_FALSE(next.bounds_option().has_points());
}

TEST(Text, CorruptOptions)
{
    struct Case {
        std::string bytes;
        int32_t version;
    } cases[] = {
        {"(Text 1,1 a (Overscore 2 1,2))", 601},
        {"(Text 1,1 a (Overscore (2 1 2)))", 601},
        {"(Text 1,1 a (Overscore (2 1,70000)))", 601},
        {"(Text 1,1 a (Bounds 1,2 3))", 601},
        {"\x18" + point(0, 0) + "'a'" + bytes("\x00\xFF\xFF"), 601},
        {"\x18" + point(0, 0) + "'a'" + bytes("\x02\x00\xFF\xFF"), 601},
    };
    for (const Case& c : cases) {
        Y2DReader in(c.version, c.bytes);
        WT_Text read;
        EXPECT_EQ(in.read(read), WT_Result::Corrupt_Data) << c.bytes;
    }
    Y2DReader in(601, bytes("{\x02\x00\x00\x00\x01\x00}x"));
    WT_Text read;
    EXPECT_EQ(in.read(read), WT_Result::Wrong_Opcode_Form);
    // Asking again gives the same answer; the reader does not slip past the refused opcode to the
    // bytes behind it.
    EXPECT_EQ(in.read(read), WT_Result::Wrong_Opcode_Form);
}

TEST(Text, ASecondTextIsRelativeToTheLastCornerOfTheFirst)
{
    Y2DWriter out(601, true);
    WT_Text first = text(0, 0, "a");
    first.bounds_option().set_bounds(kCorners);
    ASSERT_EQ(first.serialize(out.stream), OK);
    ASSERT_EQ(text(12, 64, "b").serialize(out.stream), OK);
    std::string written = out.written();
    // The first text leaves the current point at its last corner, (10, 60), so (12, 64) is written
    // as (2, 4). The 12 bytes are the opcode, 8 for the point and 3 for the quoted letter.
    EXPECT_EQ(written.substr(written.size() - 12), "x" + point(2, 4) + "'b'");
    // Serializing leaves the text as it was.
    EXPECT_EQ(first.position(), WT_Point(0, 0));
    EXPECT_EQ(first.bounds_option().points()[0], kCorners[0]);

    Y2DReader in(601, written + "(EndOfKVX)");
    WT_Text a, b;
    ASSERT_EQ(in.read(a), OK);
    // The reader must move its current point in the same way as the writer did, or the second
    // position would come out shifted.
    ASSERT_EQ(in.read(b), OK);
    EXPECT_EQ(b.position(), WT_Point(12, 64));
}

TEST(Text, TheTransformAppliesOnceEachWay)
{
    Y2DWriter out(601, true);
    out.stream.options().apply_transform = true;
    // The scale is applied before the shift: 1 * 2 + 100 = 102, where the other order would give
    // 202.
    out.stream.options().transform.translate = WT_Point(100, 0);
    out.stream.options().transform.x_scale = 2;
    WT_Text sample = text(1, 1, "t");
    ASSERT_EQ(sample.serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "x" + point(102, 1) + "'t'");
    // A rotation of 45 is not accepted by serialize, which reports an error instead of writing a
    // position.
    out.stream.options().transform.rotation = 45;
    EXPECT_EQ(sample.serialize(out.stream), WT_Result::Internal_Error);

    Y2DReader in(601, out.written() + "(EndOfKVX)");
    in.stream.options().apply_transform = true;
    in.stream.options().transform.translate = WT_Point(-2, 0);
    WT_Text read;
    ASSERT_EQ(in.read(read), OK);
    EXPECT_EQ(read.position(), WT_Point(100, 1));
    EXPECT_TRUE(read.transformed());
    // The text remembers that the read has already transformed it, from 102 to 100. A further call
    // succeeds and changes nothing, so x does not become 98.
    EXPECT_EQ(read.transform(in.stream.options().transform), OK);
    EXPECT_EQ(read.position(), WT_Point(100, 1));
}

TEST(Text, OldShortFormCarriesHeightAndRotation)
{
    // In this version the opcode 18 stands for a short form: rotation 0x4000 in two bytes, height
    // 1000 in four, a relative point, a plain count of 2 and two bytes a character.
    std::string old = bytes("\x18\x00\x40\xE8\x03\x00\x00") + point(5, -5) + bytes("\x02h\x00i\x00");
    Y2DReader in(30, old + "(EndOfKVX)", 1);
    // Must be set before the read, since (5, -5) is added to it to give (105, 95).
    in.stream.set_current_point(WT_Point(100, 100));
    WT_Text read;
    ASSERT_EQ(in.read(read), OK);
    EXPECT_EQ(read.position(), WT_Point(105, 95));
    EXPECT_TRUE(read.string() == "hi");
    const WT_Font& font = in.stream.rendition().font();
    EXPECT_EQ(font.height().value(), 1000);
    EXPECT_EQ(font.rotation().value(), 0x4000);
    // The other options of the current font are left as they were.
    EXPECT_EQ(font.width_scale().value(), WT_Font().width_scale().value());
}

TEST(Text, OldLongFormCarriesTheFontAndTheCorners)
{
    // After the opcode come width scale 16, spacing 32, flags 7, oblique 48, one overscore at 0
    // stored as 02 01, no underscores stored as 01, rotation 5 and height 256. The position
    // follows, then the eight corner offsets and the counted string.
    std::string old = bytes("x\x10\x00\x20\x00\x07\x00\x00\x00\x30\x00\x02\x01\x01\x05\x00\x00\x01\x00\x00") +
                      point(10, 10);
    for (int32_t d : {1, 2, 3, 4, 5, 6, 7, 8}) {
        std::string value(4, '\0');
        std::memcpy(&value[0], &d, 4);
        old += value;
    }
    old += bytes("\x01Z\x00");
    Y2DReader in(31, old + "(EndOfKVX)", 1);
    in.stream.options().apply_transform = true;
    in.stream.options().transform.y_scale = 0.5;
    WT_Text read;
    ASSERT_EQ(in.read(read), OK);
    EXPECT_TRUE(read.string() == "Z");
    EXPECT_EQ(read.overscore().positions(), (std::vector<uint16_t>{0}));
    EXPECT_EQ(read.underscore().positions(), (std::vector<uint16_t>{}));
    // c0 = p + (d4, d6), c1 = c0 + (d7, d5), c2 = c1 + (d2, d3), c3 = c0 + (d0, d1),
    // then halved in y by the transform.
    const WT_Point* corners = read.bounds_option().points();
    // With the offsets 1 to 8, the first corner is (10 + 5, 10 + 7) = (15, 17), and the transform
    // halves y to 8.5, which is cut to 8. The divisions here are integer ones to match.
    EXPECT_EQ(corners[0], WT_Point(15, 17 / 2));
    EXPECT_EQ(corners[1], WT_Point(23, 23 / 2));
    EXPECT_EQ(corners[2], WT_Point(26, 27 / 2));
    EXPECT_EQ(corners[3], WT_Point(16, 19 / 2));
    EXPECT_EQ(read.position(), WT_Point(10, 5));
    // The current point stays in the coordinates of the stream, before the transform, because the
    // next relative position counts from there.
    EXPECT_EQ(in.stream.current_point(), WT_Point(10, 10));
    const WT_Font& font = in.stream.rendition().font();
    EXPECT_EQ(font.width_scale().value(), 16);
    EXPECT_EQ(font.spacing().value(), 32);
    EXPECT_EQ(font.flags().value(), 7);
    EXPECT_EQ(font.oblique().value(), 48);
    EXPECT_EQ(font.rotation().value(), 5);
    // The height of 256 goes through the transform as well and is halved along with y.
    EXPECT_EQ(font.height().value(), 128);
}

TEST(Text, SkippingPassesEveryForm)
{
    std::string binary;
    y2dRoundTrip(every_option(), 601, true, &binary);
    Y2DReader in(601, binary + "(Text 1,1 ')' (Bounds 1,1 2,2 3,3 4,4))(Text 8,8 z)");
    for (int i = 0; i < 2; ++i) {
        // The opcode has to be read first, since it tells skip_operand which form to pass over.
        // The first is the binary long form; the second is ASCII with a parenthesis inside quotes
        // that must not end it.
        WT_Opcode opcode;
        ASSERT_EQ(opcode.get_opcode(in.stream), OK);
        WT_Text skipped;
        ASSERT_EQ(skipped.skip_operand(opcode, in.stream), OK);
    }
    WT_Text last;
    ASSERT_EQ(in.read(last), OK);
    EXPECT_EQ(last.position(), WT_Point(8, 8));
}

TEST(TextBounds, CornersOrThePositionAndTheExtent)
{
    WT_Stream stream;
    auto metrics = std::make_shared<Fixed_Metrics>();
    // The provider is shared with the test, which changes it between measurements and looks at the
    // request it received last.
    stream.set_font_metrics(metrics);
    stream.rendition().font().height().set(300);
    stream.rendition().font().font_name().set(WT_Stream_String("A very long font name, longer than 31"));
    stream.rendition().font().style().set(WT_Font_Style_Value{true, false, true});

    WT_Text cornered = text(0, 0, "ignored");
    cornered.bounds_option().set_bounds(kCorners);
    EXPECT_EQ(Measured_Text(cornered).measure(&stream), WT_Box(WT_Point(10, 20), WT_Point(110, 20)));
    EXPECT_EQ(Measured_Text(text(4, 5, "")).measure(&stream), WT_Box(WT_Point(4, 5), WT_Point(4, 5)));

    // Four characters of half an em each, at a height of 300.
    EXPECT_EQ(Measured_Text(text(4, 5, "abcd")).measure(&stream), WT_Box(WT_Point(4, 5), WT_Point(604, 305)));
    EXPECT_EQ(metrics->last.height, 2000);
    // The face name in the request is cut to 31 characters, although the font's own name is
    // longer.
    EXPECT_EQ(metrics->last.face_name.size(), 31u);
    EXPECT_TRUE(metrics->last.bold);
    EXPECT_TRUE(metrics->last.underline);
    EXPECT_EQ(metrics->last.pitch_and_family, 0x12);

    // An em size of zero is replaced by 1000, and a provider that cannot tell the em size leads to
    // 2048, so the later scaling never divides by zero.
    metrics->em = 0;
    Measured_Text(text(0, 0, "abcd")).measure(&stream);
    EXPECT_EQ(metrics->last.height, 1000);
    metrics->has_em = false;
    Measured_Text(text(0, 0, "abcd")).measure(&stream);
    EXPECT_EQ(metrics->last.height, 2048);

    // Sums beyond the coordinates clamp; nothing to measure with gives the
    // position alone.
    stream.rendition().font().height().set(INT32_MAX);
    // Two characters of half an em are as wide as the height, here the largest coordinate, so both
    // sums would overflow without the clamp.
    EXPECT_EQ(Measured_Text(text(INT32_MAX - 5, 10, "ab")).measure(&stream).max,
              WT_Point(INT32_MAX, INT32_MAX));
    stream.rendition().font().height().set(-INT32_MAX);
    // A negative height extends the box downwards. Only x has to be clamped; y is 0 - INT32_MAX,
    // which is INT32_MIN + 1 and still fits.
    EXPECT_EQ(Measured_Text(text(INT32_MIN + 5, 0, "ab")).measure(&stream).min, WT_Point(INT32_MIN, INT32_MIN + 1));
    metrics->usable = false;
    EXPECT_EQ(Measured_Text(text(1, 2, "abcd")).measure(&stream), WT_Box(WT_Point(1, 2), WT_Point(1, 2)));
}

// Our extent for a known font and text against the one FreeType lays out
// itself at the same cell height.
TEST(TextBounds, FreeTypeMeasuresAKnownFontAsFreeTypeDoes)
{
    const char* file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    WT_FreeType_Font_Metrics system;
    WT_Font_Request request;
    request.face_name = u"DejaVu Sans";
    std::string chosen;
    int32_t index = -1;
    // Asks first which file the name leads to, because the comparison below means nothing unless
    // both sides use the same face.
    ASSERT_TRUE(system.face_file(request, chosen, index));
    ASSERT_EQ(chosen, file) << "fonts-dejavu-core provides the face";

    WT_Stream stream;
    WT_Font& font = stream.rendition().font();
    font.font_name().set(WT_Stream_String("DejaVu Sans"));
    font.height().set(1000);
    const char* sample = "Hello, World";
    WT_Box box = Measured_Text(text(100, 200, sample)).measure(&stream);

    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, file, 0, &face), 0);
    // REAL_DIM sets the height from ascender to descender, not the em, which is what cell height
    // means here. FreeType sizes and advances count in 64ths, hence the factor of 64 here and the
    // division further down.
    FT_Size_RequestRec size = {FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, FT_Long(face->units_per_EM) * 64, 0, 0};
    ASSERT_EQ(FT_Request_Size(face, &size), 0);
    double advance = 0;
    for (const char* c = sample; *c; ++c) {
        // Hinting would round the advances to whole pixels, so it is turned off to get the true
        // widths.
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(*c), FT_LOAD_NO_HINTING), 0);
        advance += face->glyph->advance.x / 64.0;
    }
    // The advances were taken at a cell height of units_per_EM, so this brings them to the font
    // height of 1000.
    double expected_width = advance * 1000 / face->units_per_EM;
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    EXPECT_EQ(box.min, WT_Point(100, 200));
    // Allows half a unit of rounding for each of the 12 characters and one for the total, 7 in
    // all.
    EXPECT_NEAR(box.max.x - 100, expected_width, 1.0 + std::strlen(sample) * 0.5);
    EXPECT_EQ(box.max.y, 1200);
    // The same font file always measures the same.
    EXPECT_EQ(Measured_Text(text(100, 200, sample)).measure(&stream), box);
}

} // namespace
