// Saving copies a large unchanged resource as its package stores it while a
// second thread inflates it to prove it sound: the copy keeps every stored
// byte, also when saved a second time, and a damaged entry stops the save
// wherever the damage shows. Fixtures by hostile_packages.py --large;
// Python's zipfile and unzip read what was written.
#include "HostTestSupport.h"
#include "TestSupport.h"

#include "host/Document.h"
#include "host/SamplePackage.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvxapp/Section.h"
#include "kvxcore/files/File.h"
#include "kvxcore/streams/BufferStream.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

using namespace KVXCore;

namespace {

// Entries of a megabyte or more (a save names them anew): encryption flag,
// CRC, compressed size and a hash of the bytes as stored.
const char kLargeEntries[] = R"(import hashlib, struct, sys, zipfile
path = sys.argv[1]
raw = open(path, 'rb').read()
for i in zipfile.ZipFile(path).infolist():
    if i.compress_size >= 1 << 20:
        at = i.header_offset
        n, e = struct.unpack('<HH', raw[at + 26:at + 30])
        data = raw[at + 30 + n + e:at + 30 + n + e + i.compress_size]
        print(i.flag_bits & 1, i.CRC, i.compress_size, hashlib.sha256(data).hexdigest())
)";

class LargeStoredCopy : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        _dir = new KVXTestTempDir();
        kvxWriteFile(_dir->file("large.py"), kLargeEntries);
        const std::string command =
            "python3 " KVX_SOURCE_DIR "/tests/host/hostile_packages.py --large " + _dir->path().string();
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite()
    {
        delete _dir;
        _dir = nullptr;
    }
    static std::string file(const char* name) { return _dir->file(name); }

    static std::string largeEntries(const std::string& path)
    {
        FILE* pipe = popen(("python3 " + file("large.py") + " " + path).c_str(), "r");
        std::string text;
        char buffer[4096];
        for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        EXPECT_EQ(pipe ? pclose(pipe) : -1, 0);
        return text;
    }
    static int unzipTest(const std::string& path, const char* password = "")
    {
        return std::system(("unzip -tqq " + (*password ? "-P " + std::string(password) + " " : "") + path +
                            " >/dev/null")
                               .c_str());
    }
    static void save(KVXHost::HostDocument& document, const std::string& path, const char16_t* password = u"")
    {
        document.save(KVXFile(path.c_str()), KVXString(password), KVXString(), KVXString(), KVXString(), KVXString(),
                      KVXString(), 1, -1);
    }

    static KVXTestTempDir* _dir;
};

KVXTestTempDir* LargeStoredCopy::_dir = nullptr;

} // namespace

TEST_F(LargeStoredCopy, TheCopyKeepsEveryStoredByteSavedOnceOrTwice)
{
    const std::string source = file("large.kvx");
    const std::string stored = largeEntries(source);
    ASSERT_NE(stored, "");
    KVXHost::HostDocument document;
    ASSERT_TRUE(document.load(KVXString(source.c_str())));
    // The second save copies what the first one proved sound.
    for (const char* name : {"once.kvx", "twice.kvx"}) {
        SCOPED_TRACE(name);
        save(document, file(name));
        EXPECT_EQ(largeEntries(file(name)), stored);
        EXPECT_EQ(unzipTest(file(name)), 0);
    }
}

TEST_F(LargeStoredCopy, AnEncryptedEntryIsCopiedUnderItsPassword)
{
    // Bytes deflate cannot shrink, given to a resource and saved encrypted;
    // that package saved again copies them as they are stored.
    std::string noise(5 << 20, '\0');
    std::mt19937 random(7);
    for (char& byte : noise)
        byte = char(random() >> 24);
    const std::string first = file("locked-first.kvx"), second = file("locked-second.kvx");
    KVXHost::writeSamplePackage(KVXString(file("locked.kvx").c_str()), KVXString(u"pa55"));
    {
        KVXHost::HostDocument document;
        ASSERT_TRUE(kvxLoad(document, file("locked.kvx"), u"pa55"));
        KVXPointer<KVXToolkit::KVXResourceContainer::ResourceList::Iterator> all(
            document.sections().front()->toolkitSection()->getResourcesByHREF());
        for (; all->valid() && all->value()->role() == KVXToolkit::KVXResourceRole::kDescriptor; all->next()) {
        }
        ASSERT_TRUE(all->valid());
        all->value()->attachInputStream(new KVXBufferInputStream(noise.data(), noise.size()), 0);
        save(document, first, u"pa55");
    }
    const std::string stored = largeEntries(first);
    ASSERT_EQ(stored.compare(0, 2, "1 "), 0) << stored;
    KVXHost::HostDocument document;
    ASSERT_TRUE(kvxLoad(document, first, u"pa55"));
    save(document, second, u"pa55");
    EXPECT_EQ(largeEntries(second), stored);
    EXPECT_EQ(unzipTest(second, "pa55"), 0);
}

TEST_F(LargeStoredCopy, ADamagedEntryStopsTheSaveWhereverTheDamageShows)
{
    // The CRC tells at the end, a spoiled block header at the first piece.
    for (const char* name : {"large-crc.kvx", "large-spoiled.kvx"}) {
        SCOPED_TRACE(name);
        const std::string source = file(name);
        const std::string before = kvxReadFile(source);
        KVXHost::HostDocument document;
        ASSERT_TRUE(document.load(KVXString(source.c_str())));
        const std::string copy = source + ".copy";
        EXPECT_KVX_THROW(save(document, copy), KVXIOException, u"Damaged archive entry");
        EXPECT_FALSE(std::filesystem::exists(copy));
        EXPECT_KVX_THROW(save(document, source), KVXIOException, u"Damaged archive entry");
        EXPECT_EQ(kvxReadFile(source), before);
    }
}
