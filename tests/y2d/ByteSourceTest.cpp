// The stream reads its source in blocks and the default write action hands
// the file blocks: streams many blocks long, with compressed sections that
// begin and end inside a block and tokens across block edges, read and
// write the same through files as through a source a byte a call.
#include "MemoryFile.h"

#include "y2d/drawables/Contour.h"
#include "y2d/drawables/Polyline.h"
#include "y2d/info/Units.h"
#include "y2d/settings/Viewport.h"
#include "y2d/stream/Stream.h"
#include "y2d/text/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const WT_Result OK = WT_Result::Success;

struct TempFile {
    std::string path;
    TempFile()
    {
        path = (std::filesystem::temp_directory_path() / "y2dsource.XXXXXX").string();
        int fd = mkstemp(&path[0]);
        if (fd < 0)
            std::abort();
        close(fd);
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string bytes() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// Several blocks of polylines and texts of varying lengths, with sections
// compressed now and then, written by the stream it is given.
void write_drawables(WT_Stream& stream)
{
    std::vector<WT_Point> points;
    // About 140 bytes of binary stream each: some 3.5 input blocks.
    const int32_t items = int32_t(WT_Stream::Input_Block / 40);
    for (int32_t i = 0; i < items; ++i) {
        stream.options().compression_enabled = i % 300 >= 200;
        points.clear();
        for (int32_t j = 0; j < 2 + i % 61; ++j)
            points.emplace_back(i * 31 + j * 7, (i * j) % 70001 - 35000);
        ASSERT_EQ(WT_Polyline(int32_t(points.size()), points.data(), true).serialize(stream), OK);
        if (i % 5 == 0) {
            std::string words = "text " + std::to_string(i) + std::string(size_t(i % 23), 'x');
            ASSERT_EQ(WT_Text(WT_Point(i, -i), WT_Stream_String(words.c_str())).serialize(stream), OK);
        }
    }
}

// What the object loop reads: each result, object and position.
std::string read_trace(WT_Stream& stream)
{
    std::string trace;
    for (;;) {
        WT_Result result = y2dUntilDone([&] { return stream.fetch_next_object(); });
        trace += std::to_string(int(result)) + "@" + std::to_string(stream.logical_position());
        if (result != OK)
            return trace;
        if (auto* line = dynamic_cast<WT_Polyline*>(stream.object()))
            for (int32_t i = 0; i < line->count(); ++i)
                trace += " " + std::to_string(line->points()[i].x) + "," + std::to_string(line->points()[i].y);
        if (auto* text = dynamic_cast<WT_Text*>(stream.object()))
            trace += " '" + std::string(text->string().ascii() ? text->string().ascii() : "") + "'";
        trace += ";";
    }
}

TEST(ByteSource, StreamsOfManyBlocksReadAndWriteAlikeThroughFilesAndByteByByte)
{
    for (bool binary : {true, false}) {
        Y2DMemoryStream memory;
        memory.stream.options().allow_binary_data = binary;
        ASSERT_EQ(memory.openForWrite(), OK);
        write_drawables(memory.stream);
        ASSERT_EQ(memory.stream.close(), OK);
        ASSERT_GT(memory.file.data.size(), 3 * WT_Stream::Input_Block);

        TempFile file;
        WT_Stream writer;
        writer.options().allow_binary_data = binary;
        writer.set_filename(file.path.c_str());
        writer.set_file_mode(WT_Stream::Write);
        ASSERT_EQ(writer.open(), OK);
        write_drawables(writer);
        ASSERT_EQ(writer.close(), OK);
        EXPECT_EQ(file.bytes(), memory.file.data) << binary;

        Y2DMemoryStream bytewise(memory.file.data, 1);
        ASSERT_EQ(bytewise.openForRead(), OK);
        std::string expected = read_trace(bytewise.stream);
        // Every object up to the trailer, which ends the stream.
        EXPECT_EQ(expected.substr(expected.rfind(';') + 1, 3), "16@");

        WT_Stream reader;
        reader.set_filename(file.path.c_str());
        reader.set_file_mode(WT_Stream::Read);
        ASSERT_EQ(reader.open(), OK);
        EXPECT_EQ(read_trace(reader), expected) << binary;
    }
}

// An opcode that refuses part way leaves nothing of it in a file either:
// the bytes held back until it is whole are not gathered for the file.
// Binary polylines of 32-bit points, built byte by byte, and their points.
struct HandBuiltLines {
    std::string data = "(Y2D V06.01)";
    std::vector<std::vector<WT_Point>> lines;

    HandBuiltLines(int32_t count, int32_t length, int32_t step)
    {
        WT_Point current(0, 0);
        auto put32 = [this](int32_t value) {
            for (int shift = 0; shift < 32; shift += 8)
                data += char(uint32_t(value) >> shift & 0xFF);
        };
        for (int32_t line = 0; line < count; ++line) {
            data += 'p';
            if (length < 256) {
                data += char(length);
            } else {
                data += '\0';
                data += char((length - 256) & 0xFF);
                data += char((length - 256) >> 8);
            }
            lines.emplace_back();
            for (int32_t i = 0; i < length; ++i) {
                WT_Point point(i * step + line, -i * step - line);
                put32(point.x - current.x);
                put32(point.y - current.y);
                current = point;
                lines.back().push_back(point);
            }
        }
        data += "(EndOfKVX)";
    }
};

// Reads the lines of the stream, from its next object on; stops after
// at most limit objects.
void read_lines(Y2DMemoryStream& memory, std::vector<std::vector<WT_Point>>& lines, size_t limit = SIZE_MAX)
{
    WT_Result result = OK;
    for (size_t objects = 0; objects < limit && (result = memory.stream.fetch_next_object()) == OK; ++objects) {
        if (auto* line = dynamic_cast<WT_Polyline*>(memory.stream.object()))
            lines.emplace_back(line->points(), line->points() + line->count());
    }
    if (limit == SIZE_MAX) {
        EXPECT_EQ(result, WT_Result::End_Of_Stream);
    }
}

// Streams that follow one another in a thread, and streams made and
// dropped in turn while another reads, each read their own bytes, whatever
// blocks the streams before them used.
TEST(ByteSource, StreamsReadInTurnAndInsideOneAnotherReadTheirOwnBytes)
{
    const HandBuiltLines files[] = {{1, 65791, 3}, {3, 3000, 5}, {200, 10, 7}, {2, 40000, 11}};
    const std::vector<size_t> inner_orders[] = {{}, {1, 3}, {3, 1}, {2, 0, 1}};
    for (size_t first : {0, 1, 2, 3, 0, 2, 1, 3}) {
        for (const std::vector<size_t>& inners : inner_orders) {
            SCOPED_TRACE(std::to_string(first) + " " + std::to_string(inners.size()));
            Y2DMemoryStream outer(files[first].data);
            ASSERT_EQ(outer.openForRead(), OK);
            std::vector<std::vector<WT_Point>> lines;
            read_lines(outer, lines, 2);
            for (size_t inner : inners) {
                Y2DMemoryStream other(files[inner].data);
                ASSERT_EQ(other.openForRead(), OK);
                std::vector<std::vector<WT_Point>> other_lines;
                read_lines(other, other_lines);
                EXPECT_TRUE(other_lines == files[inner].lines) << inner;
            }
            read_lines(outer, lines);
            EXPECT_TRUE(lines == files[first].lines);
        }
    }
}

TEST(ByteSource, ARefusedOpcodeLeavesNothingInAFile)
{
    for (bool binary : {true, false}) {
        auto write = [binary](WT_Stream& stream) {
            stream.options().allow_binary_data = binary;
            stream.set_file_mode(WT_Stream::Write);
            ASSERT_EQ(stream.open(), OK);
            WT_Point segment[2] = {{1, 2}, {3, 4}};
            ASSERT_EQ(WT_Polyline(2, segment, false).serialize(stream), OK);
            const int32_t counts[1] = {4};
            const WT_Point square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
            WT_Viewport viewport(WT_Stream_String("v"), WT_Contour(1, counts, 4, square, true));
            WT_Transform_4x4 undefined;
            undefined.elements()[5] = NAN;
            viewport.set_units(WT_Units(WT_Stream_String("mm"), undefined));
            EXPECT_NE(viewport.serialize(stream), OK);
            ASSERT_EQ(WT_Polyline(2, segment, false).serialize(stream), OK);
            stream.close();
        };
        Y2DMemoryStream memory;
        write(memory.stream);
        EXPECT_EQ(memory.file.data.find("Viewport"), std::string::npos);
        TempFile file;
        WT_Stream to_file;
        to_file.set_filename(file.path.c_str());
        write(to_file);
        EXPECT_EQ(file.bytes(), memory.file.data) << binary;
    }
}

// Block records and the directory hold file positions, which the default
// actions answer with the bytes gathered for the file counted in.
TEST(ByteSource, BlockStreamsWrittenToFilesHoldTheirPositions)
{
    for (bool binary : {true, false}) {
        auto write = [binary](WT_Stream& stream) {
            stream.options().set_target_version(550, &stream);
            stream.options().allow_binary_data = binary;
            stream.options().allow_drawable_merging = false;
            stream.set_file_mode(WT_Stream::Block_Write);
            ASSERT_EQ(stream.open(), OK);
            for (int32_t block = 0; block < 6; ++block) {
                stream.desired_rendition().block_ref() = WT_Block_Ref(block % 2 ? 343 : 342);
                for (int32_t i = 0; i < 4000; ++i) {
                    WT_Point points[3] = {{block, i}, {i, block}, {i * 3, -i}};
                    ASSERT_EQ(WT_Polyline(3, points, true).serialize(stream), OK);
                }
            }
            ASSERT_EQ(stream.close(), OK);
        };
        Y2DMemoryStream memory;
        write(memory.stream);
        TempFile file;
        WT_Stream to_file;
        to_file.set_filename(file.path.c_str());
        write(to_file);
        ASSERT_EQ(file.bytes(), memory.file.data) << binary;

        WT_Stream blocks;
        blocks.options().set_target_version(550, &blocks);
        blocks.set_filename(file.path.c_str());
        blocks.set_file_mode(WT_Stream::Block_Read);
        ASSERT_EQ(blocks.open(), OK) << binary;
        EXPECT_EQ(blocks.directory().blocks().size(), 6u) << binary;
    }
}

} // namespace

// An operand a little larger than the input block, read when much of a
// block is already held, still reads whole from a source that holds it all.
TEST(ByteSource, OperandsALittleLargerThanABlockReadWhole)
{
    const int32_t block_points = int32_t(WT_Stream::Input_Block / 8);
    for (int32_t length : {block_points + 1, block_points * 5 / 4, block_points * 3 / 2 - 100}) {
        HandBuiltLines file(6, length, 3);
        Y2DMemoryStream memory(file.data);
        ASSERT_EQ(memory.openForRead(), OK);
        std::vector<std::vector<WT_Point>> lines;
        read_lines(memory, lines);
        EXPECT_TRUE(lines == file.lines) << length;
    }
}
