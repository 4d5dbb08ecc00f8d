/*
 * Tests the copying of an input stream into a temporary file: content, number of reads, name,
 * permissions, and clean-up after success and failure. The fixture points TMPDIR at a folder of
 * its own, so counting that folder's entries shows whether a copy left anything behind. A
 * generated byte pattern serves as input, and a counting stream shows when the copy stops reading
 * or raises an error at the end of its data.
 */
#include "tests/platform/PlatformTestSupport.h"

#include "QuillsetEditor/StreamCopy.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/streams/StreamFileDescriptor.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

std::vector<uint8_t> pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // The first term alone repeats every 256 bytes, so swapped or doubled blocks would go
    // unnoticed. The second adds one every 251 bytes: byte 0 is 0, while byte 256 is 1.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 131 + i / 251);
    return bytes;
}

std::vector<uint8_t> contentsOf(KVXCore::KVXTempFile& file)
{
    std::unique_ptr<KVXCore::KVXFileInputStream> in(file.getInputStream());
    std::vector<uint8_t> bytes;
    // 7000 does not divide 16384, so these reads do not line up with the blocks of the copy.
    uint8_t block[7000];
    size_t n;
    while ((n = in->read(block, sizeof block)) > 0)
        bytes.insert(bytes.end(), block, block + n);
    return bytes;
}

// Counts the reads; gives its bytes, then raises on the read after them.
class CountingInput : public KVXCore::KVXBufferInputStream {
public:
    CountingInput(const std::vector<uint8_t>& bytes, bool failAtEnd)
        : KVXCore::KVXBufferInputStream(bytes.data(), bytes.size()), _failAtEnd(failAtEnd)
    {
    }
    size_t read(void* buffer, size_t count) override
    {
        ++reads;
        size_t n = KVXCore::KVXBufferInputStream::read(buffer, count);
        // Raises only when the base has nothing left. A copy that ends on a short block does not
        // get this far, so a failing test needs input that fills its last block.
        if (n == 0 && _failAtEnd)
            KVX_THROW(KVXCore::KVXIOException, u"Read failed", "CountingInput::read");
        return n;
    }
    int reads = 0;

private:
    bool _failAtEnd;
};

class StreamCopyTest : public ::testing::Test {
protected:
    StreamCopyTest() : _tmp("TMPDIR", _dir.path().c_str()) {}

    size_t filesLeft() const
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(_dir.path()),
                                                 std::filesystem::directory_iterator()));
    }
    const std::filesystem::path& folder() const { return _dir.path(); }

private:
    // Declared before _tmp, so the folder exists when its path goes into TMPDIR; destruction runs
    // the other way round.
    TempDir _dir;
    ScopedEnv _tmp;
};

} // namespace

TEST_F(StreamCopyTest, InputsAreCopiedWholeWhateverTheirSize)
{
    struct Case {
        size_t size;
        // The copy reads blocks of 16384 bytes and stops after one that is not full. So 16383
        // bytes take one read, 16384 take a second that returns nothing, and 50000 take three full
        // blocks and one of 848.
        int reads;
    } cases[] = {{1, 1}, {16383, 1}, {16384, 2}, {20000, 2}, {32768, 3}, {50000, 4}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = pattern(c.size);
        CountingInput input(bytes, false);
        std::unique_ptr<KVXCore::KVXTempFile> file(copyStreamToTempFile(&input, "QFV", true));
        ASSERT_TRUE(file) << c.size;
        EXPECT_EQ(input.reads, c.reads) << c.size;
        EXPECT_EQ(contentsOf(*file), bytes) << c.size;
    }
    // Each file went when its holder was destroyed at the end of its round, as deletion was asked
    // for.
    EXPECT_EQ(filesLeft(), 0u);
}

TEST_F(StreamCopyTest, TheFileIsPrivateInTheTemporaryFolderAndNamedByThePrefix)
{
    std::vector<uint8_t> bytes = pattern(100);
    KVXCore::KVXBufferInputStream input(bytes.data(), bytes.size());
    std::unique_ptr<KVXCore::KVXTempFile> file(copyStreamToTempFile(&input, "QFV", false));
    ASSERT_TRUE(file);
    std::filesystem::path path = KVXCore::KVXFileNameToUTF8(file->file().name());
    EXPECT_EQ(path.parent_path(), folder());
    // rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(path.filename().string().rfind("QFV", 0), 0u);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Kept when deletion was not asked for.
    file.reset();
    EXPECT_TRUE(std::filesystem::exists(path));
    // The file outlives its holder here, so the test has to remove it.
    std::filesystem::remove(path);
}

TEST_F(StreamCopyTest, NothingToCopyGivesNoFile)
{
    // Gives the stream a valid pointer, so that only the count of 0 makes it empty.
    const uint8_t none = 0;
    KVXCore::KVXBufferInputStream empty(&none, 0);
    EXPECT_EQ(copyStreamToTempFile(&empty, "QFV", true), nullptr);
    EXPECT_EQ(copyStreamToTempFile(nullptr, "QFV", true), nullptr);
    EXPECT_EQ(filesLeft(), 0u);
}

TEST_F(StreamCopyTest, AFailingReadOrWriteRemovesTheFile)
{
    // Exactly one full block, so the copy has to read again and meets the error with a block
    // already taken.
    std::vector<uint8_t> bytes = pattern(16384);
    CountingInput input(bytes, true);
    EXPECT_THROW(copyStreamToTempFile(&input, "QFV", true), KVXCore::KVXIOException);
    EXPECT_EQ(filesLeft(), 0u);

    // Writes beyond 8 KiB fail for this process while the limit holds.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Only the soft limit is lowered, which lets the process raise it again afterwards.
    small.rlim_cur = 8192;
    // By default SIGXFSZ ends the process. While it is ignored, the write past the limit fails
    // with an error instead.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<uint8_t> more = pattern(20000);
    KVXCore::KVXBufferInputStream large(more.data(), more.size());
    KVXCore::KVXTempFile* file = nullptr;
    // Either an exception or a null result is accepted, and both ways lead to the lines that
    // restore the limit. It is lifted before the old handler returns, so no write can raise the
    // signal in between.
    try {
        file = copyStreamToTempFile(&large, "QFV", true);
    } catch (const KVXCore::KVXIOException&) {
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(file, nullptr);
    delete file;
    EXPECT_EQ(filesLeft(), 0u);
}

TEST_F(StreamCopyTest, APrefixThatLeavesTheFolderIsRefused)
{
    std::vector<uint8_t> bytes = pattern(10);
    KVXCore::KVXBufferInputStream input(bytes.data(), bytes.size());
    EXPECT_THROW(copyStreamToTempFile(&input, "../QFV", true), KVXCore::KVXInvalidArgumentException);
    EXPECT_EQ(filesLeft(), 0u);
}
