// Block records, the directory and the stream tail; the block property
// opcodes; named views, groups and GUID lists.
#include "AttributeIO.h"
#include "ByteStrings.h"
#include "RoundTrip.h"

#include "y2d/blocks/BlockEnumerations.h"
#include "y2d/blocks/BlockRef.h"
#include "y2d/blocks/Directory.h"
#include "y2d/blocks/FileTime.h"
#include "y2d/blocks/Guid.h"
#include "y2d/blocks/GuidList.h"
#include "y2d/blocks/Password.h"
#include "y2d/blocks/SignData.h"
#include "y2d/drawables/Polyline.h"
#include "y2d/info/Group.h"
#include "y2d/info/NamedView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const WT_Result OK = WT_Result::Success;

// Opens the bytes without fetching the header, which Y2DReader does in its constructor, so the
// tail search runs on a stream from which nothing has been read.
struct Tail_Finder : Y2DMemoryStream {
    explicit Tail_Finder(const std::string& bytes) : Y2DMemoryStream(bytes) { openForRead(); }
};

TEST(Blocks, TheSixTailsAreRecognised)
{
    // The distance is the length of the tail plus what stands right before it, 11 characters in
    // ASCII or 4 bytes in binary. The first tail has 1 + 2 + 10 + 2 = 15 bytes, which gives 26,
    // and its binary twin gives 19.
    struct Case {
        std::string tail;
        bool binary;
        int64_t distance;
    } cases[] = {
        {")\r\n(EndOfKVX)\r\n", false, 26},    {"}\r\n(EndOfKVX)\r\n", true, 19},
        {")\r\r\n(EndOfKVX)\r\r\n", false, 28}, {"}\r\r\n(EndOfKVX)\r\r\n", true, 21},
        {")(EndOfKVX)\r\n", false, 24},         {"}(EndOfKVX)\r\n", true, 17},
    };
    for (const Case& c : cases) {
        Tail_Finder in("(KVX V05.50)" + std::string(40, ' ') + c.tail);
        // Starting from the opposite value makes the check fail if the search leaves the flag
        // untouched.
        bool binary = !c.binary;
        int64_t distance = 0;
        ASSERT_EQ(in.stream.find_stream_tail(binary, distance), OK);
        EXPECT_EQ(binary, c.binary) << c.tail;
        EXPECT_EQ(distance, c.distance) << c.tail;
    }
    // Without a line break after the end marker none of the six tails match. The call still
    // returns success, sets the flag to true and leaves the distance at 5, so the result alone
    // does not tell a caller that a tail was found.
    Tail_Finder none("(KVX V05.50)(EndOfKVX)");
    bool binary = false;
    int64_t distance = 5;
    ASSERT_EQ(none.stream.find_stream_tail(binary, distance), OK);
    EXPECT_TRUE(binary);
    EXPECT_EQ(distance, 5);
}

TEST(Blocks, ANullRecordIs14BytesStandaloneAndHasItsOffsetInTheDirectory)
{
    Y2DWriter out(550, true);
    WT_Block_Ref null;
    null.set_block_size(0x01020304);
    null.set_flag(1, true);
    ASSERT_EQ(null.serialize(out.stream), OK);
    // The size operand counts what follows it: 2 opcode bytes, 4 for the block size, 2 flag
    // characters and the closing brace make 9. With the opening brace and the operand itself the
    // record takes 14 bytes.
    EXPECT_EQ(out.written(), "{" + y2dInt32s({9}) + y2dBytes({0x5A, 0x01}) + y2dInt32s({0x01020304}) + "10}");
    ASSERT_EQ(out.stream.directory().blocks().size(), 1u);
    // The header takes 12 bytes, so the first record starts at offset 12.
    EXPECT_EQ(out.stream.directory().blocks()[0].file_offset(), 12u);
    EXPECT_EQ(null.binary_operand_size(true), 13);
    // In the directory the record also carries its 4-byte file offset, so 14 becomes 18 and the
    // operand 9 becomes 13.
    EXPECT_EQ(out.stream.directory().blocks()[0].binary_size(), 18);
    Y2DWriter modern(600, true);
    EXPECT_EQ(null.serialize(modern.stream), WT_Result::Not_Valid_Here);
}

TEST(Blocks, RecordsReadBackInBothForms)
{
    for (int32_t format : {335, 336, 337, 338, 340, 342, 345, 346, 347, 348}) {
        WT_Block_Ref record(format);
        record.block_guid() = WT_Guid(0xDEADBEEF, 7, 65535, reinterpret_cast<const uint8_t*>("ABCDEFGH"));
        record.creation_time().set(1, 2);
        record.block_meaning().set_value(16);
        record.alignment().set_value(64);
        record.related_guid() = WT_Guid(5, 6, 7, reinterpret_cast<const uint8_t*>("12345678"));
        record.set_flag(2, true);
        record.set_int_2(-42);
        record.set_real_1(2.5);
        uint8_t secret[32];
        // The values i * 9 + 1 run from 1 to 253 and then wrap to 6, so no byte is zero. That
        // matters because a password whose first byte is zero is written as zeros throughout.
        for (int i = 0; i < 32; ++i)
            secret[i] = uint8_t(i * 9 + 1);
        // A quote and a closing parenthesis inside the password would end the ASCII field early if
        // the reader looked for delimiters instead of taking 32 bytes.
        secret[5] = '\'';
        secret[6] = ')';
        record.password().set(secret);
        for (bool binary : {true, false}) {
            std::string written;
            WT_Block_Ref back = y2dRoundTrip(record, 550, binary, &written);
            EXPECT_EQ(back.format(), format) << written;
            EXPECT_TRUE(back == record) << format << " " << binary << " " << written;
        }
    }
}

TEST(Blocks, AnASCIIGraphicsRecordCarriesNoOffset)
{
    Y2DWriter out(550, false);
    WT_Block_Ref graphics(342);
    graphics.set_block_size(99);
    ASSERT_EQ(graphics.serialize(out.stream), OK);
    std::string text = out.written();
    // The block size, padded to eleven digits, is followed directly by the nested fields, with no
    // file offset between them. The directory entry still learns the offset, 12, from the position
    // in the stream.
    EXPECT_EQ(text.substr(0, 46), "\r\n(BlockRef 'Graphics' 00000000099  \r\n   (Guid");
    EXPECT_EQ(out.stream.directory().blocks()[0].file_offset(), 12u);
}

// A record's two 16-bit fields come only from binary, which carries any
// value; the ASCII reader takes -32767 to 32767, so a record holding -32768
// is refused in ASCII before a byte is written.
TEST(Blocks, ARecordWithTheLowestShortIsKeptInBinaryAndRefusedInASCII)
{
    WT_Block_Ref record(335);
    record.set_real_1(2.5);
    Y2DWriter out(550, true);
    ASSERT_EQ(record.serialize(out.stream), OK);
    std::string bytes = out.written();
    // The 16-bit fields follow the real and a 10-byte nested field, and a
    // 10-byte nested field and a pair of reals.
    double real = 2.5;
    // The eight bytes of the real 2.5 serve as the landmark from which the two 16-bit fields are
    // counted. A change to the record's layout between them has to be followed in the offsets
    // below.
    size_t at = bytes.find(std::string(reinterpret_cast<const char*>(&real), 8));
    ASSERT_NE(at, std::string::npos);
    // The first field lies 8 + 10 = 18 bytes after the start of the real. The second lies beyond
    // that field's own 2 bytes, a 10-byte nested field and two 8-byte reals, another 28.
    for (size_t field : {at + 18, at + 18 + 2 + 10 + 16}) {
        std::string patched = bytes;
        // Both fields are zero in an untouched record, so this catches a wrong offset before the
        // patch damages some other field.
        ASSERT_EQ(patched.substr(field, 2), std::string(2, '\0'));
        // The low byte comes first, so 00 80 reads as 0x8000, which is -32768 in a signed 16-bit
        // field.
        patched[field + 1] = '\x80';
        Y2DReader in(550, patched + "(EndOfKVX)", 1);
        ASSERT_EQ(in.header_result, OK);
        WT_Block_Ref low;
        ASSERT_EQ(in.read(low), OK);
        EXPECT_FALSE(low == record);
        EXPECT_TRUE(y2dRoundTrip(low, 550, true) == low);
        Y2DWriter ascii(550, false);
        EXPECT_EQ(low.serialize(ascii.stream), WT_Result::Internal_Error);
        EXPECT_EQ(ascii.written(), "");
        // A refused record must not be listed either, or the directory would point at a block that
        // was never written.
        EXPECT_TRUE(ascii.stream.directory().blocks().empty());
    }
}

// A block stream with two blocks of drawables, in binary or ASCII.
std::string block_stream(bool binary)
{
    Y2DMemoryStream memory;
    memory.stream.options().set_target_version(550, &memory.stream);
    memory.stream.options().allow_binary_data = binary;
    // With merging off each polyline stays a drawable of its own and falls into the block that was
    // current when it was serialized.
    memory.stream.options().allow_drawable_merging = false;
    memory.stream.set_file_mode(WT_Stream::Block_Write);
    EXPECT_EQ(memory.stream.open(), OK);
    for (int32_t format : {342, 343}) {
        // Assigning the record only marks it as due. Serializing the line below writes it first,
        // which starts the new block, so the assignment has to precede the drawable.
        memory.stream.desired_rendition().block_ref() = WT_Block_Ref(format);
        WT_Point points[2] = {{format, 1}, {2, 3}};
        WT_Polyline line(2, points, true);
        EXPECT_EQ(line.serialize(memory.stream), OK);
    }
    // Close writes the directory and the tail and fills in the block sizes, so the data is
    // complete only after it.
    EXPECT_EQ(memory.stream.close(), OK);
    return memory.file.data;
}

TEST(Blocks, CloseWritesTheDirectoryAndRewritesEveryBlockSize)
{
    for (bool binary : {true, false}) {
        std::string data = block_stream(binary);
        std::string tail = binary ? "}(EndOfKVX)\r\n" : ")\r\n(EndOfKVX)\r\n";
        EXPECT_EQ(data.substr(data.size() - tail.size()), tail) << data;
        Y2DMemoryStream in(data);
        in.stream.options().set_target_version(550, &in.stream);
        in.stream.set_file_mode(WT_Stream::Block_Read);
        ASSERT_EQ(in.stream.open(), OK) << data;
        // The flag was not set on this stream: opening for block reading takes it from the form of
        // the file.
        EXPECT_EQ(in.stream.options().allow_binary_data, binary);
        const WT_Directory& directory = in.stream.directory();
        ASSERT_EQ(directory.blocks().size(), 2u);
        // Copies: reading a record below adds to the directory.
        const WT_Block_Ref first = directory.blocks()[0];
        const WT_Block_Ref second = directory.blocks()[1];
        EXPECT_EQ(first.format(), 342);
        // A block's size reaches from the start of its own record to the start of the next one, so
        // it includes the record. The last block ends where the directory begins.
        EXPECT_EQ(first.block_size(), second.file_offset() - first.file_offset());
        EXPECT_EQ(second.block_size(), directory.file_offset() - second.file_offset());
        EXPECT_EQ(in.file.position, directory.file_offset());
        // The records in the blocks hold the same sizes as the directory.
        in.file.position = first.file_offset();
        // Opening left the position at the directory. After moving it back to the first record,
        // plain reading lets the record be parsed like any other opcode.
        in.stream.set_file_mode(WT_Stream::Read);
        WT_Opcode opcode;
        ASSERT_EQ(y2dUntilDone([&] { return opcode.get_opcode(in.stream); }), OK);
        WT_Block_Ref standalone(342);
        if (binary)
            standalone.set_format(342);
        ASSERT_EQ(y2dUntilDone([&] { return standalone.materialize(opcode, in.stream); }), OK);
        // The record precedes its block, whose size is unknown when the record is written. Equal
        // sizes show that close went back and updated the record as well as the directory.
        EXPECT_EQ(standalone.block_size(), first.block_size());
    }
}

// Opens the stream for block reading at its version; a stream that opens
// has a directory whose blocks reach from each start to the next and the
// last to the directory.
WT_Result openBlocks(const std::string& data, int32_t version, size_t blocks)
{
    Y2DMemoryStream in(data);
    in.stream.options().set_target_version(version, &in.stream);
    in.stream.set_file_mode(WT_Stream::Block_Read);
    WT_Result result = in.stream.open();
    // A stream that fails to open returns here, before any check, so the block count passed in
    // matters only for one that opens.
    if (result != OK)
        return result;
    const WT_Directory& directory = in.stream.directory();
    EXPECT_EQ(directory.blocks().size(), blocks);
    EXPECT_EQ(in.file.position, directory.file_offset());
    for (size_t i = 0; i < directory.blocks().size(); ++i) {
        const WT_Block_Ref& block = directory.blocks()[i];
        uint32_t end =
            i + 1 < directory.blocks().size() ? directory.blocks()[i + 1].file_offset() : directory.file_offset();
        EXPECT_EQ(block.block_size(), end - block.file_offset()) << i;
    }
    return result;
}

// Writes a block of one line in the mode; block append adds its block, of
// another format, to the stream given.
std::string lineBlock(int32_t version, bool binary, int32_t mode, const std::string& appended_to = "")
{
    // The stream starts out with the given bytes as its file. For the modes that write from
    // scratch they are empty.
    Y2DMemoryStream memory(appended_to);
    memory.stream.options().set_target_version(version, &memory.stream);
    memory.stream.options().allow_binary_data = binary;
    memory.stream.set_file_mode(mode);
    EXPECT_EQ(memory.stream.open(), OK);
    // Block records are not valid from 600 on, so none is set there. The appended block takes 343
    // because a record equal to the current one would not be written and no new block would begin.
    if (version < 600)
        memory.stream.desired_rendition().block_ref() = WT_Block_Ref(appended_to.empty() ? 342 : 343);
    WT_Point points[2] = {{version, 1}, {2, 3}};
    EXPECT_EQ(WT_Polyline(2, points, true).serialize(memory.stream), OK);
    EXPECT_EQ(memory.stream.close(), OK);
    return memory.file.data;
}

// Versions 0.55 to 5.99 carry the directory whatever the writing mode, so
// that each of their streams can be read by blocks and appended to.
TEST(Blocks, EveryWritingModeOfTheBlockVersionsWritesTheDirectory)
{
    // 55 and 599 are the ends of the range, 56 and 598 their neighbours, and 550 lies between.
    for (int32_t version : {55, 56, 550, 598, 599})
        for (bool binary : {true, false}) {
            std::string label = std::to_string(version) + (binary ? " binary" : " ASCII");
            for (int32_t mode : {WT_Stream::Write, WT_Stream::Block_Write}) {
                std::string data = lineBlock(version, binary, mode);
                EXPECT_EQ(openBlocks(data, version, 1), OK) << label << " mode " << mode;
                // Plain writing must give the same bytes as block writing. In the second pass both
                // sides use block writing, which shows that the output repeats exactly.
                EXPECT_EQ(data, lineBlock(version, binary, WT_Stream::Block_Write)) << label;
            }
            std::string appended =
                lineBlock(version, binary, WT_Stream::Block_Append, lineBlock(version, binary, WT_Stream::Write));
            EXPECT_EQ(openBlocks(appended, version, 2), OK) << label << " appended";
        }
    // Outside the range there is no directory to read.
    for (bool binary : {true, false}) {
        std::string old = lineBlock(54, binary, WT_Stream::Write);
        EXPECT_EQ(old.find("Directory"), std::string::npos);
        // Without a directory at 54 the open gives Open_Failed. For 600 below the check asks only
        // that it does not succeed.
        EXPECT_EQ(openBlocks(old, 54, 0), WT_Result::Open_Failed);
        std::string modern = lineBlock(600, binary, WT_Stream::Write);
        EXPECT_NE(openBlocks(modern, 600, 0), OK);
    }
}

TEST(Blocks, AStreamWithoutATailFailsTheDirectoryReadCleanly)
{
    Y2DMemoryStream in("(KVX V05.50)L" + std::string(12, '\0') + "(EndOfKVX)");
    in.stream.options().set_target_version(550, &in.stream);
    in.stream.set_file_mode(WT_Stream::Block_Read);
    // The end marker lacks its line break, so none of the known tails match. The open must report
    // this itself, and the directory must stay empty rather than be filled from unrelated bytes.
    EXPECT_EQ(in.stream.open(), WT_Result::Open_Failed);
    EXPECT_TRUE(in.stream.directory().empty());
}

TEST(Blocks, AppendingAddsBlocksAfterTheOldOnes)
{
    std::string data = block_stream(true);
    Y2DMemoryStream memory(data);
    memory.stream.options().set_target_version(550, &memory.stream);
    memory.stream.set_file_mode(WT_Stream::Block_Append);
    ASSERT_EQ(memory.stream.open(), OK);
    // Format 344 differs from the 342 and 343 already in the stream, so the third entry of the
    // directory can be told from the old ones.
    memory.stream.desired_rendition().block_ref() = WT_Block_Ref(344);
    WT_Point points[2] = {{9, 9}, {8, 8}};
    WT_Polyline line(2, points, true);
    ASSERT_EQ(line.serialize(memory.stream), OK);
    ASSERT_EQ(memory.stream.close(), OK);

    Y2DMemoryStream in(memory.file.data);
    in.stream.options().set_target_version(550, &in.stream);
    in.stream.set_file_mode(WT_Stream::Block_Read);
    ASSERT_EQ(in.stream.open(), OK);
    // Two old blocks and one new one: the directory written at the second close has to list what
    // the first one listed. The size of the last block is measured to the new directory.
    ASSERT_EQ(in.stream.directory().blocks().size(), 3u);
    EXPECT_EQ(in.stream.directory().blocks()[2].format(), 344);
    EXPECT_EQ(in.stream.directory().blocks()[2].block_size(),
              in.stream.directory().file_offset() - in.stream.directory().blocks()[2].file_offset());
}

TEST(Blocks, AppendingToADamagedFileIsRefused)
{
    std::string data = block_stream(true);
    data[data.find('\x0C', 13)] = '\x01'; // an opcode no reader knows, in the first block
    Y2DMemoryStream memory(data);
    memory.stream.options().set_target_version(550, &memory.stream);
    memory.stream.set_file_mode(WT_Stream::Block_Append);
    EXPECT_NE(memory.stream.open(), OK);
    // Close is called after the failed open on purpose: it must not add a directory or a tail, so
    // the file stays byte for byte what it was.
    memory.stream.close();
    EXPECT_EQ(memory.file.data, data);
}

TEST(Blocks, AnEqualRecordIsNotWrittenAgain)
{
    Y2DWriter out(550, true);
    WT_Block_Ref graphics(342);
    out.stream.desired_rendition().block_ref() = graphics;
    ASSERT_EQ(out.stream.desired_rendition().sync(out.stream, WT_Attribute_State::Block_Ref_Bit), OK);
    size_t once = out.written().size();
    // Only the block size changes, and that does not count when records are compared. Assigning
    // marks the record again, but sync finds it equal to the current one, so neither a second
    // record nor a second directory entry appears.
    graphics.set_block_size(1234);
    out.stream.desired_rendition().block_ref() = graphics;
    ASSERT_EQ(out.stream.desired_rendition().sync(out.stream, WT_Attribute_State::Block_Ref_Bit), OK);
    EXPECT_EQ(out.written().size(), once);
    EXPECT_EQ(out.stream.directory().blocks().size(), 1u);
}

TEST(BlockProperties, NamesArePaddedAndThePaddingIsPartOfThem)
{
    WT_Block_Meaning stamp(4);
    std::string written;
    EXPECT_EQ(y2dRoundTrip(stamp, 550, false, &written).value(), 4);
    // The five letters of the name are filled up with four spaces to nine characters, inside the
    // quotes.
    EXPECT_EQ(written, "\r\n   (BlockMeaning 'Stamp    ')");
    Y2DReader in(550, "(BlockMeaning 'Stamp')(EndOfKVX)");
    // The object starts at 16 so that the outcome shows: the name without its padding matches
    // nothing, the read succeeds all the same, and the value stays what it was.
    WT_Block_Meaning kept(16);
    ASSERT_EQ(in.read(kept), OK);
    EXPECT_EQ(kept.value(), 16);
    Y2DReader strict(550, "(Alignment 'Align_None')");
    WT_Alignment alignment;
    // Alignment is stricter than block meaning: a name it does not find fails the read.
    EXPECT_EQ(strict.read(alignment), WT_Result::Internal_Error);
}

TEST(BlockProperties, ValuesOutsideTheTables)
{
    Y2DWriter ascii(550, false);
    EXPECT_EQ(WT_Encryption(3).serialize(ascii.stream), OK);
    // In ASCII an encryption value outside the table is written with an empty name and reported as
    // success. In binary the number itself goes out, and it is the reader that rejects it.
    EXPECT_EQ(ascii.written(), "\r\n   (Encryption )");
    Y2DWriter binary(550, true);
    EXPECT_EQ(WT_Encryption(3).serialize(binary.stream), OK);
    Y2DReader in(550, binary.written());
    WT_Encryption back;
    EXPECT_EQ(in.read(back), WT_Result::Internal_Error);
    Y2DWriter refused(550, false);
    // An alignment outside its table is refused when written, before any byte reaches the stream.
    EXPECT_EQ(WT_Alignment(3).serialize(refused.stream), WT_Result::Internal_Error);
    EXPECT_EQ(refused.written(), "");
}

TEST(BlockProperties, BinaryFormsAndTheirSizes)
{
    struct Case {
        const WT_Block_Property* property;
        size_t length;
    };
    WT_FileTime time(1, 2);
    WT_Orientation orientation(2);
    WT_Password password;
    uint8_t bytes[16] = {};
    WT_Guid guid(1, 2, 3, bytes);
    // Each length is 8 bytes of framing, made of the opening brace, a 4-byte size, a 2-byte opcode
    // and the closing brace, plus the value: 8 for the time, 2 for the orientation, 32 for the
    // password and 16 for the GUID.
    for (const Case& c : {Case{&time, 16}, Case{&orientation, 10}, Case{&password, 40}, Case{&guid, 24}}) {
        Y2DWriter out(550, true);
        ASSERT_EQ(c.property->serialize(out.stream), OK);
        EXPECT_EQ(out.written().size(), c.length);
        EXPECT_EQ(int32_t(c.length), c.property->binary_length());
    }
}

TEST(BlockProperties, APasswordIsItsThirtyTwoRawBytes)
{
    uint8_t bytes[32];
    // The literal has seven characters, so i % 7 never reaches its terminating zero. All are
    // delimiters in the ASCII or binary form, which a reader that searched for an end would trip
    // over.
    for (int i = 0; i < 32; ++i)
        bytes[i] = uint8_t("')('\"{}"[i % 7]);
    WT_Password password(bytes);
    for (bool binary : {true, false}) {
        WT_Password back = y2dRoundTrip(password, 550, binary);
        EXPECT_TRUE(back == password) << binary;
    }
    bytes[0] = 0;
    WT_Password empty(bytes);
    Y2DWriter out(550, true);
    ASSERT_EQ(empty.serialize(out.stream), OK);
    // The first byte is zero and the other 31 are not, yet 32 zeros are written. The 7 bytes
    // skipped are the brace, the size and the opcode.
    EXPECT_EQ(out.written().substr(7, 32), std::string(32, '\0'));
}

TEST(BlockProperties, AGuidPutsItsBytesOnALineOfTheirOwn)
{
    // 4000000000 does not fit a signed 32-bit integer, so writing and reading must both treat the
    // field as unsigned.
    WT_Guid guid(4000000000u, 65535, 1, reinterpret_cast<const uint8_t*>("\x01\x23\x45\x67\x89\xAB\xCD\xEF"));
    std::string written;
    WT_Guid back = y2dRoundTrip(guid, 550, false, &written);
    EXPECT_EQ(written, "\r\n   (Guid 4000000000 65535 1 \r\n\t0123456789ABCDEF )");
    EXPECT_TRUE(back == guid);
    // The first number, 0xEE6B2800, is laid out low byte first as 00 28 6B EE, so byte 0 is 00 and
    // byte 3 is EE. Byte 4 begins the 16-bit 65535.
    EXPECT_EQ(guid.guid()[0], 0x00);
    EXPECT_EQ(guid.guid()[3], 0xEE);
    EXPECT_EQ(guid.guid()[4], 0xFF);
}

TEST(GuidLists, SizesAndRoundTrips)
{
    WT_Guid_List list;
    EXPECT_EQ(list.binary_size(), 12);
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (uint32_t i = 0; i < 3; ++i)
        list.add(WT_Guid(i, 0, 0, bytes));
    // An empty list takes 8 bytes of framing and a 4-byte count. Each GUID adds its own framed 24
    // bytes, so three make 12 + 72 = 84.
    EXPECT_EQ(list.binary_size(), 84);
    Y2DWriter out(550, true);
    ASSERT_EQ(list.serialize(out.stream), OK);
    // The size operand leaves out the opening brace and its own 4 bytes: 84 - 5 = 79.
    EXPECT_EQ(out.written().substr(1, 4), y2dInt32s({79}));
    for (bool binary : {true, false}) {
        WT_Guid_List back = y2dRoundTrip(list, 550, binary);
        ASSERT_EQ(back.count(), 3);
        EXPECT_TRUE(back.guid(2) == list.guid(2));
    }
}

TEST(SignData, FormsAndSizes)
{
    WT_Sign_Data empty;
    Y2DWriter out(550, true);
    ASSERT_EQ(empty.serialize(out.stream), OK);
    // Empty sign data has an operand of 8: 2 opcode bytes, the flag character, a 4-byte data count
    // of 0 and the closing brace. No GUID list is written.
    EXPECT_EQ(out.written(), "{" + y2dInt32s({8}) + y2dBytes({0x66, 0x01, '0'}) + y2dInt32s({0}) + "}");
    Y2DWriter ascii(550, false);
    ASSERT_EQ(empty.serialize(ascii.stream), OK);
    EXPECT_EQ(ascii.written(), "\r\n(SignData 0 0  )");
    WT_Guid_List guids;
    uint8_t bytes[8] = {};
    guids.add(WT_Guid(1, 2, 3, bytes));
    guids.add(WT_Guid(4, 5, 6, bytes));
    WT_Sign_Data signed_data(guids, std::vector<uint8_t>(31, 0xAB));
    for (bool binary : {true, false}) {
        WT_Sign_Data back = y2dRoundTrip(signed_data, 550, binary);
        EXPECT_EQ(back.guid_list().count(), 2);
        EXPECT_EQ(back.data(), signed_data.data());
    }
    Y2DWriter modern(600, true);
    EXPECT_EQ(signed_data.serialize(modern.stream), WT_Result::Not_Valid_Here);
}

TEST(NamedViews, WrittenOnceNormalisedAndNeverWithoutABox)
{
    WT_Named_View view(WT_Box(WT_Point(10, 20), WT_Point(0, 5)), WT_Stream_String("Plan"));
    Y2DWriter out(601, false);
    ASSERT_EQ(view.serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "\r\n(NamedView 0,5 10,20 Plan)");
    // The stream already holds this view, so writing it again succeeds without adding a byte.
    ASSERT_EQ(view.serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "\r\n(NamedView 0,5 10,20 Plan)");
    WT_Named_View boxless;
    EXPECT_EQ(boxless.serialize(out.stream), WT_Result::Not_Valid_Here);
}

TEST(NamedViews, ReadUnderTheTransformAndKeptInTheList)
{
    Y2DReader in(601, "(NamedView 0,0 10,10 'Front')(EndOfKVX)");
    in.stream.options().apply_transform = true;
    in.stream.options().transform.translate = WT_Point(1, 2);
    in.stream.options().transform.x_scale = 2;
    in.stream.options().transform.y_scale = 2;
    ASSERT_EQ(y2dUntilDone([&] { return in.stream.fetch_next_object(); }), OK);
    const WT_Named_View& view = static_cast<const WT_Named_View&>(*in.stream.object());
    ASSERT_TRUE(view.box());
    // The translation is applied before the scale: (0 + 1) * 2 = 2 and (0 + 2) * 2 = 4. In the
    // other order the minimum would be (1, 2).
    EXPECT_EQ(view.box()->min, WT_Point(2, 4));
    EXPECT_EQ(view.box()->max, WT_Point(22, 24));
    // Fetching also files the view in the drawing metadata of the current rendition.
    EXPECT_FALSE(in.stream.rendition().drawing_metadata().named_view_list().is_empty());
}

TEST(Groups, BeginAndEndSwitchTheCurrentNode)
{
    Y2DReader in(550, "(GroupEnd)(GroupBegin 'Doors')(GroupEnd)(EndOfKVX)");
    ASSERT_EQ(y2dUntilDone([&] { return in.stream.fetch_next_object(); }), OK);
    // An end without a begin is accepted and selects node 0, the same node to which the matched
    // end returns later.
    EXPECT_EQ(in.stream.rendition().node().node_num(), 0);
    ASSERT_EQ(y2dUntilDone([&] { return in.stream.fetch_next_object(); }), OK);
    EXPECT_EQ(in.stream.rendition().node().node_num(), 1);
    // Beginning a group gives the node the group's name as well as a number, here 1.
    EXPECT_EQ(std::string(in.stream.rendition().node().node_name().ascii()), "Doors");
    ASSERT_EQ(y2dUntilDone([&] { return in.stream.fetch_next_object(); }), OK);
    EXPECT_EQ(in.stream.rendition().node().node_num(), 0);
    Y2DWriter out(550, false);
    ASSERT_EQ(WT_Group_Begin(WT_Stream_String("Doors")).serialize(out.stream), OK);
    ASSERT_EQ(WT_Group_End().serialize(out.stream), OK);
    EXPECT_EQ(out.written(), "\r\n(GroupBegin Doors)\r\n(GroupEnd)");
    Y2DWriter modern(600, false);
    EXPECT_EQ(WT_Group_End().serialize(modern.stream), WT_Result::Not_Valid_Here);
}

} // namespace

namespace {

TEST(Blocks, ARecordOfAnUnknownFormatIsPassedOverAlsoFromAOneByteSource)
{
    // The unknown record holds a quoted closing parenthesis and a brace group, and neither may be
    // taken for its end. One byte per read makes the skipping stop and resume at each position.
    Y2DReader in(550, "(BlockRef 'Gr' 'a)' {" + y2dInt32s({1}) + "ab} x)(EndOfKVX)", 1);
    WT_Block_Ref record(342);
    ASSERT_EQ(in.read(record), OK);
    EXPECT_EQ(record.format(), 342);
    // Reaching the end of the stream next shows that the skip stopped exactly behind the record's
    // own closing parenthesis. Stopping earlier would leave stray bytes to be read as opcodes.
    ASSERT_EQ(y2dUntilDone([&] { return in.stream.fetch_next_object(); }), WT_Result::End_Of_Stream);
}

} // namespace

namespace {

// Every kind this part of the toolkit added, written into one block stream
// and fetched back in order, whole and from a one-byte source.
TEST(Blocks, AMixedBlockStreamFetchesEveryKindBack)
{
    for (bool binary : {true, false}) {
        Y2DMemoryStream memory;
        memory.stream.options().set_target_version(550, &memory.stream);
        memory.stream.options().allow_binary_data = binary;
        memory.stream.options().allow_drawable_merging = false;
        memory.stream.set_file_mode(WT_Stream::Block_Write);
        ASSERT_EQ(memory.stream.open(), OK);
        WT_Stream& out = memory.stream;
        // The first byte is not zero, so the password keeps its bytes and is not written as zeros.
        // The GUID takes its eight bytes from the same array.
        uint8_t bytes[32] = {1, 2, 3};
        out.desired_rendition().block_ref() = WT_Block_Ref(335);
        ASSERT_EQ(WT_Group_Begin(WT_Stream_String("Walls")).serialize(out), OK);
        // Compression is on for the polyline alone, so the reader has to enter and leave
        // compressed data in the middle of the block.
        out.options().compression_enabled = true;
        WT_Point points[3] = {{0, 0}, {10, 0}, {10, 10}};
        ASSERT_EQ(WT_Polyline(3, points, true).serialize(out), OK);
        out.options().compression_enabled = false;
        ASSERT_EQ(WT_Group_End().serialize(out), OK);
        ASSERT_EQ(WT_FileTime(5, 6).serialize(out), OK);
        ASSERT_EQ(WT_Block_Meaning(8).serialize(out), OK);
        ASSERT_EQ(WT_Encryption(2).serialize(out), OK);
        ASSERT_EQ(WT_Orientation(4).serialize(out), OK);
        ASSERT_EQ(WT_Alignment(2).serialize(out), OK);
        ASSERT_EQ(WT_Password(bytes).serialize(out), OK);
        WT_Guid guid(1, 2, 3, bytes);
        ASSERT_EQ(guid.serialize(out), OK);
        WT_Guid_List list;
        list.add(guid);
        ASSERT_EQ(list.serialize(out), OK);
        ASSERT_EQ(WT_Sign_Data(list, std::vector<uint8_t>(3, 9)).serialize(out), OK);
        ASSERT_EQ(WT_Named_View(WT_Box(WT_Point(0, 0), WT_Point(1, 1)), WT_Stream_String("All")).serialize(out), OK);
        ASSERT_EQ(out.close(), OK);

        // The ids stand in the order of fetching and are the same for both forms and both chunk
        // sizes. There are 18 for the 14 objects given to the stream, since the header and other
        // parts the stream writes itself are fetched too. A new object above needs its id at the
        // matching place.
        const std::vector<int32_t> expected = {16, 96, 87, 8, 52, 88, 95, 89, 90, 91, 92, 93, 94, 101, 100, 42, 97, 19};
        for (size_t chunk : {std::string::npos, size_t(1)}) {
            Y2DMemoryStream in(memory.file.data, chunk);
            ASSERT_EQ(in.openForRead(), OK);
            std::vector<int32_t> ids;
            WT_Result result = OK;
            // The bound ends the test if the stream kept asking for data forever. Waiting is
            // normal with a one-byte source, and the fetch is simply repeated.
            for (int i = 0; i < 100000 && (result == OK || result == WT_Result::Waiting_For_Data); ++i) {
                result = in.stream.fetch_next_object();
                // A waiting fetch has not finished an object, so no id is taken from it. The end
                // of the stream does deliver one, which is why the list closes with its id.
                if (result == OK || result == WT_Result::End_Of_Stream)
                    ids.push_back(in.stream.object()->object_id());
            }
            EXPECT_EQ(result, WT_Result::End_Of_Stream) << binary << " " << chunk;
            EXPECT_EQ(ids, expected) << binary << " " << chunk;
        }
    }
}

} // namespace
