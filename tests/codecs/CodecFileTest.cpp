/*
 * Checks the codecs' file layer on real files: asking whether a path can be created, writing files
 * that vanish unless kept, reading by position or mapping, and working out seek targets. Each test
 * that touches the disk makes its own scratch folder, so none depends on another. Refusals matter
 * as much as successes, since they must leave both the files and the object's state as they were.
 */
#include "CodecTestSupport.h"

#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/base/CodecFile.h"

#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pixlore;
using PixloreTest::ScratchFolder;
using PixloreTest::pathSpecifier;
using CodecTest::exists;

TEST(CodecFile, CanCreateFileNeverChangesWhatIsThere)
{
    ScratchFolder folder;
    PixloreTest::writeFile(folder.file("existing.png"), std::string("\x89PNG\r\n\x1a\n kept", 13));
    // A file made through this link would appear as nowhere, so the later check that nowhere is
    // still missing shows the link was not followed.
    ASSERT_EQ(symlink(folder.file("nowhere").c_str(), folder.file("dangling").c_str()), 0);
    ASSERT_EQ(symlink(folder.file("existing.png").c_str(), folder.file("link.png").c_str()), 0);
    ASSERT_EQ(mkdir(folder.file("folder").c_str(), 0700), 0);
    struct Case {
        std::string name;
        bool creatable;
    } cases[] = {
        {"new.png", true}, {"existing.png", false}, {"dangling", false},
        {"link.png", false}, {"folder", false}, {"missing/new.png", false},
    };
    for (const Case& c : cases) {
        bool was = exists(folder.file(c.name));
        EXPECT_EQ(canCreateFileAt(pathSpecifier(folder.file(c.name))), c.creatable) << c.name;
        EXPECT_EQ(exists(folder.file(c.name)), was) << c.name;
    }
    EXPECT_EQ(PixloreTest::readFile(folder.file("existing.png")), std::string("\x89PNG\r\n\x1a\n kept", 13));
    EXPECT_FALSE(exists(folder.file("nowhere")));
    EXPECT_FALSE(canCreateFileAt(FileSpecifier(PixloreTest::narrowText(folder.file("typed.png")), 1)));

    std::u16string wide(folder.path().begin(), folder.path().end());
    wide += u"/\u00dcbersicht \u2713.png";
    EXPECT_TRUE(canCreateFileAt(FileSpecifier(wide.c_str())));
    // The literal is split because a hex escape takes in every hex digit that follows, and the b
    // of bersicht is one.
    EXPECT_FALSE(exists(folder.file("\xc3\x9c" "bersicht \xe2\x9c\x93.png")));
}

TEST(CodecFile, OutputFilesStayOnlyWhenKept)
{
    ScratchFolder folder;
    {
        CodecOutputFile dropped;
        ASSERT_TRUE(dropped.create(pathSpecifier(folder.file("dropped"))));
        EXPECT_TRUE(dropped.write("abc", 3));
        EXPECT_TRUE(exists(folder.file("dropped")));
    }
    EXPECT_FALSE(exists(folder.file("dropped")));

    CodecOutputFile kept;
    ASSERT_TRUE(kept.create(pathSpecifier(folder.file("kept"))));
    EXPECT_TRUE(kept.write("abcdef", 6));
    // From the end of 6 bytes, -4 leads to 2, so XY replaces cd and leaves the position at 4.
    // writeAt then puts Q at 0 without moving it, which makes QbXYef.
    EXPECT_TRUE(kept.seek(-4, FileOrigin::kEnd));
    EXPECT_TRUE(kept.write("XY", 2));
    EXPECT_EQ(kept.position(), 4);
    EXPECT_TRUE(kept.writeAt(0, "Q", 1));
    EXPECT_EQ(kept.position(), 4);
    EXPECT_FALSE(kept.seek(-1, FileOrigin::kStart));
    kept.keep();
    EXPECT_FALSE(kept.create(pathSpecifier(folder.file("kept")))); // never over what exists
    EXPECT_TRUE(kept.isOpen());
    EXPECT_TRUE(kept.close());
    EXPECT_EQ(PixloreTest::readFile(folder.file("kept")), "QbXYef");
    EXPECT_FALSE(kept.write("z", 1));
}

TEST(CodecFile, AnUnkeptFileRemovesNothingPutInItsPlace)
{
    ScratchFolder folder;
    CodecOutputFile output;
    ASSERT_TRUE(output.create(pathSpecifier(folder.file("image"))));
    PixloreTest::writeFile(folder.file("theirs"), "theirs");
    // The rename puts another file under the name while output still holds the first one open.
    // Closing without keep must therefore not delete by name alone.
    ASSERT_EQ(std::rename(folder.file("theirs").c_str(), folder.file("image").c_str()), 0);
    output.close();
    EXPECT_EQ(PixloreTest::readFile(folder.file("image")), "theirs");
}

TEST(CodecFile, InputFilesReadRegularFilesByAnyName)
{
    ScratchFolder folder;
    std::string name = folder.file("\xc3\xa9t\xc3\xa9 \xe2\x9c\x93.raw");
    PixloreTest::writeFile(name, "0123456789");
    std::u16string wide(folder.path().begin(), folder.path().end());
    wide += u"/\u00e9t\u00e9 \u2713.raw";
    CodecInputFile input;
    ASSERT_TRUE(input.open(FileSpecifier(wide.c_str())));
    EXPECT_EQ(input.size(), 10);
    char bytes[16] = {};
    EXPECT_EQ(input.read(bytes, 4), 4);
    EXPECT_EQ(std::string(bytes, 4), "0123");
    // 10 - 3 = 7 leaves three bytes, so a read of 16 gives 3 and the next gives 0 for the end; -1
    // is kept for errors. From 10, -8 leads to 2, and -3 from there would be -1, so it is refused
    // and the position stays at 2.
    EXPECT_TRUE(input.seek(-3, FileOrigin::kEnd));
    EXPECT_EQ(input.read(bytes, 16), 3);
    EXPECT_EQ(std::string(bytes, 3), "789");
    EXPECT_EQ(input.read(bytes, 16), 0);
    EXPECT_TRUE(input.seek(-8, FileOrigin::kCurrent));
    EXPECT_EQ(input.position(), 2);
    EXPECT_FALSE(input.seek(-3, FileOrigin::kCurrent));
    EXPECT_EQ(input.readAt(5, bytes, 2), 2);
    EXPECT_EQ(std::string(bytes, 2), "56");
    EXPECT_EQ(input.position(), 2);
    EXPECT_EQ(input.readAt(-1, bytes, 2), -1);
    size_t size = 0;
    const uint8_t* mapped = input.map(size);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped), size), "0123456789");
    input.close();
    EXPECT_EQ(input.read(bytes, 1), -1);

    PixloreTest::writeFile(folder.file("empty"), "");
    ASSERT_TRUE(input.open(pathSpecifier(folder.file("empty"))));
    // size still holds 10 from the mapping above, so the 0 shows that map sets it even when it
    // returns null.
    EXPECT_EQ(input.map(size), nullptr);
    EXPECT_EQ(size, 0u);

    // Neither a folder nor a pipe is a file, and a pipe with no writer must not block.
    ASSERT_EQ(mkfifo(folder.file("pipe").c_str(), 0600), 0);
    auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(input.open(pathSpecifier(folder.file("pipe"))));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_FALSE(input.open(pathSpecifier(folder.path())));
    EXPECT_FALSE(input.open(pathSpecifier(folder.file("missing"))));
}

TEST(CodecFile, SeekableStreamsCountTheEndBeforeTheCurrentPosition)
{
    // Origin 1 is the end and 2 the current position, the reverse of the usual SEEK_CUR and
    // SEEK_END, so the two must not be mixed. With position 10 and size 100, -4 gives 96 from the
    // end and 6 from the current position; -11 would give -1, and 2147483647 past the end no
    // longer fits a signed 32 bit number.
    struct Case {
        int32_t offset, origin;
        bool reached;
        int64_t target;
    } cases[] = {
        {4, SeekableDataStreamInterface::kFromStart, true, 4},
        {-4, SeekableDataStreamInterface::kFromEnd, true, 96},
        {-4, SeekableDataStreamInterface::kFromCurrent, true, 6},
        {0, 1, true, 100},
        {0, 2, true, 10},
        {-11, SeekableDataStreamInterface::kFromCurrent, false, -1},
        {0, 3, false, -1},
        {2147483647, SeekableDataStreamInterface::kFromEnd, false, -1},
    };
    for (const Case& c : cases) {
        int64_t target = -1;
        EXPECT_EQ(SeekableDataStreamInterface::seekTarget(10, 100, c.offset, c.origin, target), c.reached)
            << c.offset << " from " << c.origin;
        EXPECT_EQ(target, c.target);
    }
}
