// Polylines written through the default file actions, whose output buffer
// takes segments and point lists straight, against the same polylines
// written through a caller's write action, which gets every byte by write.
#include "MemoryFile.h"

#include "y2d/drawables/Polyline.h"
#include "y2d/stream/Stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Writes = std::function<void(WT_Stream&)>;

WT_Result writeLine(WT_Stream& stream, std::vector<WT_Point> points)
{
    return WT_Polyline(int32_t(points.size()), points.data(), false).serialize(stream);
}

// A caller's stream that keeps its own desired rendition.
class Own_Rendition_Stream : public WT_Stream {
public:
    WT_Attribute_State& desired_rendition() override { return _own; }

private:
    WT_Attribute_State _own;
};

template <typename Stream = WT_Stream>
std::string writtenToFile(const Writes& setup, const Writes& writes)
{
    std::string path = (std::filesystem::temp_directory_path() / "y2dlines.XXXXXX").string();
    int fd = mkstemp(&path[0]);
    if (fd < 0)
        throw std::runtime_error("mkstemp");
    close(fd);
    {
        Stream stream;
        stream.set_filename(path.c_str());
        stream.set_file_mode(WT_Stream::Write);
        setup(stream);
        EXPECT_EQ(stream.open(), WT_Result::Success);
        writes(stream);
        EXPECT_EQ(stream.close(), WT_Result::Success);
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

std::string writtenToMemory(const Writes& setup, const Writes& writes)
{
    Y2DMemoryStream memory;
    memory.stream.set_file_mode(WT_Stream::Write);
    setup(memory.stream);
    EXPECT_EQ(memory.stream.open(), WT_Result::Success);
    writes(memory.stream);
    EXPECT_EQ(memory.stream.close(), WT_Result::Success);
    return memory.file.data;
}

struct Case {
    const char* name;
    Writes setup;
    Writes writes;
};

void separateSegments(WT_Stream& stream)
{
    for (int32_t i = 0; i < 2000; ++i)
        EXPECT_EQ(writeLine(stream, {{i * 5000, -i}, {i * 5000, i % 9 ? 1 : 70000}}), WT_Result::Success);
}

void longChain(WT_Stream& stream)
{
    // Longer than a binary count: one ASCII list of groups.
    for (int32_t i = 0; i < 70000; ++i)
        EXPECT_EQ(writeLine(stream, {{i * 97 - 3000000, -i}, {(i + 1) * 97 - 3000000, -i - 1}}), WT_Result::Success);
}

TEST(PolylineWrite, FileBufferWritesWhatAWriteActionGets)
{
    Writes plain = [](WT_Stream&) {};
    const Case cases[] = {
        {"separate segments", plain, separateSegments},
        {"long chain", plain, longChain},
        {"renditions changed between segments", plain,
         [](WT_Stream& stream) {
             for (int32_t i = 0; i < 300; ++i) {
                 if (i % 7 == 0)
                     stream.desired_rendition().color() = WT_Color(uint8_t(i), 0, 0);
                 if (i % 11 == 0)
                     stream.rendition().fill() = WT_Fill(true);
                 if (i % 13 == 0)
                     stream.desired_rendition().line_weight() = WT_Line_Weight(i);
                 EXPECT_EQ(writeLine(stream, {{i, 0}, {i, 1}}), WT_Result::Success);
             }
         }},
        {"joins at either end", plain,
         [](WT_Stream& stream) {
             for (int32_t b = 0; b < 40000; b += 1000) {
                 writeLine(stream, {{b, 0}, {b + 10, 0}});
                 writeLine(stream, {{b, 0}, {b - 10, 5}});
                 writeLine(stream, {{b + 20, 3}, {b + 10, 0}});
                 writeLine(stream, {{b - 20, 7}, {b - 10, 5}});
                 writeLine(stream, {{b + 20, 3}, {b + 30, 3}, {b + 40, 4}});
             }
         }},
        {"transformed", [](WT_Stream& stream) {
             stream.options().apply_transform = true;
             stream.options().transform.translate = WT_Point(7, -3);
             stream.options().transform.rotation = 90;
         },
         [](WT_Stream& stream) {
             separateSegments(stream);
             longChain(stream);
         }},
        {"ASCII", [](WT_Stream& stream) { stream.options().allow_binary_data = false; },
         [](WT_Stream& stream) {
             separateSegments(stream);
             longChain(stream);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = writtenToFile(c.setup, c.writes);
        EXPECT_GT(file.size(), 100u);
        EXPECT_TRUE(file == writtenToMemory(c.setup, c.writes));
    }
}

void coloursBetweenSegments(WT_Stream& stream)
{
    for (int32_t i = 0; i < 40; ++i) {
        if (i % 3 == 0)
            stream.desired_rendition().color() = WT_Color(uint8_t(10 + i), 0, 0);
        EXPECT_EQ(writeLine(stream, {{i, 0}, {i, 1}}), WT_Result::Success);
    }
}

// Each segment brings up to date the rendition the stream answers, also a
// caller's stream whose own is not the one the stream class holds, and a
// stream written again after a close, which starts from a fresh one.
TEST(PolylineWrite, ColoursSetBetweenSegmentsAreWrittenBeforeThem)
{
    std::string expected = writtenToFile([](WT_Stream&) {}, coloursBetweenSegments);
    EXPECT_NE(expected.find(std::string("\x03\x0D\x00\x00\xFF", 5)), std::string::npos);
    std::string own = writtenToFile<Own_Rendition_Stream>(
        // The class's own desired rendition made too, settled throughout.
        [](WT_Stream& stream) { stream.WT_Stream::desired_rendition(); }, coloursBetweenSegments);
    EXPECT_TRUE(own == expected);
    std::string again = writtenToFile(
        [](WT_Stream& stream) {
            ASSERT_EQ(stream.open(), WT_Result::Success);
            coloursBetweenSegments(stream);
            ASSERT_EQ(stream.close(), WT_Result::Success);
            // Closed, with no current rendition: refused, or written
            // nowhere, but never taken as settled.
            WT_Point segment[2] = {{5, 5}, {6, 6}};
            WT_Polyline(2, segment, false).serialize(stream);
            stream.set_file_mode(WT_Stream::Write);
        },
        coloursBetweenSegments);
    EXPECT_TRUE(again == expected);
}

// What decides whether a segment goes straight into the output buffer,
// changed between segments: the bytes must come in the order, and through
// the coder, that writing each by write gives.
TEST(PolylineWrite, StreamStateChangedBetweenSegmentsIsFollowed)
{
    Writes plain = [](WT_Stream&) {};
    auto toggledCompression = [](int32_t every) {
        return [every](WT_Stream& stream) {
            for (int32_t i = 0; i < 1200; ++i) {
                if (i % every == 0)
                    stream.options().compression_enabled = !stream.options().compression_enabled;
                EXPECT_EQ(writeLine(stream, {{i * 3, -i}, {i * 3, 1}}), WT_Result::Success);
            }
        };
    };
    const Case cases[] = {
        {"compression switched on and off", plain, toggledCompression(100)},
        {"compression switched at every segment", plain, toggledCompression(1)},
        {"segments written whole", plain,
         [](WT_Stream& stream) {
             for (int32_t i = 0; i < 600; ++i) {
                 if (i % 3 == 0) {
                     // Held back: a colour and the pending segment
                     // written inside, then the first one after it; all
                     // of it dropped where the whole fails.
                     WT_Result end = i % 2 ? WT_Result::Success : WT_Result::Internal_Error;
                     EXPECT_EQ(stream.write_whole([&] {
                         stream.desired_rendition().color() = WT_Color(uint8_t(i), 0, 0);
                         EXPECT_EQ(writeLine(stream, {{i, 5}, {i, 9}}), WT_Result::Success);
                         EXPECT_EQ(writeLine(stream, {{i, -5}, {i, -9}}), WT_Result::Success);
                         return end;
                     }),
                               end);
                 }
                 EXPECT_EQ(writeLine(stream, {{i, 0}, {i, 1}}), WT_Result::Success);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = writtenToFile(c.setup, c.writes);
        EXPECT_GT(file.size(), 100u);
        EXPECT_TRUE(file == writtenToMemory(c.setup, c.writes));
    }
}

std::string* collected = nullptr;

WT_Result collect(WT_Stream&, size_t count, const void* bytes)
{
    collected->append(static_cast<const char*>(bytes), count);
    return WT_Result::Success;
}

// The write action and the handle, changed between two segments: the
// pending segment goes to the action then in place, and without a handle
// it cannot be written at all.
TEST(PolylineWrite, WriteActionAndHandleChangedBetweenSegments)
{
    std::string bytes;
    collected = &bytes;
    writtenToFile([](WT_Stream&) {},
                  [&bytes](WT_Stream& stream) {
                      auto given = stream.stream_write_action;
                      writeLine(stream, {{1, 2}, {3, -4}});
                      stream.stream_write_action = &collect;
                      EXPECT_EQ(writeLine(stream, {{-1, 0}, {-1, 1}}), WT_Result::Success);
                      EXPECT_EQ(bytes, std::string("\x0C\x01\x00\x02\x00\x02\x00\xFA\xFF", 9));
                      stream.stream_write_action = given;
                  });
    collected = nullptr;

    std::string path = (std::filesystem::temp_directory_path() / "y2dlines.XXXXXX").string();
    int fd = mkstemp(&path[0]);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        WT_Stream stream;
        stream.set_filename(path.c_str());
        stream.set_file_mode(WT_Stream::Write);
        ASSERT_EQ(stream.open(), WT_Result::Success);
        EXPECT_EQ(writeLine(stream, {{1, 2}, {3, -4}}), WT_Result::Success);
        EXPECT_EQ(writeLine(stream, {{5, 2}, {7, -4}}), WT_Result::Success);
        void* handle = stream.stream_handle();
        stream.set_stream_handle(nullptr);
        EXPECT_EQ(writeLine(stream, {{-1, 0}, {-1, 1}}), WT_Result::Write_Failed);
        stream.set_stream_handle(handle);
        stream.close();
    }
    std::filesystem::remove(path);
}

TEST(PolylineWrite, SeparateSegmentsInTheShortForm)
{
    std::string file = writtenToFile([](WT_Stream&) {},
                                     [](WT_Stream& stream) {
                                         writeLine(stream, {{1, 2}, {3, -4}});
                                         writeLine(stream, {{-1, 0}, {-1, 1}});
                                     });
    // Each point relative to the one before, the current point starting
    // at the origin.
    const std::string segments("\x0C\x01\x00\x02\x00\x02\x00\xFA\xFF"
                               "\x0C\xFC\xFF\x04\x00\x00\x00\x01\x00",
                               18);
    EXPECT_NE(file.find(segments), std::string::npos);
}

} // namespace
