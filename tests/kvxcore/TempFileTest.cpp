/*
 * Runs KVXTempFile against real folders on disk by pointing TMPDIR at a private test folder, so
 * that paths, modes and contents can be checked with plain system calls. The folder has to exist
 * before TMPDIR is pointed at it, and both are undone by destructors. The fixture tests follow a
 * file from writing through reading back to deletion, while the last two tests set TMPDIR
 * themselves to check how the folder is chosen.
 */
#include "TestSupport.h"

#include "kvxcore/streams/StreamFileDescriptor.h"
#include "kvxcore/streams/TempFile.h"

#include <memory>
#include <sys/stat.h>

using namespace KVXCore;

namespace {

// Points TMPDIR somewhere for the life of the object.
class TempFolderOverride {
public:
    // A null value unsets the variable, while an empty string sets it to empty; the folder tests
    // need both cases.
    explicit TempFolderOverride(const char* value)
    {
        const char* old = std::getenv("TMPDIR");
        _had = old != nullptr;
        // The old value is copied because a later setenv may overwrite the text getenv returned,
        // and a std::string must not be built from null.
        if (_had)
            _old = old;
        if (value)
            setenv("TMPDIR", value, 1);
        else
            unsetenv("TMPDIR");
    }
    ~TempFolderOverride()
    {
        if (_had)
            setenv("TMPDIR", _old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    bool _had = false;
    std::string _old;
};

std::string pathOf(const KVXTempFile& temp)
{
    return KVXFileNameToUTF8(temp.file().name());
}

bool exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

std::string readAll(KVXInputStream& in)
{
    std::string out;
    // Seven does not divide the 5000-byte payload: 714 full reads leave 2 bytes, so a short last
    // read is covered too.
    char buffer[7];
    while (in.available() > 0) {
        size_t n = in.read(buffer, sizeof buffer);
        out.append(buffer, n);
    }
    return out;
}

struct TempFileTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse, so TMPDIR has its old value back
    // before the folder is removed.
    KVXTestTempDir dir;
    TempFolderOverride folder{dir.path().c_str()};
};

} // namespace

TEST_F(TempFileTest, WrittenBytesReadBackFromAFreshExclusiveFile)
{
    std::unique_ptr<KVXTempFile> temp(KVXTempFile::Create(KVXString(u"QWV"), true));
    const std::string path = pathOf(*temp);
    EXPECT_EQ(path.rfind(dir.path().string() + "/QWV", 0), 0u) << path;
    // The 4 covers "/QWV", so at least one more character must follow the prefix.
    EXPECT_GT(path.size(), dir.path().string().size() + 4);

    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, 0);

    std::string payload;
    // As 7 and 256 share no factor, the payload runs through every byte value, zero included.
    for (int i = 0; i < 5000; ++i)
        payload += char(i * 7);
    KVXFileOutputStream* out = temp->getOutputStream();
    EXPECT_EQ(temp->getOutputStream(), out);
    EXPECT_EQ(out->write(payload.data(), 1000), 1000u);
    EXPECT_EQ(out->write(payload.data() + 1000, payload.size() - 1000), payload.size() - 1000);

    std::unique_ptr<KVXFileInputStream> first(temp->getInputStream());
    EXPECT_EQ(first->available(), payload.size());
    // Once an input stream has been opened, with the 5000 written bytes visible to it, the output
    // stream can no longer be fetched.
    EXPECT_KVX_THROW(temp->getOutputStream(), KVXIOException, u"No valid output stream is available");
    char head[10];
    EXPECT_EQ(first->read(head, sizeof head), sizeof head);

    // A second stream is independent and starts at the beginning.
    std::unique_ptr<KVXFileInputStream> second(temp->getInputStream());
    EXPECT_EQ(readAll(*second), payload);
    EXPECT_EQ(first->available(), payload.size() - sizeof head);
    first.reset();
    second.reset();

    temp.reset();
    EXPECT_FALSE(exists(path));
}

TEST_F(TempFileTest, DestructionDeletesOnlyWhenAsked)
{
    struct Case {
        bool deleteOnDestruction;
        bool readBack;
    } const cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delete " << c.deleteOnDestruction << " read " << c.readBack);
        std::unique_ptr<KVXTempFile> temp(KVXTempFile::Create(KVXString(u"QFV"), c.deleteOnDestruction));
        const std::string path = pathOf(*temp);
        temp->getOutputStream()->write("kept bytes", 10);
        // The caller owns the returned stream, so it is deleted at once, before the temporary file
        // goes.
        if (c.readBack)
            delete temp->getInputStream();
        temp.reset();
        EXPECT_EQ(exists(path), !c.deleteOnDestruction);
        // A kept file holds everything written, even when it was never read back.
        if (!c.deleteOnDestruction) {
            EXPECT_EQ(kvxReadFile(path), "kept bytes");
        }
    }
}

TEST_F(TempFileTest, NamesAreUniquePerCreation)
{
    std::unique_ptr<KVXTempFile> a(KVXTempFile::Create(KVXString(u"gen_thumb"), true));
    std::unique_ptr<KVXTempFile> b(KVXTempFile::Create(KVXString(u"gen_thumb"), true));
    EXPECT_NE(pathOf(*a), pathOf(*b));
    EXPECT_NE(pathOf(*a).find("/gen_thumb"), std::string::npos);
}

TEST_F(TempFileTest, PrefixCannotLeaveTheFolder)
{
    for (const char16_t* prefix : {u"../QWV", u"a/b", u"/etc/x"})
        EXPECT_KVX_THROW(KVXTempFile::Create(KVXString(prefix), true), KVXInvalidArgumentException,
                         u"Invalid temporary file prefix");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(TempFileFolderTest, FolderComesFromTheEnvironment)
{
    KVXTestTempDir dir;
    const std::string base = dir.path().string();
    struct Case {
        bool set;
        std::string tmpdir;
        std::string expected;
    } const cases[] = {
        {false, "", "/tmp"},
        {true, "", "/tmp"},
        {true, base, base},
        {true, base + "//", base},
        {true, "/", "/"},
    };
    for (const Case& c : cases) {
        // The flag tells an unset TMPDIR from an empty one; both fall back to /tmp. Trailing
        // slashes are dropped, except that the root stays "/".
        TempFolderOverride folder(c.set ? c.tmpdir.c_str() : nullptr);
        EXPECT_EQ(KVXFileNameToUTF8(KVXTempFile::Folder()), c.expected) << c.tmpdir;
    }
}

TEST(TempFileFolderTest, MissingFolderFailsToOpen)
{
    KVXTestTempDir dir;
    TempFolderOverride folder(dir.file("missing").c_str());
    EXPECT_KVX_THROW(KVXTempFile::Create(KVXString(u"QWV"), true), KVXIOException, u"Failed to open file");
}
