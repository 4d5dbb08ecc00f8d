/*
 * Checks the stream's readers and writers of single values: integers, doubles, points, colours,
 * hexadecimal bytes, tokens, counts and quoted texts. Reading tests go through tables of input,
 * expected result, value text and next unread byte; checkReads runs each entry twice, once with
 * all bytes at hand and once with one byte at a time. Writing tests pass a lambda to written(),
 * which gives back the bytes that reached a memory file, and compare them with literals, printf or
 * std::to_chars. One test also writes a real file, and the last one switches the process to a
 * locale with a decimal comma while it runs.
 */
#include "MemoryFile.h"

#include "y2d/stream/Stream.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// A stream whose memory file is in place without a header: for the value
// readers and writers alone.
struct Raw : Y2DMemoryStream {
    // By default the bytes are not split up; a chunk of 1 hands them over one at a time. An empty
    // string gives a stream to write to.
    explicit Raw(const std::string& bytes = std::string(), size_t chunk = std::string::npos)
        : Y2DMemoryStream(bytes, chunk)
    {
        stream.set_stream_handle(&file);
    }
};

// Runs a reader over the bytes, whole and one byte a call, and checks that
// both give the same result and the same value text; answers the whole run's
// value text and the byte left next ('$' at the end).
struct ReadOutcome {
    WT_Result result;
    std::string value;
    char next;
};

// Makes one run on a stream of its own, then reads one more byte to find where the reader stopped.
// For "-  42," the integer reader gives the text "-42" and the next byte ','.
ReadOutcome readOnce(const std::string& bytes, size_t chunk,
                     const std::function<WT_Result(WT_Stream&, std::string&)>& reader)
{
    Raw raw(bytes, chunk);
    std::string value;
    WT_Result result = y2dUntilDone([&] { return reader(raw.stream, value); });
    uint8_t next = '$';
    // The extra byte is read only after a success. If there is none the mark is put back, so '$'
    // stands both for the end of the input and for a failed run.
    if (result == WT_Result::Success && y2dUntilDone([&] { return raw.stream.read_byte(next); }) != WT_Result::Success)
        next = '$';
    // The text of a failed read is dropped, so the two runs are not compared by whatever a reader
    // left behind.
    return {result, result == WT_Result::Success ? value : std::string(), char(next)};
}

ReadOutcome readBoth(const std::string& bytes, const std::function<WT_Result(WT_Stream&, std::string&)>& reader)
{
    // A reader that loses its place when the input pauses inside a value shows up as a difference
    // between these two runs. The checks are EXPECTs because gtest's ASSERT macros cannot be used
    // in a function that returns a value.
    ReadOutcome whole = readOnce(bytes, std::string::npos, reader);
    ReadOutcome bytewise = readOnce(bytes, 1, reader);
    EXPECT_EQ(bytewise.result, whole.result) << bytes;
    EXPECT_EQ(bytewise.value, whole.value) << bytes;
    EXPECT_EQ(bytewise.next, whole.next) << bytes;
    return whole;
}

// For a case that must fail, only the result is checked; its value and next byte are fillers.
struct ReadCase {
    std::string bytes;
    WT_Result result;
    std::string value;
    char next;
};

// Takes a pointer and a count so that a test can run part of a table, as the points and boxes do
// below.
void checkReads(const ReadCase* cases, size_t count, const std::function<WT_Result(WT_Stream&, std::string&)>& reader)
{
    for (size_t i = 0; i < count; ++i) {
        ReadOutcome outcome = readBoth(cases[i].bytes, reader);
        EXPECT_EQ(outcome.result, cases[i].result) << cases[i].bytes;
        if (cases[i].result == WT_Result::Success) {
            EXPECT_EQ(outcome.value, cases[i].value) << cases[i].bytes;
            EXPECT_EQ(outcome.next, cases[i].next) << cases[i].bytes;
        }
    }
}

// Takes the count from the array's type, so a case added to a table is run without further
// changes.
template <size_t N>
void checkReads(const ReadCase (&cases)[N], const std::function<WT_Result(WT_Stream&, std::string&)>& reader)
{
    checkReads(cases, N, reader);
}

const WT_Result OK = WT_Result::Success;
const WT_Result BAD = WT_Result::Corrupt_Data;

TEST(Values, AsciiIntegers)
{
    // White space, the zero byte included, is passed over before the sign and between the sign and
    // the digits. The character that ends the number stays unread. Values one past either 32-bit
    // limit are refused and not wrapped. The second case states its length, 8, because the text
    // holds a zero byte.
    const ReadCase cases[] = {
        {"-  42,", OK, "-42", ','},
        {std::string(" \t\r\n\0+7)", 8), OK, "7", ')'},
        {"2147483647 ", OK, "2147483647", ' '},
        {"2147483648 ", BAD, "", 0},
        {"-2147483648 ", OK, "-2147483648", ' '},
        {"-2147483649 ", BAD, "", 0},
        {"99999999999999999999 ", BAD, "", 0},
        {"x1", BAD, "", 0},
        {"- x", BAD, "", 0},
    };
    checkReads(cases, [](WT_Stream& s, std::string& out) {
        int32_t value;
        WT_Result r = s.read_ascii_integer(value);
        out = std::to_string(value);
        return r;
    });
}

TEST(Values, AsciiUnsignedAndSixteenBitRanges)
{
    // A sign is refused even when it is a plus, but leading zeros are fine: "0012" is 12.
    const ReadCase unsigned_cases[] = {
        {"4294967295 ", OK, "4294967295", ' '},
        {"4294967296 ", BAD, "", 0},
        {"-1 ", BAD, "", 0},
        {"+1 ", BAD, "", 0},
        {"  0012;", OK, "12", ';'},
    };
    checkReads(unsigned_cases, [](WT_Stream& s, std::string& out) {
        uint32_t value;
        WT_Result r = s.read_ascii_unsigned(value);
        out = std::to_string(value);
        return r;
    });
    // The range is symmetric: -32768 would fit the type, yet the reader refuses it. This is why
    // patterns with that id cannot be written in ASCII.
    const ReadCase int16_cases[] = {
        {"-32768 ", BAD, "", 0},
        {"-32767 ", OK, "-32767", ' '},
        {"32767 ", OK, "32767", ' '},
        {"32768 ", BAD, "", 0},
    };
    checkReads(int16_cases, [](WT_Stream& s, std::string& out) {
        int16_t value;
        WT_Result r = s.read_ascii_int16(value);
        out = std::to_string(value);
        return r;
    });
    const ReadCase uint16_cases[] = {
        {"65535 ", OK, "65535", ' '},
        {"65536 ", BAD, "", 0},
        {"-1 ", BAD, "", 0},
    };
    checkReads(uint16_cases, [](WT_Stream& s, std::string& out) {
        uint16_t value;
        WT_Result r = s.read_ascii_uint16(value);
        out = std::to_string(value);
        return r;
    });
}

// Seventeen significant digits tell any two different doubles apart, so comparing the texts
// compares the values exactly. A value with no exact binary form would print with a long tail, so
// the table keeps to values such as 0.5 and 1500.
std::string shortest(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

TEST(Values, AsciiDoubles)
{
    // A comma serves as a decimal point, so "2,5" is 2.5, and in "3,)" the comma is used up
    // although no digit follows it. An exponent needs digits, as does the part before it.
    // Exponents out of range are no error: 1e400 gives infinity and 1e-400 gives zero.
    const ReadCase cases[] = {
        {"1.5e3 ", OK, "1500", ' '},
        {".5 ", OK, "0.5", ' '},
        {"2,5 ", OK, "2.5", ' '},
        {"7e2 ", OK, "700", ' '},
        {"7eX", BAD, "", 0},
        {"- 4.5)", OK, "-4.5", ')'},
        {"3,)", OK, "3", ')'},
        {"1e400 ", OK, "inf", ' '},
        {"1e-400 ", OK, "0", ' '},
        {"e5", BAD, "", 0},
    };
    checkReads(cases, [](WT_Stream& s, std::string& out) {
        double value = 0;
        WT_Result r = s.read_ascii_double(value);
        out = shortest(value);
        return r;
    });
    // Repeated squaring for the power, a reciprocal for negative exponents.
    ReadOutcome small = readBoth("-1.25E-2 ", [](WT_Stream& s, std::string& out) {
        double value = 0;
        WT_Result r = s.read_ascii_double(value);
        out = shortest(value);
        return r;
    });
    // The reciprocal of 100 is rounded before it is multiplied by -1.25, so the result is compared
    // within a tolerance and not digit for digit.
    EXPECT_NEAR(std::strtod(small.value.c_str(), nullptr), -0.0125, 1e-15);
}

TEST(Values, AsciiPointsBoxesAndColours)
{
    // A blank may follow the comma but not precede it. The last entry is meant for the box reader,
    // which takes two points, the minimum and then the maximum.
    const ReadCase points[] = {
        {"10,-20 ", OK, "10 -20", ' '},
        {"10, 20 ", OK, "10 20", ' '},
        {"10 ,20 ", BAD, "", 0},
        {"1,2 3,4 ", OK, "1 2 3 4", ' '},
    };
    // Only the first three entries are points; the fourth goes to the box reader through the
    // pointer and count form.
    checkReads(points, 3, [](WT_Stream& s, std::string& out) {
        WT_Point point;
        WT_Result r = s.read_ascii_point(point);
        out = std::to_string(point.x) + " " + std::to_string(point.y);
        return r;
    });
    checkReads(points + 3, 1, [](WT_Stream& s, std::string& out) {
        WT_Box box;
        WT_Result r = s.read_ascii_box(box);
        out = std::to_string(box.min.x) + " " + std::to_string(box.min.y) + " " + std::to_string(box.max.x) + " " +
              std::to_string(box.max.y);
        return r;
    });

    // Makes a reader that does or does not accept a palette index in place of four components.
    auto colour = [](bool allow) {
        return [allow](WT_Stream& s, std::string& out) {
            WT_Color_Value value;
            // Starting from -9 shows that the reader sets the index itself: -1 when the colour was
            // given by its components.
            int32_t index = -9;
            WT_Result r = s.read_ascii_color(value, index, allow);
            out = std::to_string(value.red()) + " " + std::to_string(value.green()) + " " +
                  std::to_string(value.blue()) + " " + std::to_string(value.alpha()) + " #" + std::to_string(index);
            return r;
        };
    };
    // What follows the first number decides its meaning: "255)" is index 255, while "255,0,0,255"
    // is red. A lone index also fills in the colour, as 3 gives 128 128 0 255. Both the index and
    // the components stop at 255, and three components are not enough.
    const ReadCase with_index[] = {
        {"255,0,0,255 ", OK, "255 0 0 255 #-1", ' '},
        {"255, 0, 0 ,255", BAD, "", 0},
        {"3 ", OK, "128 128 0 255 #3", ' '},
        {"255)", OK, "255 255 255 255 #255", ')'},
        {"256 ", BAD, "", 0},
        {"-1 ", BAD, "", 0},
        {"256,0,0,0 ", BAD, "", 0},
        {"0,0,0,256 ", BAD, "", 0},
        {"1,2,3)", BAD, "", 0},
    };
    checkReads(with_index, colour(true));
    const ReadCase without_index[] = {{"3 ", BAD, "", 0}};
    checkReads(without_index, colour(false));
}

TEST(Values, HexBytes)
{
    // Two bytes take exactly four digits of either case, so the '!' is left for the next read. A
    // leading blank is passed over.
    const ReadCase cases[] = {
        {" 0aFf!", OK, "10 255", '!'},
        {"0G00", BAD, "", 0},
    };
    checkReads(cases, [](WT_Stream& s, std::string& out) {
        uint8_t bytes[2] = {0, 0};
        WT_Result r = s.read_hex(2, bytes);
        out = std::to_string(bytes[0]) + " " + std::to_string(bytes[1]);
        return r;
    });
}

TEST(Values, Tokens)
{
    // The limit of 10 leaves room for nine characters: "012345678" passes and one digit more
    // fails. Outside quotes a blank or a closing parenthesis ends the token, and an opening
    // parenthesis, a brace or a single quote inside it is refused. Inside quotes these are
    // ordinary characters, and either kind of quote may enclose the other. A backslash takes the
    // next character as it is, even outside quotes, so an escaped blank becomes part of the token.
    const ReadCase cases[] = {
        {"'it\\'s' x", OK, "it's", ' '},
        {"  abc)", OK, "abc", ')'},
        {"ab'c ", BAD, "", 0},
        {"\"20ac\" ", OK, "20ac", ' '},
        {"'a b' ", OK, "a b", ' '},
        {"'' ", OK, "", ' '},
        {"a\"b ", OK, "a\"b", ' '},
        {"'say \"hi\"' ", OK, "say \"hi\"", ' '},
        {"\"it's\" ", OK, "it's", ' '},
        {"'a{b)' ", OK, "a{b)", ' '},
        {"a{b ", BAD, "", 0},
        {"a(b ", BAD, "", 0},
        {"\\ x ", OK, " x", ' '},
        {"0123456789 ", BAD, "", 0},
        {"012345678 ", OK, "012345678", ' '},
    };
    checkReads(cases, [](WT_Stream& s, std::string& out) { return s.read_ascii_token(out, 10); });
    // With the last argument true a token may begin with an opening parenthesis; one further in is
    // still refused.
    const ReadCase parens[] = {{"(x y", OK, "(x", ' '}, {"x(y ", BAD, "", 0}};
    checkReads(parens, [](WT_Stream& s, std::string& out) { return s.read_ascii_token(out, 10, true); });
    const ReadCase no_parens[] = {{"(x ", BAD, "", 0}};
    checkReads(no_parens, [](WT_Stream& s, std::string& out) { return s.read_ascii_token(out, 10); });
}

TEST(Values, BinaryCountsAndColours)
{
    // Counts from 1 to 255 take one byte. A zero byte announces two more, lowest first, that hold
    // the count less 256: 2C 00 is 44, so the count is 300. The largest is 65535 + 256 = 65791.
    const ReadCase counts[] = {
        {"\x01", OK, "1", '$'},
        {"\xFF", OK, "255", '$'},
        {std::string("\0\0\0", 3), OK, "256", '$'},
        {std::string("\0\x2C\0", 3), OK, "300", '$'},
        {std::string("\0\xFF\xFF", 3), OK, "65791", '$'},
    };
    checkReads(counts, [](WT_Stream& s, std::string& out) {
        int32_t count;
        WT_Result r = s.read_count(count);
        out = std::to_string(count);
        return r;
    });

    // Zero has no encoding, since a zero byte announces the long form, and 65792 is one past its
    // range. Both are refused with nothing written.
    struct Written {
        int32_t count;
        std::string bytes;
        WT_Result result;
    } written[] = {
        {300, std::string("\0\x2C\0", 3), OK},       {255, "\xFF", OK},
        {256, std::string("\0\0\0", 3), OK},         {65791, std::string("\0\xFF\xFF", 3), OK},
        {0, "", WT_Result::Internal_Error},          {65792, "", WT_Result::Internal_Error},
    };
    for (const Written& w : written) {
        Raw raw;
        EXPECT_EQ(raw.stream.write_count(w.count), w.result) << w.count;
        EXPECT_EQ(raw.file.data, w.bytes) << w.count;
    }

    Raw raw;
    ASSERT_EQ(raw.stream.write_rgba(WT_Color_Value(255, 0, 0, 255)), OK);
    EXPECT_EQ(raw.file.data, std::string("\xFF\0\0\xFF", 4));
    // The same four bytes FF 00 00 FF are read under three revisions, split here into major and
    // minor: 601 is 6 and 1, 33 is 0 and 33. Before revision 33 the bytes stand in the order blue,
    // green, red, alpha, so they read as blue and not as red.
    for (int version : {601, 33, 32}) {
        Raw reader(raw.file.data);
        reader.stream.rendition().drawing_metadata().set_revision(version / 100, version % 100);
        WT_Color_Value colour;
        ASSERT_EQ(reader.stream.read_rgba(colour), OK);
        EXPECT_EQ(colour, version >= 33 ? WT_Color_Value(255, 0, 0, 255) : WT_Color_Value(0, 0, 255, 255));
    }
}

TEST(Values, BinaryWriters)
{
    Raw raw;
    WT_Point points[2] = {WT_Point(1, -1), WT_Point(INT32_MIN, 2)};
    int32_t values[1] = {0x01020304};
    ASSERT_EQ(raw.stream.write_int16(-2), OK);
    ASSERT_EQ(raw.stream.write_int32(0x01020304), OK);
    ASSERT_EQ(raw.stream.write_points(2, points), OK);
    ASSERT_EQ(raw.stream.write_int32s(1, values), OK);
    // The pieces follow the four calls: 2 bytes, 4 bytes, two points of 8 bytes each and 4 bytes,
    // 26 in all. Each number has its lowest byte first, so INT32_MIN ends in 80.
    EXPECT_EQ(raw.file.data, std::string("\xFE\xFF"
                                         "\x04\x03\x02\x01"
                                         "\x01\0\0\0\xFF\xFF\xFF\xFF"
                                         "\0\0\0\x80\x02\0\0\0"
                                         "\x04\x03\x02\x01",
                                         26));
    // With one byte at a time each value has to be put together over several deliveries. The reads
    // must follow the order of the writes, because nothing in the bytes marks where a value
    // starts.
    Raw reader(raw.file.data, 1);
    int16_t small;
    int32_t big;
    WT_Point back[2];
    int32_t ints[1];
    ASSERT_EQ(y2dUntilDone([&] { return reader.stream.read_int16(small); }), OK);
    ASSERT_EQ(y2dUntilDone([&] { return reader.stream.read_int32(big); }), OK);
    ASSERT_EQ(y2dUntilDone([&] { return reader.stream.read_points(2, back); }), OK);
    ASSERT_EQ(y2dUntilDone([&] { return reader.stream.read_int32s(1, ints); }), OK);
    EXPECT_EQ(small, -2);
    EXPECT_EQ(big, 0x01020304);
    EXPECT_EQ(back[0], points[0]);
    EXPECT_EQ(back[1], points[1]);
    EXPECT_EQ(ints[0], values[0]);
}

// Runs a writer on a fresh stream and gives back its output. It expects success, so the tests of
// refused values use a Raw of their own.
std::string written(const std::function<WT_Result(WT_Stream&)>& writer, bool binary = true, int32_t tabs = 0)
{
    Raw raw;
    raw.stream.options().allow_binary_data = binary;
    raw.stream.set_tab_level(tabs);
    EXPECT_EQ(writer(raw.stream), OK);
    return raw.file.data;
}

TEST(Values, AsciiWritersFormatLikeTheCLibrary)
{
    WT_Point points[2] = {WT_Point(1, 2), WT_Point(-3, 4)};
    // Padded numbers are 11 characters wide, the length of "-2147483648", and a minus takes one of
    // the places: -42 becomes a minus and ten digits. Padded doubles keep six significant digits
    // and plain doubles eleven, so 123456789012 loses its last digit. The short form pads with
    // blanks to six characters, and negative zero keeps its sign.
    struct Case {
        std::function<WT_Result(WT_Stream&)> writer;
        std::string expected;
    } cases[] = {
        {[](WT_Stream& s) { return s.write_ascii_unsigned(4294967295u); }, "4294967295"},
        {[](WT_Stream& s) { return s.write_ascii_integer(-42); }, "-42"},
        {[](WT_Stream& s) { return s.write_ascii_integer(INT32_MIN); }, "-2147483648"},
        {[](WT_Stream& s) { return s.write_ascii_padded_integer(-42); }, "-0000000042"},
        {[](WT_Stream& s) { return s.write_ascii_padded_unsigned(42); }, "00000000042"},
        {[](WT_Stream& s) { return s.write_ascii_padded_double(1.5); }, "000000001.5"},
        {[](WT_Stream& s) { return s.write_ascii_padded_double(-1.5); }, "-00000001.5"},
        {[](WT_Stream& s) { return s.write_ascii_padded_double(1234567.0); }, "1.23457e+06"},
        {[](WT_Stream& s) { return s.write_ascii_short(-5); }, "    -5"},
        {[](WT_Stream& s) { return s.write_ascii_double(0.1); }, "0.1"},
        {[](WT_Stream& s) { return s.write_ascii_double(1.0 / 3); }, "0.33333333333"},
        {[](WT_Stream& s) { return s.write_ascii_double(1e21); }, "1e+21"},
        {[](WT_Stream& s) { return s.write_ascii_double(123456789012.0); }, "1.2345678901e+11"},
        {[](WT_Stream& s) { return s.write_ascii_double(-0.0); }, "-0"},
        {[points](WT_Stream& s) { return s.write_ascii_points(2, points); }, "1,2 -3,4"},
        {[points](WT_Stream& s) { return s.write_ascii_padded_points(2, points); },
         "00000000001,00000000002 -0000000003,00000000004"},
        {[](WT_Stream& s) { return s.write_ascii_rgba(WT_Color_Value(255, 0, 7, 128)); }, "255,0,7,128"},
        {[](WT_Stream& s) { return s.write_hex_byte(0xAB); }, "AB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written(c.writer), c.expected);
    }
    // No reader takes "inf" or "nan" for a number: they are not written.
    for (double value : {HUGE_VAL, -HUGE_VAL, double(NAN)}) {
        Raw raw;
        EXPECT_EQ(raw.stream.write_ascii_double(value), WT_Result::Internal_Error);
        EXPECT_EQ(raw.stream.write_ascii_padded_double(value), WT_Result::Internal_Error);
        // One stream takes both calls, so the empty file shows that neither of them wrote a part
        // of the number before refusing.
        EXPECT_EQ(raw.file.data, "");
    }
    // The same as printf in the C locale.
    char printed[64];
    // The four formats match the four writers called below, in the same order.
    std::snprintf(printed, sizeof printed, "%.11g|%011g|%011d|%6d", 2.0 / 7, -2.0 / 7, -7, -7);
    EXPECT_EQ(written([](WT_Stream& s) {
                  WT_RETURN_IF_FAILED(s.write_ascii_double(2.0 / 7));
                  WT_RETURN_IF_FAILED(s.write_text("|"));
                  WT_RETURN_IF_FAILED(s.write_ascii_padded_double(-2.0 / 7));
                  WT_RETURN_IF_FAILED(s.write_text("|"));
                  WT_RETURN_IF_FAILED(s.write_ascii_padded_integer(-7));
                  WT_RETURN_IF_FAILED(s.write_text("|"));
                  return s.write_ascii_short(-7);
              }),
              printed);
    // Long runs of points, at the limits, as printf gives them.
    std::vector<WT_Point> many;
    // The x values alternate between the two ends of the 32-bit range, so most numbers have ten
    // digits and the sign keeps changing. The y values grow from 0 to -2118519 in steps of 54321.
    for (int32_t i = 0; i < 40; ++i)
        many.emplace_back(i % 2 ? INT32_MIN + i : INT32_MAX - i, -i * 54321);
    for (bool padded : {false, true}) {
        std::string expected;
        for (const WT_Point& point : many) {
            std::snprintf(printed, sizeof printed, padded ? "%011d,%011d" : "%d,%d", point.x, point.y);
            // The blank goes between points and not before the first, which is recognised by the
            // text still being empty.
            expected += (expected.empty() ? "" : " ") + std::string(printed);
        }
        EXPECT_EQ(written([&](WT_Stream& s) {
                      return padded ? s.write_ascii_padded_points(many.size(), many.data())
                                    : s.write_ascii_points(many.size(), many.data());
                  }),
                  expected)
            << padded;
    }
    // Numbers of every length, at both edges of it.
    std::vector<WT_Point> edges{{0, -1}, {9, -9}};
    // Each power gives the longest number of one length and the shortest of the next, with both
    // signs: for 100 the points are 99,-100 and 100,-99. The counter is 64 bits wide because it
    // reaches ten thousand million before the loop ends, which 32 bits cannot hold.
    for (int64_t power = 10; power <= 1000000000; power *= 10) {
        edges.emplace_back(int32_t(power - 1), int32_t(-power));
        edges.emplace_back(int32_t(power), int32_t(1 - power));
    }
    std::string expected;
    for (const WT_Point& point : edges) {
        std::snprintf(printed, sizeof printed, "%d,%d", point.x, point.y);
        expected += (expected.empty() ? "" : " ") + std::string(printed);
    }
    EXPECT_EQ(written([&](WT_Stream& s) { return s.write_ascii_points(edges.size(), edges.data()); }), expected);
}

// Formats by std::to_chars, which takes no notice of the locale and gives expected texts without
// going through the stream's own writers. It adds no terminating zero, so the string is built from
// the start and end pointers; 24 characters are enough for the 20 of the longest 64-bit value.
std::string decimal(int64_t value)
{
    char text[24];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

TEST(Values, AsciiIntegersAreExactAtEveryMagnitude)
{
    std::vector<int64_t> values = {0, -1, INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1};
    // The neighbours of each power of ten are where a wrong digit count would show. Together with
    // the six values above this gives 66 values before the random ones.
    for (int64_t power = 1; power <= INT32_MAX; power *= 10) {
        for (int64_t near : {power - 1, power, power + 1}) {
            values.push_back(near);
            values.push_back(-near);
        }
    }
    // Every length and sign, in a fixed pseudo-random order.
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    while (values.size() < 2000000) {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on every run and a
        // failure can be repeated.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The value comes from the upper 32 bits, and the five bits just below them say how far to
        // shift it. Without the shift nearly all numbers would have nine or ten digits.
        uint32_t bits = uint32_t(seed >> 32) >> ((seed >> 27) & 31);
        // Bit 20, which takes no part in the value or the shift, chooses the complement. It makes
        // short numbers negative without making them long: 5 becomes -6.
        values.push_back(int32_t((seed & (1u << 20)) ? ~bits : bits));
    }
    std::vector<WT_Point> points;
    std::string expected;
    // Takes the values in pairs as x and y. Their number is even, so none is left over.
    for (size_t i = 0; i + 1 < values.size(); i += 2) {
        size_t n = points.size();
        // Points stand in groups of four: one blank separates points within a group and four
        // blanks separate groups, so the wide gap comes before the points with index 4, 8 and so
        // on.
        expected += n == 0 ? "" : n % 4 == 0 ? "    " : " ";
        expected += decimal(values[i]) + "," + decimal(values[i + 1]);
        points.emplace_back(int32_t(values[i]), int32_t(values[i + 1]));
    }
    // The comparison sits inside EXPECT_TRUE, so a mismatch does not print two texts of a million
    // points each.
    EXPECT_TRUE(written([&](WT_Stream& s) { return s.write_ascii_point_groups(points.size(), points.data()); }) ==
                expected);
    // The first 64 values are the limits and the neighbours of powers of ten. Taken as unsigned
    // they also reach the upper half of that range: -1 becomes 4294967295.
    for (size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(written([&](WT_Stream& s) { return s.write_ascii_integer(int32_t(values[i])); }), decimal(values[i]));
        EXPECT_EQ(written([&](WT_Stream& s) { return s.write_ascii_unsigned(uint32_t(values[i])); }),
                  decimal(uint32_t(values[i])));
    }
}

// Every pair of edge values of each length, in groups, written straight into
// a file's buffer (at an odd offset, the runs crossing) and through a write
// action: both exactly as printf has them.
TEST(Values, AsciiPointGroupsAtEveryLengthEdgeInBothWritePaths)
{
    // With three neighbours of ten powers in both signs this makes 64 values, and pairing each
    // with each gives 4096 points. Zero occurs more than once, which does no harm.
    std::vector<int32_t> edges = {0, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    for (int64_t power = 1; power <= 1000000000; power *= 10)
        for (int64_t near : {power - 1, power, power + 1})
            edges.insert(edges.end(), {int32_t(near), int32_t(-near)});
    std::vector<WT_Point> points;
    std::string expected = "(";
    char printed[32];
    for (int32_t x : edges)
        for (int32_t y : edges) {
            std::snprintf(printed, sizeof printed, "%d,%d", x, y);
            // The text is added before its point, so points.size() is still the index of the point
            // being printed.
            expected += std::string(points.empty() ? "" : points.size() % 4 ? " " : "    ") + printed;
            points.emplace_back(x, y);
        }
    // The parenthesis moves the points one byte along, which gives the odd offset. The same lambda
    // serves both paths, so they receive the same calls.
    auto write = [&](WT_Stream& s) {
        WT_RETURN_IF_FAILED(s.write_text("("));
        return s.write_ascii_point_groups(points.size(), points.data());
    };
    EXPECT_TRUE(written(write) == expected);
    // The process id in the name keeps test runs that go on side by side from sharing a file.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("y2dgroups." + std::to_string(getpid()) + ".txt");
    {
        WT_Stream stream;
        stream.set_filename(path.string().c_str());
        // The name and the mode have to be set before open(), and the stream has to be closed
        // before the file's size is taken, or bytes could still be missing from it.
        stream.set_file_mode(WT_Stream::Write);
        ASSERT_EQ(stream.open(), OK);
        EXPECT_EQ(write(stream), OK);
        EXPECT_EQ(stream.close(), OK);
    }
    std::string file(size_t(std::filesystem::file_size(path)), '\0');
    // Opened as binary so that no platform changes line ends while reading.
    FILE* in = std::fopen(path.string().c_str(), "rb");
    ASSERT_TRUE(in);
    EXPECT_EQ(std::fread(&file[0], 1, file.size(), in), file.size());
    std::fclose(in);
    // Removed before the contents are compared, so a mismatch there leaves no file behind.
    std::filesystem::remove(path);
    // Between the header and the trailer the file holds.
    EXPECT_NE(file.find(expected + "(EndOfKVX)"), std::string::npos);
}

TEST(Values, LineBreaksHexAndQuotedTexts)
{
    // With binary data allowed, line breaks are left out altogether. In ASCII output each tab
    // level is written as one blank: level 3 gives a line break and three blanks.
    EXPECT_EQ(written([](WT_Stream& s) { return s.write_new_line(); }), "");
    EXPECT_EQ(written([](WT_Stream& s) { return s.write_new_line(); }, false, 3), "\r\n   ");
    EXPECT_EQ(written([](WT_Stream& s) { return s.write_continuation_line(); }, false, 1), "\r\n    ");
    EXPECT_EQ(written([](WT_Stream& s) { return s.write_continuation_line(); }), "");

    // One byte more than fits in a row, so a second row has to start. The last byte differs from
    // the others and shows that a leading zero is kept.
    std::string bytes(31, '\x5A');
    bytes[30] = '\x0F';
    auto hex = [&bytes](WT_Stream& s) { return s.write_hex(bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data())); };
    std::string line;
    for (int i = 0; i < 30; ++i)
        line += "5A";
    // A tab before every 30 bytes; the line break only in ASCII output.
    EXPECT_EQ(written(hex), "\t" + line + "\t0F");
    EXPECT_EQ(written(hex, false, 2), "\r\n  \t" + line + "\r\n  \t0F");

    // Quotes are added when the text holds a blank, a quote, a backslash, a brace, a parenthesis,
    // a tab or a line break, when it is empty, or when the flag asks for them. Inside the quotes
    // only the single quote and the backslash get a backslash before them; double quotes, tabs and
    // line breaks go out as they are. A null text is written like an empty one.
    struct Case {
        const char* text;
        bool always;
        std::string expected;
    } cases[] = {
        {"a b", false, "'a b'"},   {"it's", false, "'it\\'s'"}, {"abc", false, "abc"},  {"abc", true, "'abc'"},
        {"", false, "''"},         {nullptr, false, "''"},      {"\"x", false, "'\"x'"}, {"a\\b", false, "'a\\\\b'"},
        {"a{b", false, "'a{b'"},   {"a)", false, "'a)'"},      {"a\tb", false, "'a\tb'"}, {"a\r\nb", false, "'a\r\nb'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written([&c](WT_Stream& s) { return s.write_quoted_text(c.text, c.always); }), c.expected)
            << (c.text ? c.text : "null");
    // What the writer quotes, the token reader gives back.
    for (const Case& c : cases) {
        // Null has no text to compare with, and reading an empty token is covered by the token
        // test.
        if (!c.text || !*c.text)
            continue;
        // The added blank ends a token that was written without quotes, such as abc.
        ReadOutcome back = readBoth(c.expected + " ", [](WT_Stream& s, std::string& out) {
            return s.read_ascii_token(out, 100);
        });
        EXPECT_EQ(back.result, OK) << c.text;
        EXPECT_EQ(back.value, c.text);
    }
}

// A locale whose decimal separator is a comma, made for the test when the
// machine has none installed.
class CommaLocale {
public:
    CommaLocale()
    {
        // The first installed name is taken, and _dir then stays empty, which tells the destructor
        // that there is nothing to remove.
        for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
            if (std::setlocale(LC_NUMERIC, name)) {
                _active = true;
                return;
            }
        }
        _dir = std::filesystem::temp_directory_path() / ("y2dlocale." + std::to_string(getpid()));
        std::filesystem::create_directories(_dir);
        std::string command = "localedef -i de_DE -f UTF-8 " + (_dir / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
        // localedef can end with a non-zero status for mere warnings and still have made the
        // locale, so the attempt counts as failed only if its output is absent too.
        if (std::system(command.c_str()) != 0 && !std::filesystem::exists(_dir / "de_DE.UTF-8"))
            return;
        // glibc looks for locales in the directory LOCPATH names, so it has to be set before
        // setlocale is called.
        setenv("LOCPATH", _dir.c_str(), 1);
        _active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale()
    {
        // The process leaves the locale first, and the files made for it are removed last.
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
        if (!_dir.empty())
            std::filesystem::remove_all(_dir);
    }
    bool active() const { return _active; }

private:
    bool _active = false;
    std::filesystem::path _dir;
};

TEST(Values, NumbersIgnoreACommaLocale)
{
    // Declared first so that it lasts for the whole test. Its destructor also runs when the test
    // is skipped or an ASSERT returns early, so later tests get the C locale back.
    CommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.1f", 2.5);
    ASSERT_EQ(std::string(printed), "2,5"); // the locale really is in force
    EXPECT_EQ(written([](WT_Stream& s) { return s.write_ascii_double(2.5); }), "2.5");
    // The sign, the zeros and the point together still make 11 characters.
    EXPECT_EQ(written([](WT_Stream& s) { return s.write_ascii_padded_double(-0.25); }), "-0000000.25");
    ReadOutcome back = readBoth("1.25e2 ", [](WT_Stream& s, std::string& out) {
        double value = 0;
        WT_Result r = s.read_ascii_double(value);
        // The value is compared as a number and not printed through shortest(), because snprintf
        // follows the locale that is in force here.
        out = value == 125 ? "125" : "other";
        return r;
    });
    EXPECT_EQ(back.value, "125");
}

} // namespace
