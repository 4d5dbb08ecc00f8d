/*
 * Checks how opcodes are cut out of a byte stream: names opened by a parenthesis, single bytes,
 * braced binary opcodes and option words. AfterHeader puts a stream behind its header; a test then
 * calls get_opcode and must deal with the operand itself, by skipping or reading it, before it
 * asks for the next opcode. Calls on a slow source are repeated through y2dUntilDone with the same
 * opcode object. Parenthesis depth, put-back bytes and skips belong to the stream and carry over
 * from call to call, and the last two tests check such stream operations without opcodes.
 */
#include "MemoryFile.h"

#include "y2d/stream/Opcode.h"
#include "y2d/stream/Stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kHeader = "(Y2D V06.01)";

// The stream after its header, so that the next opcode is an ordinary one.
struct AfterHeader : Y2DMemoryStream {
    // The body is appended to a valid header, so the first read meets that header and not the
    // bytes under test. EXPECT is used because GoogleTest's fatal assertions return from the
    // function, which a constructor does not allow.
    explicit AfterHeader(const std::string& body, size_t chunk = std::string::npos)
        : Y2DMemoryStream(kHeader + body, chunk)
    {
        EXPECT_EQ(openForRead(), WT_Result::Success);
        EXPECT_EQ(y2dUntilDone([&] { return stream.get_next_object(); }), WT_Result::Success);
    }
};

// A plain copy of what an opcode held, so that opcodes from two runs can be kept in lists and
// compared after the streams are gone.
struct Framed {
    WT_Opcode::Type type;
    std::string token;
    int32_t size;
    bool operator==(const Framed& other) const
    {
        return type == other.type && token == other.token && size == other.size;
    }
};

// GoogleTest finds this through the type's own namespace and uses it to print a Framed when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Framed& framed)
{
    return out << framed.type << " '" << framed.token << "' " << framed.size;
}

Framed framed(const WT_Opcode& opcode)
{
    // A binary token is the brace, four size bytes and two code bytes. Some of these can be zero,
    // so its length is given as 7; the other tokens end at their first zero.
    std::string token = opcode.type() == WT_Opcode::Extended_Binary ? std::string(opcode.token(), 7)
                                                                      : std::string(opcode.token());
    return {opcode.type(), token, opcode.size()};
}

// Reads opcodes one after the other, skipping each extended ASCII operand
// and binary operand, until the source ends.
std::vector<Framed> readAll(const std::string& body, size_t chunk)
{
    AfterHeader memory(body, chunk);
    std::vector<Framed> out;
    for (;;) {
        WT_Opcode opcode;
        WT_Result result = y2dUntilDone([&] { return opcode.get_opcode(memory.stream); });
        if (result != WT_Result::Success)
            break;
        out.push_back(framed(opcode));
        // A parenthesised operand is passed by matching its parentheses. A binary size already
        // includes the two code bytes that were read, so size 6 leaves 4 bytes: three of payload
        // and the brace. A single byte is taken to have no operand.
        if (opcode.type() == WT_Opcode::Extended_ASCII)
            result = y2dUntilDone([&] { return opcode.skip_past_matching_paren(memory.stream); });
        else if (opcode.type() == WT_Opcode::Extended_Binary)
            result = memory.stream.skip(opcode.binary_size() - 2);
        // Any result but Success ends the list, the end of the source as well as an error, so
        // callers check how many opcodes they got.
        if (result != WT_Result::Success)
            break;
    }
    return out;
}

TEST(Opcode, TheHeaderIsTheFirstSixBytes)
{
    // The sixth byte, the V, already decides: a W there is refused. So are lower-case letters and
    // a space in front, which would be passed over between ordinary opcodes.
    struct Case {
        std::string bytes;
        WT_Result result;
        bool y2d;
    } cases[] = {
        {"(Y2D V06.01)", WT_Result::Success, true},
        {"(KVX V05.99)", WT_Result::Success, false},
        {"(KVX W05.99)", WT_Result::Not_A_Stream, false},
        {"(y2d V06.01)", WT_Result::Not_A_Stream, false},
        {" (Y2D V06.01)", WT_Result::Not_A_Stream, false},
    };
    for (const Case& c : cases) {
        Y2DMemoryStream memory(c.bytes);
        ASSERT_EQ(memory.openForRead(), WT_Result::Success);
        WT_Opcode opcode;
        EXPECT_EQ(opcode.get_opcode(memory.stream), c.result) << c.bytes;
        EXPECT_EQ(memory.stream.options().y2d_header_seen, c.y2d) << c.bytes;
        if (c.result == WT_Result::Success) {
            EXPECT_EQ(framed(opcode), (Framed{WT_Opcode::Extended_ASCII, c.bytes.substr(0, 6), 6}));
            // The header's token holds its opening parenthesis and the closing one is still
            // unread, so the stream stands at depth 1.
            EXPECT_EQ(memory.stream.paren_depth(), 1);
        }
    }
}

TEST(Opcode, FramesTheThreeFormsAndLeavesTheDelimiter)
{
    AfterHeader memory(std::string("(Author 'x')\x03{\x10\0\0\0\x47\x01", 20));
    WT_Opcode opcode;
    ASSERT_EQ(opcode.get_opcode(memory.stream), WT_Result::Success);
    EXPECT_EQ(framed(opcode), (Framed{WT_Opcode::Extended_ASCII, "(Author", 7}));
    EXPECT_EQ(opcode.start_depth(), 0);
    EXPECT_EQ(memory.stream.paren_depth(), 1);
    // The space that ended the name was not consumed with it; the operand begins with that byte.
    uint8_t next;
    ASSERT_EQ(memory.stream.read_byte(next), WT_Result::Success);
    EXPECT_EQ(next, ' ');
    ASSERT_EQ(opcode.skip_past_matching_paren(memory.stream), WT_Result::Success);
    EXPECT_EQ(memory.stream.paren_depth(), 0);

    ASSERT_EQ(opcode.get_opcode(memory.stream), WT_Result::Success);
    EXPECT_EQ(framed(opcode), (Framed{WT_Opcode::Single_Byte, "\x03", 1}));

    ASSERT_EQ(opcode.get_opcode(memory.stream), WT_Result::Success);
    EXPECT_EQ(opcode.type(), WT_Opcode::Extended_Binary);
    EXPECT_EQ(opcode.size(), 1);
    // The size is reported as it stands in the token, although no payload follows here: framing
    // alone does not look for it.
    EXPECT_EQ(opcode.binary_size(), 16);
    // The code is little-endian: 0x47 and 0x01 give 1 * 256 + 71 = 327.
    EXPECT_EQ(opcode.binary_code(), 327);
}

// Inside an open "(", every opcode starts at its depth, whether it follows
// the last one directly or after white space, whole or a byte at a time.
TEST(Opcode, EveryOpcodeStartsAtTheDepthItIsMetAt)
{
    for (size_t chunk : {std::string::npos, size_t(1)}) {
        AfterHeader memory(std::string("(Outer \x03\x0c (Inner 1)l{\x03\0\0\0\x01\0}", 28), chunk);
        struct Step {
            WT_Opcode::Type type;
            char first;
            int32_t start;
        } steps[] = {
            {WT_Opcode::Extended_ASCII, '(', 0}, {WT_Opcode::Single_Byte, '\x03', 1},
            {WT_Opcode::Single_Byte, '\x0c', 1}, {WT_Opcode::Extended_ASCII, '(', 1},
            {WT_Opcode::Single_Byte, 'l', 1},     {WT_Opcode::Extended_Binary, '{', 1},
        };
        for (const Step& step : steps) {
            WT_Opcode opcode;
            ASSERT_EQ(y2dUntilDone([&] { return opcode.get_opcode(memory.stream); }), WT_Result::Success) << chunk;
            EXPECT_EQ(opcode.type(), step.type) << step.first << " " << chunk;
            EXPECT_EQ(opcode.token()[0], step.first) << chunk;
            EXPECT_EQ(opcode.start_depth(), step.start) << step.first << " " << chunk;
            // The inner opcode's own parenthesis raises the depth to 2. Skipping its operand
            // brings it back to 1, where the opcodes after it are expected to start.
            if (step.first == '(' && step.start == 1) {
                ASSERT_EQ(y2dUntilDone([&] { return opcode.skip_past_matching_paren(memory.stream); }),
                          WT_Result::Success);
            }
        }
        EXPECT_EQ(memory.stream.paren_depth(), 1) << chunk;
    }
}

TEST(Opcode, ANameMayHave39CharactersAfterTheParenthesis)
{
    std::string name39(39, 'N');
    AfterHeader ok("(" + name39 + ")");
    WT_Opcode opcode;
    ASSERT_EQ(opcode.get_opcode(ok.stream), WT_Result::Success);
    // The size includes the parenthesis: 1 + 39 = 40. One more character makes the name too long,
    // and the same opcode object then reports Corrupt_Data.
    EXPECT_EQ(opcode.size(), 40);
    EXPECT_EQ(std::string(opcode.token()), "(" + name39);

    AfterHeader tooLong("(" + name39 + "N)");
    EXPECT_EQ(opcode.get_opcode(tooLong.stream), WT_Result::Corrupt_Data);
}

TEST(Opcode, RefusesWhatCannotBeginOrEndAName)
{
    // A closing parenthesis cannot begin an opcode. The others break a name in its middle with a
    // brace, a tilde, a byte above the ASCII range and a control byte.
    const char* bodies[] = {")", "(Na{me)", "(Na~me)", "(Na\x80me)", "(Na\x01me)"};
    for (const char* body : bodies) {
        AfterHeader memory(body);
        WT_Opcode opcode;
        EXPECT_EQ(opcode.get_opcode(memory.stream), WT_Result::Corrupt_Data) << body;
    }
}

TEST(Opcode, OptionWordsAndTheClosingParenthesis)
{
    AfterHeader memory(" Bold(Height 12))");
    WT_Opcode opcode;
    // With the second argument true, a bare word counts as an opcode. It ends at the following
    // parenthesis, which is left for the next call to start with.
    ASSERT_EQ(opcode.get_opcode(memory.stream, true), WT_Result::Success);
    EXPECT_EQ(framed(opcode), (Framed{WT_Opcode::Option_Word, "Bold", 4}));
    ASSERT_EQ(opcode.get_opcode(memory.stream, true), WT_Result::Success);
    EXPECT_EQ(framed(opcode), (Framed{WT_Opcode::Extended_ASCII, "(Height", 7}));
    ASSERT_EQ(opcode.skip_past_matching_paren(memory.stream), WT_Result::Success);
    ASSERT_EQ(opcode.get_opcode(memory.stream, true), WT_Result::Success);
    EXPECT_EQ(framed(opcode), (Framed{WT_Opcode::Closing_Paren, "", 0}));
    // The ")" is left for the enclosing opcode.
    uint8_t next;
    ASSERT_EQ(memory.stream.read_byte(next), WT_Result::Success);
    EXPECT_EQ(next, ')');
}

TEST(Opcode, ASourceGivingOneByteACallYieldsTheSameOpcodes)
{
    std::string wide = std::string("{\x01\0\0\0", 5) + "()" + "}";
    // Layer's operand mixes a quoted pair of parentheses, a wide string of one character whose two
    // bytes are parentheses, and nested opcodes. None of these may end it early; the last of the
    // three closing parentheses does.
    std::string body = std::string("  (Layer 3 'a (b)' ") + wide + " (Nested (x)))\x0c" + "(EndOfKVX)" +
                       std::string("{\x06\0\0\0\x01\x00\xAA\xBB\xCC}", 11) + "\nF";
    std::vector<Framed> whole = readAll(body, std::string::npos);
    std::vector<Framed> bytewise = readAll(body, 1);
    ASSERT_EQ(whole.size(), 5u);
    EXPECT_EQ(whole[0], (Framed{WT_Opcode::Extended_ASCII, "(Layer", 6}));
    EXPECT_EQ(whole[1], (Framed{WT_Opcode::Single_Byte, "\x0c", 1}));
    EXPECT_EQ(whole[2], (Framed{WT_Opcode::Extended_ASCII, "(EndOfKVX", 9}));
    EXPECT_EQ(whole[3].type, WT_Opcode::Extended_Binary);
    EXPECT_EQ(whole[4], (Framed{WT_Opcode::Single_Byte, "F", 1}));
    EXPECT_EQ(bytewise, whole);
}

TEST(Opcode, ANestedSkipIgnoresQuotesEscapesAndCountedWideStrings)
{
    // A quoted ")", an escaped ")", a counted wide string holding ")" and
    // "(" in its characters, and a nested opcode.
    std::string wide = std::string("{\x03\0\0\0", 5) + ")\x01(\x02)\x00" + "}";
    std::string body = "(Outer 'a ) b' \\) " + wide + " (Inner (deeper) x) y)Z";
    for (size_t chunk : {std::string::npos, size_t(1), size_t(3)}) {
        AfterHeader memory(body, chunk);
        WT_Opcode opcode;
        ASSERT_EQ(y2dUntilDone([&] { return opcode.get_opcode(memory.stream); }), WT_Result::Success);
        ASSERT_EQ(y2dUntilDone([&] { return opcode.skip_past_matching_paren(memory.stream); }),
                  WT_Result::Success);
        uint8_t next;
        ASSERT_EQ(y2dUntilDone([&] { return memory.stream.read_byte(next); }), WT_Result::Success);
        // Z stands directly behind the outer closing parenthesis, so reading it shows that the
        // skip took that parenthesis and nothing after it.
        EXPECT_EQ(next, 'Z') << chunk;
        EXPECT_EQ(memory.stream.paren_depth(), 0);
    }
}

TEST(Opcode, ACountedWideStringOutOfRangeInASkippedOperandIsCorrupt)
{
    // The second count is 65537 in little-endian order. Both counts are refused for their value,
    // so the result is Corrupt_Data and not a report that the data ended.
    for (std::string count : {std::string("\xFF\xFF\xFF\xFF", 4), std::string("\x01\x00\x01\x00", 4)}) {
        AfterHeader memory("(Name {" + count + "xx})");
        WT_Opcode opcode;
        ASSERT_EQ(opcode.get_opcode(memory.stream), WT_Result::Success);
        EXPECT_EQ(opcode.skip_past_matching_paren(memory.stream), WT_Result::Corrupt_Data);
    }
}

TEST(Opcode, AFailedCountReadPutsTheBraceBackInFrontOfThePartialCount)
{
    // The count's bytes arrive one at a time: the "{" must be read again
    // before them.
    std::string wide = std::string("{\x01\0\0\0", 5) + ")\x00" + "}";
    // A byte a call from the start: the source stands where the reads do.
    AfterHeader memory("(Name " + wide + ")Z", 1);
    WT_Opcode opcode;
    ASSERT_EQ(y2dUntilDone([&] { return opcode.get_opcode(memory.stream); }), WT_Result::Success);
    // The space after the name has already been drawn from the source and put back, so the source
    // position is that of the brace.
    memory.file.arrived = memory.file.position + 3; // "{" and two count bytes
    // The source is held back on purpose, so without the limit of 50 tries this would repeat for
    // ever.
    EXPECT_EQ(y2dUntilDone([&] { return opcode.skip_past_matching_paren(memory.stream); }, 50),
              WT_Result::Waiting_For_Data);
    memory.file.arrived = std::string::npos;
    ASSERT_EQ(y2dUntilDone([&] { return opcode.skip_past_matching_paren(memory.stream); }), WT_Result::Success);
    uint8_t next;
    ASSERT_EQ(y2dUntilDone([&] { return memory.stream.read_byte(next); }), WT_Result::Success);
    EXPECT_EQ(next, 'Z');
}

TEST(Opcode, ASkipIsPassedByTheNextRead)
{
    Y2DMemoryStream memory("abcdefgh");
    ASSERT_EQ(memory.openForRead(), WT_Result::Success);
    ASSERT_EQ(memory.stream.skip(5), WT_Result::Success);
    uint8_t byte;
    ASSERT_EQ(memory.stream.read_byte(byte), WT_Result::Success);
    EXPECT_EQ(byte, 'f');
    EXPECT_EQ(memory.stream.logical_position(), 6);

    // A skip is served from put-back bytes first.
    char two[2];
    // Two bytes are read, put back and then one is skipped: the skip must take the g from the
    // put-back bytes, not a new byte from the source.
    ASSERT_EQ(memory.stream.read(2, two), WT_Result::Success);
    ASSERT_EQ(memory.stream.put_back(2, two), WT_Result::Success);
    ASSERT_EQ(memory.stream.skip(1), WT_Result::Success);
    ASSERT_EQ(memory.stream.read_byte(byte), WT_Result::Success);
    EXPECT_EQ(byte, 'h');
}

TEST(Opcode, AReadIsAllOrNothing)
{
    Y2DMemoryStream memory("abcdef", 2);
    ASSERT_EQ(memory.openForRead(), WT_Result::Success);
    char buffer[5] = {};
    // The source gives two bytes a call. The bytes of a failed read stay with the stream and the
    // logical position stays at 0, so the caller repeats the same read: 2, then 4, then all 5
    // bytes are there.
    EXPECT_EQ(memory.stream.read(5, buffer), WT_Result::Waiting_For_Data);
    EXPECT_EQ(memory.stream.logical_position(), 0);
    EXPECT_EQ(memory.stream.read(5, buffer), WT_Result::Waiting_For_Data);
    EXPECT_EQ(memory.stream.read(5, buffer), WT_Result::Success);
    EXPECT_EQ(std::string(buffer, 5), "abcde");
    EXPECT_EQ(memory.stream.logical_position(), 5);
    // The third call took one byte and not two, as the source stands at 5 with the f still in it.
    EXPECT_EQ(memory.stream.source_position(), 5);
    // One byte is left where two are wanted. The first call waits; the second finds the source at
    // its end and reports that instead of handing out the single byte.
    EXPECT_EQ(memory.stream.read(2, buffer), WT_Result::Waiting_For_Data);
    EXPECT_EQ(memory.stream.read(2, buffer), WT_Result::End_Of_File);
}

} // namespace
