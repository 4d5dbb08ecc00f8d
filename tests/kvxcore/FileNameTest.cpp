#include "TestSupport.h"

#include "kvxcore/files/FileName.h"
#include "kvxcore/streams/FileStream.h"
#include "kvxcore/streams/StreamFileDescriptor.h"
#include "kvxcore/streams/TempFile.h"

#include <random>
#include <vector>

using namespace KVXCore;

TEST(FileNameTest, AnyBytesComeBackUnchanged)
{
    const std::string names[] = {
        "plain.kvx",
        "d\xe9/a/b.kvx",
        "caf\xe9.kvx",
        "\xc3\xa9t\xc3\xa9.kvx",
        "\xf0\x9f\x98\x80.kvx",
        "\xed\xa0\x80 encoded surrogate",
        "\xed\xb2\x80 encoded escape",
        "overlong \xc0\xaf and \xe0\x80\xaf",
        "\xff\xfe\x80\xbf",
        "cut \xe2\x82",
    };
    for (const std::string& name : names)
        EXPECT_EQ(KVXFileNameToUTF8(KVXFileNameFromBytes(name)), name);
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(size_t(random() % 12), '\0');
        for (char& b : bytes)
            b = char(1 + random() % 255);
        ASSERT_EQ(KVXFileNameToUTF8(KVXFileNameFromBytes(bytes)), bytes) << round;
    }
}

TEST(FileNameTest, UTF8NamesAreReadAsText)
{
    EXPECT_EQ(wide(KVXFileNameFromBytes(std::string("\xc3\xa9t\xc3\xa9"))), u"\u00e9t\u00e9");
    EXPECT_EQ(wide(KVXFileNameFromBytes(std::string("\xf0\x9f\x98\x80"))), u"\U0001F600");
    // A byte that is not UTF-8 stands for itself and swallows nothing.
    EXPECT_EQ(wide(KVXFileNameFromBytes(std::string("d\xe9/a"))), u"d\xDCE9/a");
    EXPECT_EQ(KVXFileNameToUTF8(KVXString(u"\u00e9")), "\xc3\xa9");
}

TEST(FileNameTest, ANameThatIsNotUTF8OpensTheFileItNames)
{
    KVXTestTempDir dir;
    const std::string folder = dir.file("d\xe9");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/caf\xe9.kvx";
    kvxWriteFile(path, "bytes");
    KVXStreamFileDescriptor descriptor(KVXFile(KVXFileNameFromBytes(path)), KVXString(u"rb"));
    descriptor.open();
    EXPECT_EQ(descriptor.size(), 5u);

    // The temporary folder too is taken as the environment names it.
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", folder.c_str(), 1);
    std::unique_ptr<KVXTempFile> temp(KVXTempFile::Create(KVXString(u"QWV"), true));
    const std::string made = KVXFileNameToUTF8(temp->file().name());
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(made.rfind(folder + "/QWV", 0), 0u) << made;
    EXPECT_TRUE(std::filesystem::exists(made));
    temp.reset();
    EXPECT_FALSE(std::filesystem::exists(made));
}
