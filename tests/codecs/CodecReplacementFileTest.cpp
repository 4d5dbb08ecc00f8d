/*
 * Checks against real files in a scratch folder that a replacement file leaves its target alone
 * until commit, and that a reader moves forward through an input file from a place of its own. A
 * replacement goes through create, writes and commit; destroying it before the commit discards
 * what was written. The tests judge this from outside, by the target's bytes and mode and by the
 * number of entries in the folder, so that a leftover temporary file shows.
 */
#include "CodecTestSupport.h"

#include "pixlore/codecs/base/CodecFileReader.h"
#include "pixlore/codecs/base/CodecReplacementFile.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace Pixlore;
using PixloreTest::ScratchFolder;
using PixloreTest::pathSpecifier;
using CodecTest::exists;

namespace {

// The directory iterator leaves out the dot entries, so a folder holding just the target counts 1.
size_t entriesIn(const std::string& folder)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

// Keeps the permission bits and drops the file type, so the result compares directly with a value
// such as 0640. A path that can't be examined gives 0.
mode_t modeOf(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

TEST(CodecReplacementFile, TakesTheTargetsPlaceOnlyOnCommit)
{
    ScratchFolder folder;
    PixloreTest::writeFile(folder.file("image"), "old");
    // With a umask of 022 a plain creation would give 0644, so 0640 shows later whether the commit
    // carried the old file's mode over.
    ASSERT_EQ(chmod(folder.file("image").c_str(), 0640), 0);
    {
        CodecReplacementFile file;
        ASSERT_TRUE(file.create(pathSpecifier(folder.file("image"))));
        EXPECT_TRUE(file.write("new ", 4));
        // Together with the 4 bytes before, this is more than one buffer holds. The target must
        // stay unchanged even then.
        EXPECT_TRUE(file.write(std::string(CodecReplacementFile::kBufferSize, 'x').data(),
                               CodecReplacementFile::kBufferSize));
        EXPECT_EQ(PixloreTest::readFile(folder.file("image")), "old");
        // The target and the uncommitted file, which lives in the same folder.
        EXPECT_EQ(entriesIn(folder.path()), 2u);
    }
    // Never committed: the old file stays and the new one is gone.
    EXPECT_EQ(PixloreTest::readFile(folder.file("image")), "old");
    EXPECT_EQ(entriesIn(folder.path()), 1u);

    // Made durable or not, the commit puts the new file in the old one's place.
    for (bool durable : {true, false}) {
        CodecReplacementFile file;
        ASSERT_TRUE(file.create(pathSpecifier(folder.file("image"))));
        // Different bytes in each round, so the second can't pass on what the first left behind.
        const std::string bytes = durable ? "new" : "scratch";
        EXPECT_TRUE(file.write(bytes.data(), bytes.size()));
        EXPECT_TRUE(file.commit(durable));
        EXPECT_EQ(PixloreTest::readFile(folder.file("image")), bytes);
        EXPECT_EQ(modeOf(folder.file("image")), mode_t(0640));
        EXPECT_EQ(entriesIn(folder.path()), 1u);
        // A commit uses the file up; a second one reports failure instead of replacing the target
        // again.
        EXPECT_FALSE(file.commit(durable));
    }
}

TEST(CodecReplacementFile, LinksStayAndOtherThingsAreRefused)
{
    ScratchFolder folder;
    PixloreTest::writeFile(folder.file("real"), "old");
    ASSERT_EQ(symlink(folder.file("real").c_str(), folder.file("link").c_str()), 0);
    ASSERT_EQ(mkdir(folder.file("folder").c_str(), 0700), 0);
    CodecReplacementFile file;
    // The replacement has to go where the link points. Renaming over the link itself would turn it
    // into a plain file and leave the real one old.
    ASSERT_TRUE(file.create(pathSpecifier(folder.file("link"))));
    EXPECT_TRUE(file.write("new", 3));
    ASSERT_TRUE(file.commit());
    struct stat status;
    // lstat looks at the link itself, where stat would follow it and report the real file.
    ASSERT_EQ(lstat(folder.file("link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(PixloreTest::readFile(folder.file("real")), "new");

    // The object is used again after its commit. A folder, a missing parent folder and a specifier
    // that is no path are each refused at create.
    EXPECT_FALSE(file.create(pathSpecifier(folder.file("folder"))));
    EXPECT_FALSE(file.create(pathSpecifier(folder.file("missing/image"))));
    EXPECT_FALSE(file.create(FileSpecifier(PixloreTest::narrowText(folder.file("typed")), 1)));
    // After a failed create there is nothing open to write to.
    EXPECT_FALSE(file.write("x", 1));
    EXPECT_FALSE(exists(folder.file("missing")));

    // A new target gets the mode a plain creation would give it.
    ASSERT_TRUE(file.create(pathSpecifier(folder.file("fresh"))));
    // Nothing was written, and an empty file can be committed all the same.
    ASSERT_TRUE(file.commit());
    // The umask can be read only by setting it, so it is put back at once. With 022 the expected
    // mode is 0666 & ~022 = 0644.
    const mode_t mask = umask(022);
    umask(mask);
    EXPECT_EQ(modeOf(folder.file("fresh")), mode_t(0666 & ~mask));
}

TEST(CodecFileReader, ReadsForwardThroughItsBuffer)
{
    ScratchFolder folder;
    std::string bytes;
    // The length is no multiple of the buffer size, so the last fill is a short one. The at / 251
    // term breaks the 256-byte cycle of at * 7: place 0 holds 0, but place 256 holds 1793, which
    // is 1 as a byte.
    for (size_t at = 0; at < 3 * CodecFileReader::kBufferSize + 17; ++at)
        bytes += char(at * 7 + at / 251);
    PixloreTest::writeFile(folder.file("data"), bytes);
    CodecInputFile input;
    ASSERT_TRUE(input.open(pathSpecifier(folder.file("data"))));

    CodecFileReader reader(input, 5);
    std::string got(10, '\0');
    ASSERT_TRUE(reader.read(&got[0], 10));
    EXPECT_EQ(got, bytes.substr(5, 10));
    // Across the end of the buffer, and larger than it.
    got.assign(CodecFileReader::kBufferSize + 100, '\0');
    ASSERT_TRUE(reader.read(&got[0], got.size()));
    // The reader began at 5 and has read 10 bytes, so this read starts at 15.
    EXPECT_EQ(got, bytes.substr(15, got.size()));
    reader.skip(1000);
    EXPECT_EQ(reader.position(), int64_t(15 + got.size() + 1000));
    size_t count = 0;
    const uint8_t* next = reader.next(count);
    ASSERT_TRUE(next);
    // next has already moved the position past the run it hands out, so the run starts count bytes
    // before it. Its length is the reader's choice.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(next), count), bytes.substr(size_t(reader.position()) - count, count));
    // Skipping beyond the end is allowed; the end shows at the following next or read.
    reader.skip(bytes.size());
    EXPECT_EQ(reader.next(count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(reader.read(&got[0], 1));

    // Two readers of one file keep their own places.
    CodecFileReader first(input), second(input, 100);
    char one = 0, other = 0;
    ASSERT_TRUE(first.read(&one, 1));
    ASSERT_TRUE(second.read(&other, 1));
    EXPECT_EQ(one, bytes[0]);
    EXPECT_EQ(other, bytes[100]);
}
