/*
 * Runs small streams held in memory through the stream's fetch loop and checks what comes out:
 * results, object ids, the bytes kept from unrecognised opcodes, counts, and the text written
 * back. Many reading tests go through fetchAll, which opens the stream, repeats the fetch while
 * the source makes it wait, and returns the ids, bytes and final result in a Seen. The
 * unrecognised bytes reach that Seen through a static stack, because the stream's action is a
 * plain function. Tests that need their own options, actions or statistics drive a Y2DMemoryStream
 * directly: set up, open, fetch or write, then close.
 */
#include "MemoryFile.h"

#include "y2d/info/UnrecognisedOpcode.h"
#include "y2d/stream/EndOfKVX.h"
#include "y2d/stream/OpcodeStatistics.h"
#include "y2d/stream/Stream.h"
#include "y2d/stream/StreamHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a reading loop saw: the kind of each object, and the bytes an
// unrecognised opcode kept.
struct Seen {
    std::vector<int32_t> ids;
    std::vector<std::string> kept;
    // Stays Success when the loop runs into its cap, so a test that expects an ending result also
    // notices a stream that never ends.
    WT_Result end = WT_Result::Success;
};

// Lets recordUnknown, which gets no pointer to the caller's result, find the Seen being filled.
// The last entry belongs to the innermost fetchAll, which must remove it before its local Seen
// goes away.
std::vector<Seen*>& seenStack()
{
    static std::vector<Seen*> stack;
    return stack;
}

WT_Result recordUnknown(WT_Unrecognised_Opcode& object, WT_Stream&)
{
    seenStack().back()->kept.emplace_back(object.bytes().begin(), object.bytes().end());
    return WT_Result::Success;
}

// Fetches until a result other than Success or Waiting_For_Data. The object that comes with
// End_Of_Stream still adds its id, so a header, one unknown and the trailer give 16, 0, 19. An
// error adds no id and shows in end alone.
Seen fetchAll(const std::string& bytes, size_t chunk = std::string::npos, bool keepObjects = false)
{
    Seen seen;
    seenStack().push_back(&seen);
    Y2DMemoryStream memory(bytes, chunk);
    memory.stream.unknown_action = &recordUnknown;
    memory.stream.options().keep_objects = keepObjects;
    EXPECT_EQ(memory.openForRead(), WT_Result::Success);
    std::vector<WT_Object*> kept;
    // Passes that wait for data count too, so a source giving one byte a call uses up many of
    // them. The cap keeps a stream that makes no progress from hanging the test.
    for (int i = 0; i < 100000; ++i) {
        WT_Result result = memory.stream.fetch_next_object();
        if (result == WT_Result::Waiting_For_Data)
            continue;
        // The trailer's default action ends the loop with its object read.
        if (result == WT_Result::Success || result == WT_Result::End_Of_Stream) {
            seen.ids.push_back(memory.stream.object()->object_id());
            if (keepObjects)
                kept.push_back(memory.stream.object());
        }
        if (result != WT_Result::Success) {
            seen.end = result;
            break;
        }
    }
    // With keep_objects set, the fetched objects are the caller's to delete, the trailer included.
    // They go while the stream they came from is still alive.
    for (WT_Object* object : kept)
        delete object;
    seenStack().pop_back();
    return seen;
}

const std::string kWide = std::string("{\x02\0\0\0", 5) + "\xAC\x20)\x00" + "}";
// The size 6 counts two code bytes, three payload bytes and the closing brace. With the opening
// brace and the four size bytes that makes 11, stated because the literal holds zeros. The ")" in
// the payload must not be taken for the end of a text opcode.
const std::string kBinaryUnknown = std::string("{\x06\0\0\0\x0A\x00\x01)\x03}", 11);
// Constants at namespace scope are initialised in the order they are defined, so this one must
// stay below the two it is built from.
const std::string kMixed = "(Y2D V06.01)\r\n(Writer 'A. N. Other')\r\n(Tier 1 " + kWide + ")" + kBinaryUnknown +
                           "(Future (Nested 'x)') 1 2)\r\n(EndOfKVX)\r\n";

TEST(ObjectLoop, FetchesEveryObjectToTheTrailer)
{
    Seen seen = fetchAll(kMixed);
    EXPECT_EQ(seen.end, WT_Result::End_Of_Stream);
    // 16 is the header, each 0 an unrecognised opcode and 19 the trailer. The opcode nested in
    // Future is part of its operand and gets no id of its own.
    EXPECT_EQ(seen.ids, (std::vector<int32_t>{16, 0, 0, 0, 0, 19}));
    ASSERT_EQ(seen.kept.size(), 4u);
    EXPECT_EQ(seen.kept[0], "(Writer 'A. N. Other')");
    EXPECT_EQ(seen.kept[1], "(Tier 1 " + kWide + ")");
    EXPECT_EQ(seen.kept[2], kBinaryUnknown);
    EXPECT_EQ(seen.kept[3], "(Future (Nested 'x)') 1 2)");
}

TEST(ObjectLoop, ASourceGivingOneByteACallFetchesTheSameObjects)
{
    Seen whole = fetchAll(kMixed);
    // The three sizes cut the text at different places; with 1, a pause can fall inside a name, a
    // size field or a payload.
    for (size_t chunk : {size_t(1), size_t(2), size_t(7)}) {
        Seen pieces = fetchAll(kMixed, chunk);
        EXPECT_EQ(pieces.end, whole.end) << chunk;
        EXPECT_EQ(pieces.ids, whole.ids) << chunk;
        EXPECT_EQ(pieces.kept, whole.kept) << chunk;
    }
}

TEST(ObjectLoop, KeptObjectsAreStillReadWholeFromAPartialSource)
{
    Seen whole = fetchAll(kMixed);
    Seen kept = fetchAll(kMixed, 1, true);
    EXPECT_EQ(kept.ids, whole.ids);
    EXPECT_EQ(kept.kept, whole.kept);
}

TEST(ObjectLoop, TheSixTrailerEndingsAllEndTheLoop)
{
    // Each tail starts with the byte that closes the last opcode, followed by two, three or no
    // line-break bytes before the trailer.
    const char* tails[] = {")\r\n(EndOfKVX)\r\n", ")\r\r\n(EndOfKVX)\r\r\n", ")(EndOfKVX)\r\n",
                           "}\r\n(EndOfKVX)\r\n", "}\r\r\n(EndOfKVX)\r\r\n", "}(EndOfKVX)\r\n"};
    for (const char* tail : tails) {
        // A directory-like last opcode whose closing byte begins the tail.
        std::string last = tail[0] == ')' ? std::string("(Catalog 1") : std::string("{\x03\0\0\0\x61\x01", 7);
        // In the binary form the size 3 is two code bytes plus the brace that the tail brings, so
        // that opcode has no payload.
        Seen seen = fetchAll("(Y2D V06.01)" + last + tail);
        EXPECT_EQ(seen.end, WT_Result::End_Of_Stream) << tail;
        EXPECT_EQ(seen.ids, (std::vector<int32_t>{16, 0, 19})) << tail;
    }
}

TEST(ObjectLoop, HeaderVersionsAndTheirResults)
{
    // The stored number is the major part times 100 plus the minor part: V05.99 gives 599. A KVX
    // header from 600 on yields Package_Header but its version is stored all the same. The
    // malformed headers are also 12 bytes long, so they fail on their form and not on their
    // length, and they leave 0.
    struct Case {
        std::string header;
        WT_Result result;
        int32_t stored;
    } cases[] = {
        {"(Y2D V06.01)", WT_Result::Success, 601},
        {"(KVX V05.99)", WT_Result::Success, 599},
        {"(KVX V06.00)", WT_Result::Package_Header, 600},
        {"(KVX V07.02)", WT_Result::Package_Header, 702},
        {"(Y2D V6.01) ", WT_Result::Not_A_Stream, 0},
        {"(Y2D V06,01)", WT_Result::Not_A_Stream, 0},
        {"(Y2D V06.01 ", WT_Result::Not_A_Stream, 0},
    };
    for (const Case& c : cases) {
        Y2DMemoryStream memory(c.header);
        ASSERT_EQ(memory.openForRead(), WT_Result::Success);
        EXPECT_EQ(memory.stream.fetch_next_object(), c.result) << c.header;
        EXPECT_EQ(memory.stream.decimal_revision(), c.stored) << c.header;
        if (c.stored) {
            EXPECT_EQ(memory.stream.rendition().drawing_metadata().fields_defined(), 0xFFFFFFFFu);
        }
    }
}

TEST(ObjectLoop, BelowVersion38TheHeaderLoadsThatVersionsColourMap)
{
    for (int version : {37, 38}) {
        std::string header = "(KVX V00." + std::to_string(version) + ")";
        Y2DMemoryStream memory(header);
        ASSERT_EQ(memory.openForRead(), WT_Result::Success);
        ASSERT_EQ(memory.stream.fetch_next_object(), WT_Result::Success);
        // The cast selects the const accessors, so looking at the map does not go through the ones
        // meant for changing the rendition.
        const WT_Color_Map& map = static_cast<const WT_Stream&>(memory.stream).rendition().color_map();
        ASSERT_EQ(map.size(), 256);
        EXPECT_EQ(map.map(1), version < 38 ? WT_Color_Value(255, 0, 0) : WT_Color_Value(128, 0, 0)) << version;
    }
}

TEST(ObjectLoop, TheDefaultPalettes)
{
    WT_Color_Map old(37);
    WT_Color_Map current(38);
    EXPECT_EQ(old.map(10), WT_Color_Value(255, 0, 0));
    EXPECT_EQ(old.map(29), WT_Color_Value(114, 71, 57));
    EXPECT_EQ(old.map(249), WT_Color_Value(114, 57, 71));
    EXPECT_EQ(old.map(250), WT_Color_Value(84, 84, 84));
    EXPECT_EQ(current.map(9), WT_Color_Value(166, 202, 240));
    // Entries 10 to 225 form a cube with six steps of 51 for each component. Here red is step 5,
    // green 2 and blue 1, so index 10 + 180 + 12 + 1 = 203 holds (255, 102, 51); 225 is step 5 in
    // all three.
    EXPECT_EQ(current.map(10 + 36 * 5 + 6 * 2 + 1), WT_Color_Value(255, 102, 51));
    EXPECT_EQ(current.map(225), WT_Color_Value(255, 255, 255));
    EXPECT_EQ(current.map(229), WT_Color_Value(40, 40, 40));
    EXPECT_EQ(current.map(245), WT_Color_Value(255, 255, 255));
    EXPECT_EQ(current.map(246), WT_Color_Value(255, 251, 240));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(current.map(i).alpha(), 255);
    EXPECT_EQ(current.incarnation(), WT_Color_Map::Default_Incarnation);
}

TEST(ObjectLoop, AnUnknownSingleByteIsUnsupportedAndTheLoopGoesOn)
{
    Seen seen = fetchAll("(Y2D V06.01)X(EndOfKVX)");
    EXPECT_EQ(seen.end, WT_Result::Unsupported_Opcode);
    EXPECT_EQ(seen.ids, (std::vector<int32_t>{16}));

    // fetchAll stops at the first error, so going on needs a stream of its own. The unknown byte
    // has been consumed by then, and the next fetch starts at the trailer.
    Y2DMemoryStream memory("(Y2D V06.01)X(EndOfKVX)");
    ASSERT_EQ(memory.openForRead(), WT_Result::Success);
    ASSERT_EQ(memory.stream.fetch_next_object(), WT_Result::Success);
    EXPECT_EQ(memory.stream.fetch_next_object(), WT_Result::Unsupported_Opcode);
    EXPECT_EQ(memory.stream.fetch_next_object(), WT_Result::End_Of_Stream);
}

TEST(ObjectLoop, AnUnknownBinaryOpcodeNeedsASizeThatHoldsItsCode)
{
    // Sizes 0 and 1 cannot even cover the two code bytes and are Unusable_Data. Size 6 asks for
    // three payload bytes and a brace after the code, but only the brace follows, so the data ends
    // too early and is Corrupt_Data.
    struct Case {
        std::string size;
        WT_Result result;
    } cases[] = {
        {std::string("\0\0\0\0", 4), WT_Result::Unusable_Data},
        {std::string("\x01\0\0\0", 4), WT_Result::Unusable_Data},
        {std::string("\xFF\xFF\xFF\xFF", 4), WT_Result::Corrupt_Data},
        // Far more than there is: corrupt at the end of the data, having
        // allocated only what arrived.
        {std::string("\xFF\xFF\xFF\x7F", 4), WT_Result::Corrupt_Data},
        {std::string("\x06\0\0\0", 4), WT_Result::Corrupt_Data},
    };
    for (const Case& c : cases) {
        Seen seen = fetchAll("(Y2D V06.01){" + c.size + std::string("\x0A\x00}", 3));
        EXPECT_EQ(seen.end, c.result);
    }
}

TEST(ObjectLoop, AnUnrecognisedOpcodeIsWrittenBackAsRead)
{
    Seen seen = fetchAll(kMixed);
    Y2DMemoryStream out;
    ASSERT_EQ(out.openForWrite(), WT_Result::Success);
    Y2DMemoryStream in(kMixed);
    ASSERT_EQ(in.openForRead(), WT_Result::Success);
    for (;;) {
        WT_Result result = in.stream.fetch_next_object();
        if (result != WT_Result::Success)
            break;
        // The writing stream makes its own header and trailer, so those two kinds are passed over
        // here.
        if (in.stream.object()->object_id() == WT_Unrecognised_Opcode::Object_Id) {
            ASSERT_EQ(in.stream.object()->serialize(out.stream), WT_Result::Success);
        }
    }
    ASSERT_EQ(out.stream.close(), WT_Result::Success);
    std::string expected = "(Y2D V06.01)";
    for (const std::string& kept : seen.kept)
        expected += kept;
    expected += "(EndOfKVX)\r\n";
    EXPECT_EQ(out.file.data, expected);
}

TEST(ObjectLoop, TheHeaderAndTrailerAreWrittenForTheTargetVersion)
{
    struct Case {
        int32_t version;
        bool binary;
        std::string expected;
    } cases[] = {
        {601, true, "(Y2D V06.01)(EndOfKVX)\r\n"},
        {600, false, "(Y2D V06.00)\r\n(EndOfKVX)\r\n"},
        // The block versions end in their directory, here an empty one at 12.
        {55, true, std::string("(KVX V00.55){\x0B\0\0\0\x60\x01\0\0\0\0\x0C\0\0\0}(EndOfKVX)\r\n", 40)},
        {1234, true, "(Y2D V12.34)(EndOfKVX)\r\n"},
    };
    for (const Case& c : cases) {
        Y2DMemoryStream memory;
        // The version has to be set before opening, because the header written for the stream
        // carries it.
        memory.stream.options().set_target_version(c.version, &memory.stream);
        memory.stream.options().allow_binary_data = c.binary;
        ASSERT_EQ(memory.openForWrite(), WT_Result::Success);
        ASSERT_EQ(memory.stream.close(), WT_Result::Success);
        EXPECT_EQ(memory.file.data, c.expected);
    }

    // 10000 would be version 100.00, which has no room in the two digits of the major part. The
    // refusal comes from opening, not from setting the version.
    Y2DMemoryStream tooNew;
    tooNew.stream.options().set_target_version(10000, &tooNew.stream);
    EXPECT_EQ(tooNew.openForWrite(), WT_Result::Not_Valid_Here);
}

TEST(ObjectLoop, TheTrailerFollowsABinaryOpcodeDirectly)
{
    Y2DMemoryStream memory;
    ASSERT_EQ(memory.openForWrite(), WT_Result::Success);
    ASSERT_EQ(memory.stream.write_bytes(kBinaryUnknown.size(), kBinaryUnknown.data()), WT_Result::Success);
    ASSERT_EQ(memory.stream.close(), WT_Result::Success);
    EXPECT_EQ(memory.file.data, "(Y2D V06.01)" + kBinaryUnknown + "(EndOfKVX)\r\n");
}

TEST(ObjectLoop, StatisticsCountOpcodesByKind)
{
    Y2DMemoryStream memory(kMixed);
    ASSERT_EQ(memory.openForRead(), WT_Result::Success);
    while (memory.stream.fetch_next_object() == WT_Result::Success) {
    }
    const WT_Opcode_Statistics* statistics = memory.stream.opcode_statistics();
    ASSERT_NE(statistics, nullptr);
    EXPECT_EQ(statistics->occurrences(16), 1u);
    EXPECT_EQ(statistics->occurrences(0), 4u);
    EXPECT_EQ(statistics->occurrences(19), 1u);
    // Everything before the trailer is counted to the header and the unknowns.
    EXPECT_EQ(statistics->bytes(16) + statistics->bytes(0), uint32_t(kMixed.find("\r\n(EndOfKVX")));
    // The statistics are gone once the stream is closed, so all checks through the pointer stand
    // before this.
    memory.stream.close();
    EXPECT_EQ(memory.stream.opcode_statistics(), nullptr);
}

TEST(ObjectLoop, AReopenedStreamCountsOnlyTheOpcodesOfItsNewFile)
{
    Y2DMemoryStream memory(kMixed);
    const std::string second = "(Y2D V06.01)(Writer 'B')\r\n(EndOfKVX)\r\n";
    // The short text comes between two long ones: counts left over from the first pass would show
    // as more than one unknown in the second, and those of the second would spoil the third.
    for (const std::string* data : {&kMixed, &second, &kMixed}) {
        memory.file.data = *data;
        ASSERT_EQ(memory.openForRead(), WT_Result::Success);
        // Taken before the first fetch and read again after the last, so the same object must
        // follow the counting while the stream is open.
        const WT_Opcode_Statistics* statistics = memory.stream.opcode_statistics();
        ASSERT_NE(statistics, nullptr);
        for (int32_t kind : {0, 16, 19})
            EXPECT_EQ(statistics->occurrences(kind), 0u) << kind;
        while (memory.stream.fetch_next_object() == WT_Result::Success) {
        }
        bool mixed = data == &kMixed;
        EXPECT_EQ(statistics->occurrences(16), 1u);
        EXPECT_EQ(statistics->occurrences(0), mixed ? 4u : 1u);
        EXPECT_EQ(statistics->occurrences(19), 1u);
        EXPECT_EQ(statistics->bytes(16) + statistics->bytes(0), uint32_t(data->find("\r\n(EndOfKVX")));
        EXPECT_EQ(statistics->bytes(19), 0u);
        ASSERT_EQ(memory.stream.close(), WT_Result::Success);
    }
}

TEST(ObjectLoop, ReplacedActionsReceiveTheirKinds)
{
    // A lambda without captures can still reach statics, which is what lets it serve as an action.
    // Statics outlive the test body, hence the reset for repeated runs.
    static int headers;
    static int trailers;
    headers = trailers = 0;
    Y2DMemoryStream memory(kMixed);
    memory.stream.header_action = [](WT_Stream_Header&, WT_Stream&) {
        ++headers;
        return WT_Result::Success;
    };
    // Returning Success here means the trailer no longer ends the loop. The next fetch finds
    // nothing left, so the last result is End_Of_File instead of End_Of_Stream.
    memory.stream.end_of_kvx_action = [](WT_End_Of_KVX&, WT_Stream&) {
        ++trailers;
        return WT_Result::Success;
    };
    ASSERT_EQ(memory.openForRead(), WT_Result::Success);
    WT_Result result;
    while ((result = memory.stream.fetch_next_object()) == WT_Result::Success) {
    }
    EXPECT_EQ(result, WT_Result::End_Of_File);
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(trailers, 1);
}

} // namespace
