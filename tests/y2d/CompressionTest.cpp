// Compressed sections: both coders, the dictionary table, reading across
// section ends, and zlib interop with Python's zlib given the same table.
#include "AttributeIO.h"
#include "ByteStrings.h"

#include "y2d/compression/CompressionDictionary.h"
#include "y2d/compression/LZCoder.h"
#include "y2d/drawables/Polyline.h"
#include "y2d/info/UnrecognisedOpcode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;

// A stream at the version with compression switched on for polylines.
std::string compressed_stream(int32_t version, int polylines, bool binary = true)
{
    Y2DMemoryStream memory;
    // The version goes in before the stream is opened, because opening already writes the header;
    // lz_coded measures that header straight after the same call.
    memory.stream.options().set_target_version(version, &memory.stream);
    memory.stream.options().allow_binary_data = binary;
    // Without merging each polyline stays an object of its own, so callers can count them: 200
    // written means 200 read.
    memory.stream.options().allow_drawable_merging = false;
    EXPECT_EQ(memory.openForWrite(), OK);
    // Switched on only after the header is out, so the header stays plain and the section starts
    // behind it.
    memory.stream.options().compression_enabled = true;
    for (int i = 0; i < polylines; ++i) {
        WT_Point points[2] = {{i, 2 * i}, {i + 100, i % 7}};
        WT_Polyline line(2, points, true);
        EXPECT_EQ(line.serialize(memory.stream), OK);
    }
    // Closing ends the section with its brace and then writes the trailer uncompressed, which is
    // why callers can search for "}(EndOfKVX)" in the raw bytes.
    EXPECT_EQ(memory.stream.close(), OK);
    return memory.file.data;
}

// The object ids the fetch loop yields up to the trailer, and how it ended.
std::vector<int32_t> fetch_ids(const std::string& bytes, WT_Result& end, size_t chunk = std::string::npos)
{
    Y2DMemoryStream memory(bytes, chunk);
    std::vector<int32_t> ids;
    end = memory.openForRead();
    if (end != OK)
        return ids;
    // The bound keeps a decoder that makes no progress from hanging the test. If it runs out, end
    // still holds the Success from opening, and a check for End_Of_Stream fails.
    for (int i = 0; i < 10000000; ++i) {
        WT_Result result = memory.stream.fetch_next_object();
        // Small chunks make a fetch stop before its object is whole. That is no failure: the same
        // call is repeated and goes on from there.
        if (result == WT_Result::Waiting_For_Data)
            continue;
        // The trailer comes together with End_Of_Stream and still counts as an object, so its id
        // is the last one. A fetch that fails adds no id.
        if (result == OK || result == WT_Result::End_Of_Stream)
            ids.push_back(memory.stream.object()->object_id());
        if (result != OK) {
            end = result;
            break;
        }
    }
    return ids;
}

// The bytes the LZ coder writes for input handed to it in one piece.
std::string lz_coded(const std::string& input, int32_t version = 38)
{
    Y2DMemoryStream memory;
    memory.stream.options().set_target_version(version, &memory.stream);
    EXPECT_EQ(memory.openForWrite(), OK);
    // Taken after opening, so that the returned string starts at the section's moniker.
    size_t header = memory.file.data.size();
    WT_LZ_Compressor coder(memory.stream);
    EXPECT_EQ(coder.start(), OK);
    if (!input.empty()) {
        EXPECT_EQ(coder.compress(input.size(), input.data()), OK);
    }
    EXPECT_EQ(coder.stop(), OK);
    // The stream is not closed first, so no trailer follows the coder's bytes.
    return memory.file.data.substr(header);
}

// The length is given because the zero bytes would otherwise end the string at the brace. The
// layout is a brace, a four-byte size of 0 and the two-byte code, low byte first: 0x0010 here and
// 0x0011 below. As the size says nothing, a section's end must be found by its decoder.
const std::string kLZMoniker = std::string("{\0\0\0\0\x10\0", 7);
const std::string kZlibMoniker = std::string("{\0\0\0\0\x11\0", 7);

TEST(Compression, TheTargetVersionChoosesTheMethodAndBothReadBack)
{
    // One version on each side of the switch at 39: 38 gets the LZ coder, 601 gets zlib.
    for (int32_t version : {38, 601}) {
        std::string data = compressed_stream(version, 200);
        EXPECT_NE(data.find(version < 39 ? kLZMoniker : kZlibMoniker), std::string::npos) << version;
        EXPECT_EQ(data.substr(data.size() - 13), "}(EndOfKVX)\r\n");
        for (size_t chunk : {std::string::npos, size_t(1), size_t(509)}) {
            WT_Result end;
            std::vector<int32_t> ids = fetch_ids(data, end, chunk);
            EXPECT_EQ(end, WT_Result::End_Of_Stream) << version << " " << chunk;
            // Header, marker, the polylines, trailer.
            ASSERT_EQ(ids.size(), 203u) << version << " " << chunk;
            EXPECT_EQ(ids[1], 8);
            EXPECT_EQ(ids[2], WT_Polyline::Object_Id);
        }
    }
}

TEST(Compression, AnEmptyLZSectionIsTheMonikerTheEndTokenAndTheBrace)
{
    EXPECT_EQ(lz_coded(""), kLZMoniker + std::string("\0}", 2));
}

// A record starts with a byte whose low half counts the literals. The value 15 there means that a
// further byte is added, so one such byte reaches 15 + 255 = 270. The 300 bytes therefore split
// into 270 and 30, the second written as 15 + 15.
TEST(Compression, LiteralsGoOutInRecordsOf270)
{
    // Bytes without a four-byte run in common with the table or themselves.
    std::mt19937 random(7);
    // The generator has a fixed seed, so the input is the same on every run.
    std::string input;
    for (int i = 0; i < 300; ++i)
        input += char(random());
    std::string coded = lz_coded(input);
    ASSERT_EQ(coded.size(), 7u + 2 + 270 + 2 + 30 + 2);
    EXPECT_EQ(coded.substr(7, 2), "\x0F\xFF");
    EXPECT_EQ(coded.substr(9, 270), input.substr(0, 270));
    EXPECT_EQ(coded.substr(279, 2), y2dBytes({0x0F, 15}));
    EXPECT_EQ(coded.substr(281, 30), input.substr(270));
    EXPECT_EQ(coded.substr(311), std::string("\0}", 2));
}

// The high half of a record's first byte is the match length less 3, and 15 there adds the next
// byte. So 0x14 is four literals and a match of 4, 0x50 is 8, 0xD0 is 16, 0xF0 with 14 is 15 + 14
// + 3 = 32, and 0xF0 with 18 is 36. The distance follows in two bytes, low byte first. Together 4
// + 4 + 8 + 16 + 32 + 36 gives the 100 bytes.
TEST(Compression, ARunDoublesItsMatchesAtTheWindowEnd)
{
    std::string coded = lz_coded(std::string(100, '\x9D'));
    // Four literals, then matches of 4, 8, 16 and 32 bytes at distances 3,
    // 7, 15 and 31; the last 36 bytes find their first match that could
    // still grow, at distance 36, which stop emits.
    std::string expected = kLZMoniker + y2dBytes({0x14, 0x9D, 0x9D, 0x9D, 0x9D, 3, 0, 0x50, 7, 0, 0xD0, 15, 0,
                                                  0xF0, 14, 31, 0, 0xF0, 18, 36, 0, 0, '}'});
    EXPECT_EQ(coded, expected);
}

TEST(Compression, CorruptLZDataIsRefused)
{
    // Traced by the record layout: the first case is a match of 4 at distance 65535, the second a
    // match of 18 at distance 3, and the third one literal with a proper end token but the wrong
    // closing character.
    struct Case {
        std::string data;
        WT_Result expected;
    } cases[] = {
        // A distance beyond the filled window.
        {y2dBytes({0x10, 0xFF, 0xFF, 0, '}'}), WT_Result::Corrupt_Data},
        // A match that reaches past the window's end.
        {y2dBytes({0xF0, 0, 3, 0, 0, '}'}), WT_Result::Corrupt_Data},
        // Not closed by "}".
        {y2dBytes({0x01, 'L', 0, ')'}), WT_Result::Corrupt_Data},
    };
    for (const Case& c : cases) {
        WT_Result end;
        // The LZ moniker stands under a 06.01 header here, although the writer would choose zlib
        // for that version.
        fetch_ids("(Y2D V06.01)" + kLZMoniker + c.data + "(EndOfKVX)\r\n", end);
        EXPECT_EQ(end, c.expected) << c.data;
    }
}

TEST(Compression, SectionsEndingInsideTheReadAheadAreReadOnFromThePutBackBytes)
{
    // Two small sections back to back: the second begins inside what the
    // first one's decoder read past its end; an uncompressed opcode follows.
    Y2DMemoryStream memory;
    ASSERT_EQ(memory.openForWrite(), OK);
    WT_Point points[2] = {{1, 2}, {3, 4}};
    WT_Polyline line(2, points, true);
    for (int i = 0; i < 2; ++i) {
        memory.stream.options().compression_enabled = true;
        ASSERT_EQ(line.serialize(memory.stream), OK);
        // A drawable still held back would be written after compression is off, outside the
        // section meant for it.
        ASSERT_EQ(memory.stream.flush_pending_drawable(), OK);
        memory.stream.options().compression_enabled = false;
        ASSERT_EQ(memory.stream.write_text("(Future 1)"), OK);
    }
    ASSERT_EQ(memory.stream.close(), OK);
    // Keeps the file small enough for one read to take in both sections and the trailer, so the
    // put-back path is really used.
    ASSERT_LT(memory.file.data.size(), 200u);
    for (size_t chunk : {std::string::npos, size_t(1), size_t(3)}) {
        WT_Result end;
        std::vector<int32_t> ids = fetch_ids(memory.file.data, end, chunk);
        EXPECT_EQ(end, WT_Result::End_Of_Stream);
        // 16 is the header and 19 the trailer. Between them each round gives 8 for the section's
        // marker, 52 for the polyline and 0 for the unknown "(Future 1)".
        EXPECT_EQ(ids, (std::vector<int32_t>{16, 8, 52, 0, 8, 52, 0, 19})) << chunk;
    }
}

TEST(Compression, ASkipInsideASectionDecodesThroughAFixedBuffer)
{
    // An unknown opcode claiming 200,000 bytes inside a section, skipped.
    std::string payload(200000, 'z');
    // The size counts what follows it: two bytes of code, the payload and the closing brace, hence
    // the 3 added to 200,000.
    std::string unknown = "{" + y2dInt32s({int32_t(payload.size() + 3)}) + y2dBytes({0x61, 0x01}) + payload + "}";
    Y2DMemoryStream memory;
    ASSERT_EQ(memory.openForWrite(), OK);
    memory.stream.options().compression_enabled = true;
    ASSERT_EQ(memory.stream.write(unknown.size(), unknown.data()), OK);
    memory.stream.options().compression_enabled = false;
    ASSERT_EQ(memory.stream.close(), OK);
    // Shows that the run was compressed, so the skip below has to decode 200,000 bytes instead of
    // stepping over them in the file.
    ASSERT_LT(memory.file.data.size(), 2000u);

    Y2DMemoryStream in(memory.file.data);
    in.stream.unknown_action = [](WT_Unrecognised_Opcode& object, WT_Stream& stream) {
        return object.skip_operand(stream.opcode(), stream);
    };
    ASSERT_EQ(in.openForRead(), OK);
    ASSERT_EQ(in.stream.fetch_next_object(), OK); // header
    ASSERT_EQ(in.stream.fetch_next_object(), OK); // marker
    // The opcode is read by hand so that skip_operand can be called directly. The fetch after it
    // finds the trailer only if the skip stopped exactly behind the operand's brace.
    WT_Opcode opcode;
    ASSERT_EQ(opcode.get_opcode(in.stream), OK);
    WT_Unrecognised_Opcode skipped;
    ASSERT_EQ(skipped.skip_operand(opcode, in.stream), OK);
    EXPECT_EQ(in.stream.fetch_next_object(), WT_Result::End_Of_Stream);
}

TEST(Compression, TheDictionaryIsBuiltFromItsParts)
{
    const uint8_t* table = WT_Compression_Dictionary::bytes();
    std::string text(reinterpret_cast<const char*>(table), WT_Compression_Dictionary::Size);
    EXPECT_EQ(text.substr(0, 13), "(LinePattern ");
    EXPECT_EQ(text.substr(65, 8), y2dBytes({'{', 0x04, 0x04, 0, 0, 1, 0, 0}));
    // Every four-digit number once in the de Bruijn part.
    std::string digits = text.substr(65 + 1032 + 367, 10003);
    std::vector<int> seen(10000, 0);
    // 10,003 digits hold 10,000 overlapping windows of four, as many as there are four-digit
    // numbers, so a count of one for each leaves none out and repeats none.
    for (size_t i = 0; i + 4 <= digits.size(); ++i)
        ++seen[size_t(std::stoi(digits.substr(i, 4)))];
    for (int count : seen)
        ASSERT_EQ(count, 1);
    EXPECT_EQ(digits.substr(0, 12), "000010002000");
    EXPECT_EQ(text.substr(65 + 1032 + 367 + 10003, 8), y2dBytes({'{', 0x04, 0x04, 0, 0, 1, 0, 0}));
    // The dictionary id zlib writes into every stream of ours.
    uLong adler = adler32(0, table, WT_Compression_Dictionary::Zlib_Size);
    EXPECT_EQ(adler, 0x4E9F0B59u) << std::hex << adler;
}

// Returns what the command prints, or an empty string if it can't be started. The exit status is
// not passed on: a script stopped by its own assertion prints nothing, and the size check on its
// output catches that.
std::string run(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    pclose(pipe);
    return output;
}

std::string temporary_path(const char* name)
{
    // An empty TMPDIR is treated like an unset one. The process id keeps test runs at the same
    // time from sharing files.
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/y2d_compression_" + std::to_string(getpid()) + name;
}

void write_file(const std::string& path, const std::string& data)
{
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // script opens it. Binary mode keeps line ends as they are.
    std::ofstream(path, std::ios::binary) << data;
}

TEST(Compression, PythonsZlibReadsOurSectionsAndWritesOnesWeRead)
{
    if (std::system("python3 -c 'import zlib' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 is not installed";
    std::string table_path = temporary_path("table");
    // Exactly Zlib_Size bytes, because the id in a zlib stream is a checksum over the whole
    // dictionary and a different length would not match.
    write_file(table_path, std::string(reinterpret_cast<const char*>(WT_Compression_Dictionary::bytes()),
                                       WT_Compression_Dictionary::Zlib_Size));
    std::string data = compressed_stream(601, 50);
    size_t begin = data.find(kZlibMoniker) + 7;
    // Searched from the back, as compressed bytes could hold any pattern. The brace is left out:
    // the script asserts that nothing follows the zlib stream.
    size_t end = data.rfind("}(EndOfKVX)");
    std::string section_path = temporary_path("section");
    write_file(section_path, data.substr(begin, end - begin));
    std::string script = "import sys,zlib\n"
                         "d=zlib.decompressobj(zdict=open(sys.argv[1],'rb').read())\n"
                         "out=d.decompress(open(sys.argv[2],'rb').read())\n"
                         "assert d.eof and not d.unused_data\n"
                         "sys.stdout.buffer.write(out)\n";
    std::string script_path = temporary_path("read.py");
    write_file(script_path, script);
    std::string plain = run("python3 " + script_path + " " + table_path + " " + section_path);
    // 50 binary polylines: the opcode and two relative 16-bit points each.
    ASSERT_EQ(plain.size(), 50u * 9);
    EXPECT_EQ(plain[0], '\x0C');

    // Python compresses, we read.
    std::string plain_path = temporary_path("plain");
    // Two text opcodes go in front of our own polylines, so the section mixes both forms; they
    // come back as ids[2] and ids[3].
    write_file(plain_path, "(Future 1)(Author 'Python')" + plain);
    std::string writer = "import sys,zlib\n"
                         "c=zlib.compressobj(7,zlib.DEFLATED,15,9,zdict=open(sys.argv[1],'rb').read())\n"
                         "sys.stdout.buffer.write(c.compress(open(sys.argv[2],'rb').read())+c.flush())\n";
    std::string writer_path = temporary_path("write.py");
    write_file(writer_path, writer);
    std::string theirs = run("python3 " + writer_path + " " + table_path + " " + plain_path);
    ASSERT_GT(theirs.size(), 10u);
    WT_Result result;
    std::vector<int32_t> ids = fetch_ids("(Y2D V06.01)" + kZlibMoniker + theirs + "}(EndOfKVX)\r\n", result, 7);
    EXPECT_EQ(result, WT_Result::End_Of_Stream);
    ASSERT_EQ(ids.size(), 2u + 2 + 50 + 1);
    EXPECT_EQ(ids[2], 0);
    EXPECT_EQ(ids[3], 2);
    EXPECT_EQ(ids[4], WT_Polyline::Object_Id);

    // Another table has another id: refused, not decoded into garbage.
    std::string other = run("python3 -c \"import sys,zlib;c=zlib.compressobj(7,zlib.DEFLATED,15,9,zdict=b'other');"
                            "sys.stdout.buffer.write(c.compress(b'(Future 1)')+c.flush())\"");
    fetch_ids("(Y2D V06.01)" + kZlibMoniker + other + "}(EndOfKVX)\r\n", result);
    EXPECT_EQ(result, WT_Result::Corrupt_Data);
    for (const std::string& path : {table_path, section_path, script_path, plain_path, writer_path})
        std::remove(path.c_str());
}

} // namespace

namespace {

// The bytes a truncated section decodes to, read one at a time.
std::string decoded(const std::string& bytes, size_t chunk)
{
    Y2DMemoryStream memory(bytes, chunk);
    std::string out;
    if (memory.openForRead() != OK)
        return out;
    // Fetches the header and the section's marker; reads after that deliver decoded bytes.
    for (int k = 0; k < 2; ++k)
        if (y2dUntilDone([&] { return memory.stream.fetch_next_object(); }) != OK)
            return out;
    for (;;) {
        uint8_t byte;
        WT_Result result = y2dUntilDone([&] { return memory.stream.read(1, &byte); });
        if (result != OK)
            return out;
        out += char(byte);
    }
}

TEST(Compression, ATruncatedSectionDecodesTheSameHoweverItsBytesArrive)
{
    // Bits inflate holds when its input runs out still decode.
    std::string data = compressed_stream(601, 40);
    size_t begin = data.find(kZlibMoniker) + 7;
    // A zlib stream with a dictionary opens with two header bytes and a four-byte id. The cut at 3
    // falls inside the id, so nothing can be decoded; the cut at 9 leaves three bytes of
    // compressed data.
    for (size_t cut : {begin + 3, begin + 9, begin + 20, begin + 41, data.size() / 2}) {
        std::string truncated = data.substr(0, cut);
        // The two deliveries are compared only with each other, so two empty results also count as
        // equal.
        EXPECT_EQ(decoded(truncated, std::string::npos), decoded(truncated, 1)) << cut;
    }
}

} // namespace
