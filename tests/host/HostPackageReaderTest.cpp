/*
 * Runs HostPackageReader against package files that each test builds in its own temporary
 * directory, mostly with the toolkit's zip writer and once with Python's zipfile. The usual path
 * is to write a file, Open it, set a password if the package is encrypted, then look up entries by
 * href or feed the manifest to an XML callback. Expected contents are computed in the test, so a
 * lookup that lands on a wrong entry shows up as wrong bytes or a wrong size. Files that are no
 * package must fail in Open, while a missing manifest or password is reported only by the later
 * calls.
 */
#include "HostTestSupport.h"
#include "TestSupport.h"

#include "host/PackageReader.h"

#include "kvx/package/sections/Manifest.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvx/package/utility/KVXPackageFileDescriptor.h"

#include "kvxcore/base/Pointer.h"

#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

using namespace KVXCore;
using KVXHost::HostPackageReader;

namespace {

// Entry name and raw content, in the order written. Names are UTF-16 like the hrefs, contents are
// plain bytes.
typedef std::vector<std::pair<std::u16string, std::string>> Entries;

// An empty password gives a package that the reader reports as not encrypted. The major version is
// fixed at 6, so the default minor of 20 is read back as 620.
void writePackage(const std::string& path, const Entries& entries, const KVXString& password, int minor = 20)
{
    KVXToolkit::KVXPackageFileDescriptor descriptor(KVXFile(path.c_str()), -1, 6, uint16_t(minor));
    descriptor.open();
    for (const auto& e : entries) {
        // Each entry's stream is closed before the next entry is begun and before the descriptor
        // itself is closed.
        KVXPointer<KVXZippingOutputStream> entry(descriptor.zip(e.first.c_str(), password, true));
        entry->write(e.second.data(), e.second.size());
        entry->close();
    }
    descriptor.close();
}

// Counts the start tags it sees.
class Counting : public KVXToolkit::KVXXMLCallback {
public:
    // Names in document order with their prefix kept, such as "kvx:Manifest". They pile up across
    // calls, as nothing clears the list.
    std::vector<std::string> starts;
    void onStartElement(const char* name, KVXToolkit::KVXXMLAttributes) override { starts.push_back(name); }
    void onEndElement(const char*) override {}
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}
};

// The same n always gives the same bytes, because the seed is fixed and the unsigned arithmetic
// wraps. Tests can therefore compare against a stored copy.
std::string sampleBytes(size_t n)
{
    std::string s;
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Indexes 0, 3, 6 and so on take bits 16 to 23 of x and can be any byte, zero included.
        // The two after each are letters from 'a' to 'g', since the remainder is 0 to 6.
        s += char(i % 3 ? 'a' + (x >> 24) % 7 : x >> 16);
    }
    return s;
}

// Holds two elements, so a Counting that reads it once ends with two starts; the self-closed one
// counts too.
const std::string kManifest = "<kvx:Manifest version=\"6.0\"><kvx:Interfaces/></kvx:Manifest>";

// A package of the names held, entry i of i + 1 bytes: each is found whole
// by its href, and none of those absent.
std::unique_ptr<HostPackageReader> expectFoundExactly(KVXTestTempDir& dir, const std::vector<std::u16string>& held,
                                                      const std::vector<std::u16string>& absent)
{
    const std::string path = dir.file("p.kvx");
    Entries entries = {{u"manifest.xml", kManifest}};
    // The differing lengths identify the entries: held[0] is "x" and held[2] is "xxx", so finding
    // a neighbour instead fails the size check.
    for (size_t i = 0; i < held.size(); ++i)
        entries.push_back({held[i], std::string(i + 1, 'x')});
    writePackage(path, entries, KVXString());
    auto reader = HostPackageReader::Open(path.c_str());
    for (size_t i = 0; i < held.size(); ++i) {
        const KVXString href(held[i].c_str());
        // Zero equals no entry's i + 1, so a call that leaves the size untouched fails as well.
        uint64_t size = 0;
        EXPECT_TRUE(reader->hasEntry(href)) << i;
        EXPECT_TRUE(reader->entrySize(href, size)) << i;
        EXPECT_EQ(size, i + 1) << i;
        EXPECT_EQ(kvxDrain(reader->extract(href, false)), std::string(i + 1, 'x')) << i;
    }
    for (size_t i = 0; i < absent.size(); ++i) {
        const KVXString href(absent[i].c_str());
        uint64_t size = 0;
        EXPECT_FALSE(reader->hasEntry(href)) << i;
        EXPECT_FALSE(reader->entrySize(href, size)) << i;
        // The pointer takes charge of a stream that is returned against expectation, so it is
        // still released.
        KVXPointer<KVXInputStream> none(reader->extract(href, false));
        EXPECT_EQ(none.get(), nullptr) << i;
    }
    return reader;
}

} // namespace

TEST(HostPackageReader, HandsOutEntriesByExactHref)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("p.kvx");
    const std::string big = sampleBytes(100000);
    writePackage(path,
                 {{u"manifest.xml", kManifest}, {u"Sheet_1\\descriptor.xml", "<d/>"}, {u"Sheet_1\\big.bin", big},
                  {u"empty", ""}},
                 KVXString());
    auto reader = HostPackageReader::Open(path.c_str());
    EXPECT_EQ(reader->version(), 620);
    EXPECT_FALSE(reader->isEncrypted());
    reader->checkPassword();
    // The empty entry counts too.
    EXPECT_EQ(reader->entryNames().size(), 4u);

    KVXPointer<KVXInputStream> in(reader->extract(u"Sheet_1\\big.bin", false));
    ASSERT_TRUE(in.get());
    EXPECT_EQ(in->available(), big.size());
    char first[10];
    // Reading 10 of the 100000 bytes must bring the available count down to 99990, and the drained
    // rest must continue exactly there.
    EXPECT_EQ(in->read(first, 10), 10u);
    EXPECT_EQ(in->available(), big.size() - 10);
    EXPECT_EQ(std::string(first, 10) + kvxDrain(in.release()), big);
    // A second extract of the same entry starts at its first byte again, whatever was read from
    // the earlier stream.
    in.reset(reader->extract(u"Sheet_1\\big.bin", false));
    EXPECT_EQ(kvxDrain(in.release()), big);

    KVXPointer<KVXInputStream> empty(reader->extract(u"empty", false));
    // An entry without content still yields a stream; a null pointer is kept for hrefs that are
    // absent.
    ASSERT_TRUE(empty.get());
    EXPECT_EQ(empty->available(), 0u);
    // The size without a stream is the stream's first available count.
    uint64_t size = 1;
    EXPECT_TRUE(reader->entrySize(u"Sheet_1\\big.bin", size));
    EXPECT_EQ(size, big.size());
    EXPECT_TRUE(reader->entrySize(u"empty", size));
    EXPECT_EQ(size, 0u);

    // Near misses of a held name: other case, other slash, a trailing space, only the last part.
    // Hrefs are compared as they stand, and path-like ones are just names that are not in the
    // package.
    for (const char16_t* absent : {u"", u"sheet_1\\big.bin", u"Sheet_1/big.bin", u"Sheet_1\\big.bin ", u"big.bin",
                                   u"..\\..\\etc\\passwd", u"/etc/passwd"}) {
        KVXPointer<KVXInputStream> none(reader->extract(absent, false));
        EXPECT_EQ(none.get(), nullptr) << narrow(absent);
        EXPECT_FALSE(reader->hasEntry(absent));
        EXPECT_FALSE(reader->entrySize(absent, size)) << narrow(absent);
    }

    Counting manifest;
    reader->readManifest(manifest);
    EXPECT_EQ(manifest.starts, (std::vector<std::string>{"kvx:Manifest", "kvx:Interfaces"}));
}

TEST(HostPackageReader, LongAndWideHrefsAreFoundWhole)
{
    // Names of two- and three-byte characters, either side of the length
    // where the lookup's encoding leaves the stack.
    auto name = [](size_t count, char16_t unit, const char16_t* tail) { return std::u16string(count, unit) + tail; };
    KVXTestTempDir dir;
    // In UTF-8, 85 euro signs take 255 bytes and 86 take 258, while 130 two-byte letters with ".b"
    // take 262. The absent names differ from a held one by a single unit at the end, so a lookup
    // that cut or ignored the tail would wrongly find them.
    expectFoundExactly(dir,
                       {name(85, u'\u20ac', u""), name(86, u'\u20ac', u""), name(130, u'\u00e9', u".b"),
                        name(300, u'a', u"")},
                       {name(87, u'\u20ac', u""), name(86, u'\u20ac', u"x"), name(130, u'\u00e9', u".c"),
                        name(299, u'a', u"")});
}

TEST(HostPackageReader, StreamsOutliveTheReader)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("p.kvx");
    writePackage(path, {{u"manifest.xml", kManifest}}, KVXString());
    // A raw pointer declared outside the block, so that the stream is still there when the reader
    // is destroyed at the closing brace.
    KVXInputStream* in = nullptr;
    {
        auto reader = HostPackageReader::Open(path.c_str());
        in = reader->extract(u"manifest.xml", false);
    }
    EXPECT_EQ(kvxDrain(in), kManifest);
}

TEST(HostPackageReader, RefusesWhatIsNoPackage)
{
    KVXTestTempDir dir;
    const std::string zip = dir.file("plain.zip");
    {
        // A valid zip with a manifest.xml entry, yet refused: having the right entry is not enough
        // without the package header.
        KVXZipFileDescriptor plain(KVXFile(zip.c_str()), -1);
        plain.open();
        KVXPointer<KVXZippingOutputStream> entry(plain.zip(u"manifest.xml", KVXString(), true));
        entry->close();
        plain.close();
    }
    const std::string legacy = dir.file("old.kvx"), y2d = dir.file("a.y2d"), shortFile = dir.file("short"),
                      junk = dir.file("junk.kvx"), truncated = dir.file("cut.kvx"), empty = dir.file("empty");
    kvxWriteFile(legacy, "(KVX V05.50)and then a drawing");
    kvxWriteFile(y2d, "(Y2D V06.00)stream");
    // Eight bytes, which end before the minor version; the full header, as in "(KVX V06.20)", has
    // twelve.
    kvxWriteFile(shortFile, "(KVX V06");
    // The header is in order here, so the failure comes from the zip stage and carries the other
    // message.
    kvxWriteFile(junk, "(KVX V06.20)not a zip archive at all");
    kvxWriteFile(empty, "");
    writePackage(truncated, {{u"manifest.xml", sampleBytes(50000)}}, KVXString());
    // A zip has its directory at the end, so the cut removes it. This needs a packed file longer
    // than 30000 bytes, as resize_file pads a shorter one with zeros.
    std::filesystem::resize_file(truncated, 30000);

    for (const std::string& path : {zip, legacy, y2d, shortFile, empty})
        EXPECT_KVX_THROW(HostPackageReader::Open(path.c_str()), KVXInvalidTypeException, u"Not a KVX package");
    for (const std::string& path : {junk, truncated})
        EXPECT_KVX_THROW(HostPackageReader::Open(path.c_str()), KVXInvalidTypeException, u"Bad zip file");
    EXPECT_KVX_THROW(HostPackageReader::Open(dir.file("missing.kvx").c_str()), KVXIOException,
                     u"Failed to open file");
    // Only regular files are opened: a FIFO is never waited on.
    const std::string fifo = dir.file("fifo.kvx");
    // Stops the test on failure, since a path that does not exist would raise a different message
    // below. The FIFO has no writer, so a blocking open for reading would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir.path().string(), fifo, std::string("/dev/null")})
        EXPECT_KVX_THROW(HostPackageReader::Open(path.c_str()), KVXIOException, u"Not a regular file");
}

TEST(HostPackageReader, MissingManifestIsReported)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("p.kvx");
    writePackage(path, {{u"other.xml", "<a/>"}}, KVXString());
    // Open accepts a package without a manifest; only readManifest reports it.
    auto reader = HostPackageReader::Open(path.c_str());
    Counting callback;
    EXPECT_KVX_THROW(reader->readManifest(callback), KVXDoesNotExistException, u"The package has no manifest");
}

TEST(HostPackageReader, PasswordsAreRequiredAndChecked)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("p.kvx");
    const std::string bytes = sampleBytes(40000);
    writePackage(path, {{u"manifest.xml", kManifest}, {u"S\\data.bin", bytes}}, u"pa\u00dfword");
    auto reader = HostPackageReader::Open(path.c_str());
    // Encryption is known before any password is set.
    EXPECT_TRUE(reader->isEncrypted());
    EXPECT_KVX_THROW(reader->checkPassword(), KVXIOException, u"Password required");
    EXPECT_KVX_THROW(reader->extract(u"S\\data.bin", false), KVXIOException, u"Password required");
    uint64_t size = 0;
    // Even the size, which needs no decrypted content, is withheld until a password is given.
    EXPECT_KVX_THROW(reader->entrySize(u"S\\data.bin", size), KVXIOException, u"Password required");
    Counting callback;
    EXPECT_KVX_THROW(reader->readManifest(callback), KVXIOException, u"Password required");

    // Enough wrong passwords that one passes the header's check byte: the CRC still catches it.
    for (int i = 0; i < 600; ++i) {
        reader->setPassword(KVXString(("wrong" + std::to_string(i)).c_str()));
        EXPECT_KVX_THROW(reader->checkPassword(), KVXIOException, u"Wrong password");
    }
    reader->setPassword(u"pa\u00dfword");
    reader->checkPassword();
    KVXPointer<KVXInputStream> in(reader->extract(u"S\\data.bin", false));
    // The count is that of the original 40000 bytes, not of the packed and encrypted data.
    EXPECT_EQ(in->available(), bytes.size());
    EXPECT_TRUE(reader->entrySize(u"S\\data.bin", size));
    EXPECT_EQ(size, bytes.size());
    EXPECT_EQ(kvxDrain(in.release()), bytes);
    reader->readManifest(callback);
    // The same callback was passed to the refused call above, so exactly two also shows that no
    // element was delivered then.
    EXPECT_EQ(callback.starts.size(), 2u);
}

TEST(HostPackageReader, ReadsAPackageWrittenByPythonsZipfile)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("py.kvx");
    // The script writes the header first and lets the archive follow in the same file. Backslashes
    // pass two levels of escaping: four here are two in the Python source and one in the entry
    // name, giving S\t.png rather than a tab.
    const std::string script =
        "import zipfile,sys\n"
        "f=open(sys.argv[1],'wb'); f.write(b'(KVX V06.11)')\n"
        "z=zipfile.ZipFile(f,'w',zipfile.ZIP_DEFLATED)\n"
        "z.writestr('manifest.xml','<kvx:Manifest version=\"6.0\" objectId=\"M\"><kvx:Interfaces/><kvx:Sections>"
        "<kvx:Section type=\"com.quorvex.kvx.rIrez\" name=\"S\" title=\"T\"><kvx:Source/><kvx:Toc>"
        "<kvx:Resource role=\"thumbnail\" mime=\"image/png\" href=\"S\\\\t.png\"/></kvx:Toc></kvx:Section>"
        "</kvx:Sections></kvx:Manifest>')\n"
        "z.writestr('S\\\\t.png', bytes(range(256))*40)\n"
        "z.close(); f.close()\n";
    ASSERT_EQ(kvxRunPython(dir, script, path), 0);
    auto reader = HostPackageReader::Open(path.c_str());
    EXPECT_EQ(reader->version(), 611);
    // The manifest gets a plain pointer while the unique_ptr keeps ownership. Declared after the
    // reader, the manifest is destroyed before it.
    KVXToolkit::KVXManifest manifest(KVXString(), reader.get());
    reader->readManifest(manifest);
    KVXToolkit::KVXSection* section = manifest.findSection(u"S");
    ASSERT_TRUE(section);
    KVXToolkit::KVXResource* thumbnail = section->findResourceByHREF(u"S\\t.png");
    ASSERT_TRUE(thumbnail);
    std::string expected;
    // 40 runs of all 256 byte values, 10240 bytes in total, zero bytes included.
    for (int i = 0; i < 40; ++i)
        for (int b = 0; b < 256; ++b)
            expected += char(b);
    EXPECT_EQ(kvxDrain(thumbnail->getInputStream(false)), expected);
}

TEST(HostPackageReader, PasswordsBeyondTheBasicPlaneOpenPackagesOfOlderWriters)
{
    KVXTestTempDir dir;
    const std::string older = dir.file("older.kvx"), newer = dir.file("newer.kvx");
    // An older writer keyed U+1F600 from its two surrogates, three bytes each.
    std::unique_ptr<KVXString> surrogates(KVXString::BuildFixedASCIIString("\xed\xa0\xbd\xed\xb8\x80pw"));
    writePackage(older, {{u"manifest.xml", kManifest}}, *surrogates);
    writePackage(newer, {{u"manifest.xml", kManifest}}, u"\U0001F600pw");
    for (const std::string& path : {older, newer}) {
        auto reader = HostPackageReader::Open(path.c_str());
        // One and the same password must open both files, whichever way the writer turned it into
        // key bytes.
        reader->setPassword(u"\U0001F600pw");
        EXPECT_NO_THROW(reader->checkPassword()) << path;
        Counting manifest;
        reader->readManifest(manifest);
        EXPECT_EQ(manifest.starts.size(), 2u);
        // Differs only in the last bit of the low surrogate, DE01 instead of DE00. It must be
        // refused although the right password was accepted just before.
        reader->setPassword(u"\U0001F601pw");
        EXPECT_KVX_THROW(reader->checkPassword(), KVXIOException, u"Wrong password");
    }
}

TEST(HostPackageReader, APasswordGivenAsBytesStaysThoseBytes)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("latin1.kvx");
    std::unique_ptr<KVXString> latin1(KVXString::BuildFixedASCIIString("caf\xe9"));
    writePackage(path, {{u"manifest.xml", kManifest}}, *latin1);
    // Python takes the password as bytes, so it confirms independently that the package was keyed
    // with the single byte E9. testzip returns None when every entry reads well, which makes the
    // exit code 0.
    const std::string check = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\n"
                              "z.setpassword(b'caf\\xe9')\nsys.exit(1 if z.testzip() else 0)\n";
    kvxWriteFile(dir.file("check.py"), check);
    EXPECT_EQ(std::system(("python3 " + dir.file("check.py") + " " + path).c_str()), 0);
    auto reader = HostPackageReader::Open(path.c_str());
    reader->setPassword(*latin1);
    EXPECT_NO_THROW(reader->checkPassword());
    // The same word as text is a different password: the reader does not fall back to the one-byte
    // form of the last letter.
    reader->setPassword(u"caf\u00e9");
    EXPECT_KVX_THROW(reader->checkPassword(), KVXIOException, u"Wrong password");
}

TEST(HostPackageReader, HrefsOfEveryUnitMixAreFoundByTheirOwnBytes)
{
    // Plain ASCII is narrowed four units a step: units past ASCII, in each
    // place of a step and in the tail, still take the general encoding.
    KVXTestTempDir dir;
    auto reader = expectFoundExactly(
        dir,
        {u"a", u"abc", u"abcd", u"abcde", u"S\\abcdefgh", u"S\\abcdefghi", u"\u007fbcd", u"abc\u0080",
         u"\u00e9bcd", u"ab\u00ffdefg", u"abcd\u0100", u"abcdefg\u20ac", u"abcdefgh\u00e9"},
        {u"b", u"ab", u"abce", u"abcdf", u"S\\abcdefgi", u"\u00ffbcd", u"abc\u0081", u"abC", u"abcd\u0101",
         u"abcdefgh\u00ea", u"abcdefgh"});
    // Bytes kept unchanged are looked up as they are.
    KVXPointer<KVXString> bytes(KVXString::BuildFixedASCIIString("abcde"));
    // "abcde" is held at index 3, hence four bytes.
    EXPECT_EQ(kvxDrain(reader->extract(*bytes, false)), std::string(4, 'x'));
}
