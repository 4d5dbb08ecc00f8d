#include "MemoryFile.h"

#include "y2d/drawables/Drawable.h"
#include "y2d/stream/Stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "y2dtest.XXXXXX").string();
        if (!mkdtemp(&pattern[0]))
            throw std::runtime_error("mkdtemp");
        _path = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(_path); }
    std::filesystem::path operator/(const std::string& name) const { return _path / name; }

private:
    std::filesystem::path _path;
};

std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CountingItem : WT_Item {
    int* deleted;
    explicit CountingItem(int* counter) : deleted(counter) {}
    void delete_item() override
    {
        ++*deleted;
        delete this;
    }
};

// A drawable whose dump can be made to fail.
struct TestDrawable : WT_Geometry {
    WT_Result dump_result = WT_Result::Success;
    int* dumps;
    explicit TestDrawable(int* counter) : dumps(counter) {}
    int32_t object_id() const override { return 52; }
    WT_Result materialize(const WT_Opcode&, WT_Stream&) override { return WT_Result::Success; }
    WT_Result process(WT_Stream&) override { return WT_Result::Success; }
    WT_Result serialize(WT_Stream& stream) const override { return dump(stream); }
    WT_Result dump(WT_Stream& stream) const override
    {
        ++*dumps;
        return dump_result == WT_Result::Success ? stream.write_text("L") : dump_result;
    }
};

TEST(StreamLifecycle, ClosingAStreamNeverOpenedDoesNothing)
{
    Y2DMemoryStream memory;
    EXPECT_EQ(memory.stream.close(), WT_Result::Success);
    EXPECT_EQ(memory.file.closes, 0);
    EXPECT_EQ(memory.stream.file_mode(), WT_Stream::Inactive);
}

TEST(StreamLifecycle, OpenRefusesABadModeAndASecondOpen)
{
    WT_Stream stream;
    stream.set_filename("/nonexistent/never.y2d");
    EXPECT_EQ(stream.open(), WT_Result::Open_Failed); // mode 0
    stream.set_file_mode(WT_Stream::Read);
    EXPECT_EQ(stream.open(), WT_Result::Open_Failed); // no such file

    Y2DMemoryStream memory("(Y2D V06.01)");
    ASSERT_EQ(memory.openForRead(), WT_Result::Success);
    EXPECT_EQ(memory.stream.open(), WT_Result::Already_Open);

    // The default open action refuses a second open too.
    stream.set_stream_handle(stdin);
    EXPECT_EQ(WT_Stream::default_open_action(stream), WT_Result::Already_Open);
    stream.set_stream_handle(nullptr);
}

TEST(StreamLifecycle, BlockAppendIsRefusedFromVersion600AndTheModeStays)
{
    WT_Stream stream;
    stream.options().set_target_version(600, &stream);
    try {
        stream.set_file_mode(WT_Stream::Block_Append);
        FAIL() << "no throw";
    } catch (WT_Result result) {
        EXPECT_EQ(result, WT_Result::Not_Valid_Here);
    }
    EXPECT_EQ(stream.file_mode(), WT_Stream::Block_Append);

    stream.options().set_target_version(599, &stream);
    EXPECT_NO_THROW(stream.set_file_mode(WT_Stream::Block_Append));
}

TEST(StreamLifecycle, ABlockModeBelowVersion55RefusesCloseButTheFileIsClosedAtTheEnd)
{
    Y2DMemoryFile file;
    {
        WT_Stream stream;
        y2dAttach(stream, file);
        stream.options().set_target_version(54, &stream);
        stream.set_file_mode(WT_Stream::Block_Write);
        ASSERT_EQ(stream.open(), WT_Result::Success);
        EXPECT_EQ(file.data, "(KVX V00.54)");
        EXPECT_EQ(stream.close(), WT_Result::Close_Refused);
        EXPECT_EQ(stream.file_mode(), WT_Stream::Block_Write);
        EXPECT_EQ(file.closes, 0);
    }
    EXPECT_EQ(file.closes, 1);
    EXPECT_EQ(file.data, "(KVX V00.54)"); // no trailer was written
}

TEST(StreamLifecycle, TheDestructorClosesARealFileThatCloseRefused)
{
    TempDir dir;
    std::filesystem::path path = dir / "block.y2d";
    {
        WT_Stream stream;
        stream.set_filename(path.c_str());
        stream.options().set_target_version(54, &stream);
        stream.set_file_mode(WT_Stream::Block_Write);
        ASSERT_EQ(stream.open(), WT_Result::Success);
        ASSERT_EQ(stream.close(), WT_Result::Close_Refused);
    }
    // The buffered header reached the file, so the file was closed.
    EXPECT_EQ(fileBytes(path), "(KVX V00.54)");
}

TEST(StreamLifecycle, WritingThenReadingARealFileWithAWideName)
{
    TempDir dir;
    std::filesystem::path path = dir / "caf\xC3\xA9 \xE2\x82\xAC.y2d";
    {
        WT_Stream stream;
        stream.set_filename(path.c_str());
        EXPECT_EQ(stream.filename().format(), WT_Stream_String::Unicode);
        stream.set_file_mode(WT_Stream::Write);
        ASSERT_EQ(stream.open(), WT_Result::Success);
        ASSERT_EQ(stream.close(), WT_Result::Success);
    }
    EXPECT_EQ(fileBytes(path), "(Y2D V06.01)(EndOfKVX)\r\n");

    WT_Stream stream;
    stream.set_filename(path.c_str());
    stream.set_file_mode(WT_Stream::Read);
    ASSERT_EQ(stream.open(), WT_Result::Success);
    EXPECT_EQ(stream.fetch_next_object(), WT_Result::Success);
    EXPECT_EQ(stream.fetch_next_object(), WT_Result::End_Of_Stream);
    EXPECT_EQ(stream.close(), WT_Result::Success);
}

TEST(StreamLifecycle, AFileEndingBeforeItsTrailerReportsEndOfFile)
{
    TempDir dir;
    std::filesystem::path path = dir / "short.y2d";
    std::ofstream(path, std::ios::binary) << "(Y2D V06.01)";
    WT_Stream stream;
    stream.set_filename(path.c_str());
    stream.set_file_mode(WT_Stream::Read);
    ASSERT_EQ(stream.open(), WT_Result::Success);
    EXPECT_EQ(stream.fetch_next_object(), WT_Result::Success);
    EXPECT_EQ(stream.fetch_next_object(), WT_Result::End_Of_File);
}

TEST(StreamLifecycle, ANewFileStartsWithEmptyDefinitionListsAndCloseKeepsThem)
{
    Y2DMemoryStream memory;
    int deleted = 0;
    ASSERT_EQ(memory.openForWrite(), WT_Result::Success);
    memory.stream.layer_list().add_tail(*new CountingItem(&deleted));
    memory.stream.object_node_list().add_tail(*new CountingItem(&deleted));
    memory.stream.dash_pattern_list().add_tail(*new CountingItem(&deleted));
    ASSERT_EQ(memory.stream.close(), WT_Result::Success);
    // Still there after close, for the caller to look at.
    EXPECT_FALSE(memory.stream.layer_list().is_empty());
    EXPECT_EQ(deleted, 0);

    ASSERT_EQ(memory.openForWrite(), WT_Result::Success);
    EXPECT_TRUE(memory.stream.layer_list().is_empty());
    EXPECT_TRUE(memory.stream.object_node_list().is_empty());
    EXPECT_TRUE(memory.stream.dash_pattern_list().is_empty());
    EXPECT_EQ(deleted, 3);
}

TEST(StreamLifecycle, RelativePointsWrapAndFollowTheCurrentPoint)
{
    WT_Stream stream;
    EXPECT_EQ(stream.relative_to_current_point(WT_Point(10, -20)), WT_Point(10, -20));
    EXPECT_EQ(stream.relative_to_current_point(WT_Point(15, -25)), WT_Point(5, -5));
    EXPECT_EQ(stream.relative_to_current_point(WT_Point(INT32_MIN, 0)), WT_Point(INT32_MAX - 14, 25));

    WT_Stream reader;
    EXPECT_EQ(reader.absolute_from_current_point(WT_Point(10, -20)), WT_Point(10, -20));
    EXPECT_EQ(reader.absolute_from_current_point(WT_Point(5, -5)), WT_Point(15, -25));
    EXPECT_EQ(reader.current_point(), WT_Point(15, -25));
    reader.set_current_point(WT_Point(INT32_MAX, 0));
    EXPECT_EQ(reader.absolute_from_current_point(WT_Point(1, 0)), WT_Point(INT32_MIN, 0));
}

TEST(StreamLifecycle, CloseWritesThePendingDrawableBeforeTheTrailer)
{
    Y2DMemoryStream memory;
    int dumps = 0;
    ASSERT_EQ(memory.openForWrite(), WT_Result::Success);
    memory.stream.set_pending_drawable(std::make_unique<TestDrawable>(&dumps));
    ASSERT_EQ(memory.stream.close(), WT_Result::Success);
    EXPECT_EQ(memory.file.data, "(Y2D V06.01)L(EndOfKVX)\r\n");
    EXPECT_EQ(dumps, 1);
}

TEST(StreamLifecycle, AFailedFlushAtCloseIsReportedAndTheFileStillCloses)
{
    Y2DMemoryStream memory;
    int dumps = 0;
    ASSERT_EQ(memory.openForWrite(), WT_Result::Success);
    auto drawable = std::make_unique<TestDrawable>(&dumps);
    drawable->dump_result = WT_Result::Write_Failed;
    memory.stream.set_pending_drawable(std::move(drawable));
    EXPECT_EQ(memory.stream.close(), WT_Result::Write_Failed);
    EXPECT_EQ(memory.file.closes, 1);
    EXPECT_EQ(memory.stream.file_mode(), WT_Stream::Inactive);
    // Opening again drops the drawable that could not be written.
    ASSERT_EQ(memory.openForWrite(), WT_Result::Success);
    EXPECT_EQ(memory.stream.pending_drawable(), nullptr);
    EXPECT_EQ(memory.stream.close(), WT_Result::Success);
    EXPECT_EQ(memory.file.data, "(Y2D V06.01)(EndOfKVX)\r\n");
}

TEST(StreamLifecycle, ADumpThatFailedBeforeCloseIsReportedByClose)
{
    Y2DMemoryStream memory;
    int dumps = 0;
    ASSERT_EQ(memory.openForWrite(), WT_Result::Success);
    auto drawable = std::make_unique<TestDrawable>(&dumps);
    drawable->dump_result = WT_Result::Write_Failed;
    memory.stream.set_pending_drawable(std::move(drawable));
    EXPECT_EQ(memory.stream.flush_pending_drawable(), WT_Result::Write_Failed);
    // The drawable stays pending and is not tried again; the file is not
    // reported complete.
    EXPECT_EQ(memory.stream.close(), WT_Result::Write_Failed);
    EXPECT_EQ(dumps, 1);
}

TEST(StreamLifecycle, CloseGivesAFreshCurrentRenditionAndTheTargetVersionMapsFollow)
{
    Y2DMemoryStream memory("(KVX V00.30)");
    // A new stream's current rendition has the map of version 6.01.
    EXPECT_EQ(memory.stream.rendition().color_map().map(1), WT_Color_Value(128, 0, 0));
    memory.stream.options().set_target_version(37, &memory.stream);
    EXPECT_EQ(memory.stream.rendition().color_map().map(1), WT_Color_Value(255, 0, 0));

    ASSERT_EQ(memory.openForRead(), WT_Result::Success);
    ASSERT_EQ(memory.stream.fetch_next_object(), WT_Result::Success);
    EXPECT_EQ(memory.stream.decimal_revision(), 30);
    ASSERT_EQ(memory.stream.close(), WT_Result::Success);
    EXPECT_EQ(memory.stream.decimal_revision(), 0);
    EXPECT_EQ(memory.stream.rendition().color_map().map(1), WT_Color_Value(128, 0, 0));
    EXPECT_EQ(memory.stream.logical_position(), 0);
}

TEST(StreamLifecycle, AStreamReopenedAfterCloseReadsFromAFreshRendition)
{
    Y2DMemoryStream memory("(KVX V00.55)(LineWeight 7)(ColorMap 1 1,2,3,4)");
    auto readAll = [&memory] {
        ASSERT_EQ(memory.openForRead(), WT_Result::Success);
        // What the last file changed is gone before the first opcode.
        const WT_Attribute_State& fresh = memory.stream.rendition();
        EXPECT_EQ(fresh.line_weight().weight(), 0);
        EXPECT_EQ(fresh.color_map().size(), 256);
        EXPECT_EQ(fresh.color_map().incarnation(), WT_Color_Map::Default_Incarnation);
        EXPECT_EQ(memory.stream.decimal_revision(), 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(memory.stream.fetch_next_object(), WT_Result::Success);
        const WT_Attribute_State& read = memory.stream.rendition();
        EXPECT_EQ(read.line_weight().weight(), 7);
        ASSERT_EQ(read.color_map().size(), 1);
        EXPECT_EQ(read.color_map().map(0), WT_Color_Value(1, 2, 3, 4));
        EXPECT_EQ(memory.stream.decimal_revision(), 55);
        ASSERT_EQ(memory.stream.close(), WT_Result::Success);
    };
    readAll();
    readAll();
    EXPECT_EQ(memory.file.opens, 2);
}

TEST(StreamLifecycle, AWritersFirstDesiredRenditionIsAtItsDefaultsAndStaysToTheStreamsEnd)
{
    // What a writer sets and writes, on a stream whose file it may have read.
    auto write = [](Y2DMemoryStream& memory) {
        EXPECT_EQ(memory.openForWrite(), WT_Result::Success);
        WT_Attribute_State& desired = memory.stream.desired_rendition();
        EXPECT_EQ(desired.changed_mask(), 0u);
        EXPECT_EQ(desired.line_weight().weight(), 0);
        EXPECT_EQ(desired.color_map().size(), 256);
        EXPECT_EQ(desired.color_map().incarnation(), WT_Color_Map::Default_Incarnation);
        desired.line_weight() = WT_Line_Weight(9);
        desired.color() = WT_Color(5, 6, 7, 8);
        EXPECT_EQ(desired.sync(memory.stream, WT_Attribute_State::All_Bits), WT_Result::Success);
        EXPECT_EQ(memory.stream.close(), WT_Result::Success);
        return memory.file.data;
    };
    Y2DMemoryStream fresh;
    std::string expected = write(fresh);

    Y2DMemoryStream reader("(KVX V00.55)(LineWeight 7)(Color 1,2,3,4)(ColorMap 1 1,2,3,4)");
    ASSERT_EQ(reader.openForRead(), WT_Result::Success);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(reader.stream.fetch_next_object(), WT_Result::Success);
    ASSERT_EQ(reader.stream.close(), WT_Result::Success);
    EXPECT_EQ(write(reader), expected);

    // Reopened, the stream keeps what its writer desired.
    ASSERT_EQ(reader.openForWrite(), WT_Result::Success);
    EXPECT_EQ(reader.stream.desired_rendition().line_weight().weight(), 9);
    EXPECT_EQ(reader.stream.desired_rendition().color(), WT_Color(5, 6, 7, 8));
    EXPECT_EQ(reader.stream.close(), WT_Result::Success);
}

TEST(StreamLifecycle, CloseEndsACompressedSectionBeforeTheTrailer)
{
    Y2DMemoryStream memory;
    ASSERT_EQ(memory.openForWrite(), WT_Result::Success);
    memory.stream.options().compression_enabled = true;
    EXPECT_EQ(memory.stream.write_text("x"), WT_Result::Success);
    EXPECT_EQ(memory.stream.close(), WT_Result::Success);
    const std::string& data = memory.file.data;
    EXPECT_EQ(data.substr(0, 19), std::string("(Y2D V06.01){\0\0\0\0\x11\0", 19));
    EXPECT_EQ(data.substr(data.size() - 13), "}(EndOfKVX)\r\n");
    EXPECT_TRUE(memory.stream.options().compression_enabled);
}

} // namespace
