/*
 * Opens zip files made by Python and by the zip tool, and some spoiled ones, through
 * HostZipArchive, and checks what it finds, streams and refuses. The path is the same in the tests
 * that read: Open gives an archive, find turns an exact name into an index, and openEntry turns
 * the index into a stream that the caller owns. A password belongs to the archive and has to be
 * set before openEntry is called for an encrypted entry. The fixture supplies the temporary
 * directory and a plain archive with known content.
 */
#include "TestSupport.h"

#include "host/ZipArchive.h"

#include <cstdlib>
#include <memory>

using namespace KVXHost;
using namespace KVXCore;

namespace {

// Gives the status from std::system, 0 for success; the command's own output is dropped.
int run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Reads until the stream says nothing is left. The stream stays the caller's, and exceptions from
// read pass through.
std::string readAll(KVXInputStream* in)
{
    std::string out;
    char buffer[4096];
    while (in->available() > 0) {
        size_t n = in->read(buffer, sizeof buffer);
        // A stream may announce more than it can deliver, as an entry with a false size could;
        // without this stop the loop would not end.
        if (n == 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

struct ZipFixture : ::testing::Test {
    KVXTestTempDir dir;
    std::string big;

    // Entries written by Python's zipfile, with package-style names.
    std::string makePlain()
    {
        // Gives 538,890 bytes: 50,000 times the six of "line " and the newline, plus 238,890
        // digits. That takes many rounds of the 4096-byte buffer in readAll. The text is appended,
        // so makePlain is meant to be called once per test.
        for (int i = 0; i < 50000; ++i)
            big += "line " + std::to_string(i) + "\n";
        kvxWriteFile(dir.file("big.txt"), big);
        const std::string path = dir.file("plain.zip");
        // Four backslashes here are two in the script and one in the entry's name, so the archive
        // holds names such as Sheet1\big.txt.
        std::string script = "import zipfile,sys\n"
                             "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                             "z.writestr('manifest.xml','<kvx:Manifest/>')\n"
                             "z.writestr('Sheet1\\\\descriptor.xml','<d/>')\n"
                             "z.writestr('empty','')\n"
                             "z.write(sys.argv[2],'Sheet1\\\\big.txt')\n"
                             "z.close()\n";
        kvxWriteFile(dir.file("make.py"), script);
        EXPECT_EQ(run("python3 " + dir.file("make.py") + " " + path + " " + dir.file("big.txt")), 0);
        return path;
    }
};

} // namespace

TEST_F(ZipFixture, ReadsEntriesByExactName)
{
    auto archive = HostZipArchive::Open(makePlain());
    EXPECT_EQ(archive->entryCount(), 4u);
    uint64_t index = 0;
    ASSERT_TRUE(archive->find("Sheet1\\descriptor.xml", &index));
    // Neither a slash for the backslash nor another letter case may match. The index is optional:
    // null asks only whether the name is there.
    EXPECT_FALSE(archive->find("Sheet1/descriptor.xml", nullptr));
    EXPECT_FALSE(archive->find("sheet1\\descriptor.xml", nullptr));
    // The whole name counts, also past a zero byte.
    EXPECT_FALSE(archive->find(std::string("empty\0x", 7), nullptr));
    std::unique_ptr<KVXInputStream> in(archive->openEntry(index));
    EXPECT_EQ(in->available(), 4u);
    EXPECT_EQ(readAll(in.get()), "<d/>");
    EXPECT_EQ(in->available(), 0u);

    ASSERT_TRUE(archive->find("empty", &index));
    in.reset(archive->openEntry(index));
    EXPECT_EQ(in->available(), 0u);
    EXPECT_FALSE(archive->anyEncrypted());
}

TEST_F(ZipFixture, EntryStreamCountsAndSeeksExactly)
{
    auto archive = HostZipArchive::Open(makePlain());
    uint64_t index = 0;
    ASSERT_TRUE(archive->find("Sheet1\\big.txt", &index));
    std::unique_ptr<KVXInputStream> in(archive->openEntry(index));
    EXPECT_EQ(in->available(), big.size());
    char buffer[10];
    ASSERT_EQ(in->read(buffer, 10), 10u);
    EXPECT_EQ(in->available(), big.size() - 10);
    // The seek answers the position it left, 10, and not the new one; that it moved shows in the
    // six bytes still available.
    EXPECT_EQ(in->seek(kKVXSeekEnd, -6), 10);
    EXPECT_EQ(in->available(), 6u);
    // A read past the end is cut short: ten bytes asked for, six given, the last line "49999" with
    // its newline.
    EXPECT_EQ(in->read(buffer, 10), 6u);
    EXPECT_EQ(std::string(buffer, 6), big.substr(big.size() - 6));
    EXPECT_EQ(in->available(), 0u);
    // Back to the start: the entry is read again from its beginning.
    in->seek(kKVXSeekSet, 0);
    EXPECT_EQ(in->available(), big.size());
    EXPECT_EQ(readAll(in.get()), big);
    // The stream may outlive the archive object.
    archive.reset();
    // The stream stands at the end, so this goes backwards and needs the file's data again with
    // the archive object gone. Bytes 5 to 8 are "0", a newline and "li".
    in->seek(kKVXSeekSet, 5);
    EXPECT_EQ(in->read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), big.substr(5, 4));
}

TEST_F(ZipFixture, ArchiveBehindAPackageHeader)
{
    const std::string plain = makePlain();
    const std::string prefixed = dir.file("prefixed.kvx");
    // The header is 12 bytes long, so each offset stored in the archive is 12 too low until zip -A
    // rewrites them.
    kvxWriteFile(prefixed, "(KVX V06.20)" + kvxReadFile(plain));
    // Make the offsets absolute, as the package writer does.
    ASSERT_EQ(run("zip -A " + prefixed), 0);
    ASSERT_EQ(kvxReadFile(prefixed).substr(0, 12), "(KVX V06.20)");
    auto archive = HostZipArchive::Open(prefixed);
    uint64_t index = 0;
    ASSERT_TRUE(archive->find("manifest.xml", &index));
    std::unique_ptr<KVXInputStream> in(archive->openEntry(index));
    EXPECT_EQ(readAll(in.get()), "<kvx:Manifest/>");
}

TEST_F(ZipFixture, PasswordsAreChecked)
{
    kvxWriteFile(dir.file("secret.txt"), "classified contents");
    const std::string path = dir.file("locked.zip");
    // Changing into the directory first makes the entry's name plain secret.txt, without a path.
    ASSERT_EQ(run("cd " + dir.path().string() + " && zip -q -P s3cret locked.zip secret.txt"), 0);
    auto archive = HostZipArchive::Open(path);
    EXPECT_TRUE(archive->anyEncrypted());
    uint64_t index = 0;
    ASSERT_TRUE(archive->find("secret.txt", &index));
    EXPECT_KVX_THROW(archive->openEntry(index), KVXIOException, u"Password required");
    archive->setPassword("wrong");
    bool refused = false;
    // Opening and reading both stand in the try block, since a wrong password may show at either.
    // The check byte in a zip encryption header lets about one wrong password in 256 through, and
    // then only the data can tell.
    try {
        std::unique_ptr<KVXInputStream> in(archive->openEntry(index));
        readAll(in.get());
    } catch (const KVXIOException& e) {
        refused = std::u16string(e.message()) == u"Wrong password";
    }
    EXPECT_TRUE(refused);
    archive->setPassword("s3cret");
    std::unique_ptr<KVXInputStream> in(archive->openEntry(index));
    EXPECT_EQ(readAll(in.get()), "classified contents");
}

TEST_F(ZipFixture, HostileFilesAreRefused)
{
    EXPECT_KVX_THROW(HostZipArchive::Open(dir.file("missing.zip")), KVXIOException, u"Failed to open file");
    kvxWriteFile(dir.file("junk.zip"), "PK\x03\x04 not really an archive at all");
    EXPECT_KVX_THROW(HostZipArchive::Open(dir.file("junk.zip")), KVXInvalidTypeException, u"Bad zip file");
    // A directory record that claims a huge entry: reading streams, nothing is allocated for it.
    std::string bytes = kvxReadFile(makePlain());
    // The last central directory record is that of big.txt, the entry added last. The length 4 is
    // given for the signature's bytes.
    size_t central = bytes.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    // Bytes 24 to 27 of a central directory record hold the uncompressed size; filled with 0xff
    // they claim 4,294,967,295 bytes.
    for (int i = 0; i < 4; ++i)
        bytes[central + 24 + i] = '\xff';
    kvxWriteFile(dir.file("liar.zip"), bytes);
    // Both outcomes pass: reading to an end, or a KVXException from Open, openEntry or read. An
    // exception of another kind fails the test.
    try {
        auto archive = HostZipArchive::Open(dir.file("liar.zip"));
        for (uint64_t i = 0; i < archive->entryCount(); ++i) {
            std::unique_ptr<KVXInputStream> in(archive->openEntry(i));
            readAll(in.get());
        }
    } catch (const KVXException&) {
        // A clear error is as good as reading what is there.
    }
}
