// Saving copies the compressed bytes of every resource the document did not
// change as the package stores them (deflated, encrypted under the same
// password or none), and writes the others anew. Python's zipfile tells what
// each entry holds, raw.
#include "TestSupport.h"

#include "HostTestSupport.h"

#include "host/Document.h"
#include "host/SamplePackage.h"
#include "kvxapp/PackageMessages.h"
#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Pointer.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

using namespace KVXApplicationFramework;
using namespace KVXHost;
using KVXCore::KVXString;

namespace {

// Per entry: method, flag bits, CRC, compressed size and a hash of the raw
// compressed bytes; with a password also a hash of what it decrypts to.
const char kRawInfo[] = R"(import hashlib, struct, sys, zipfile
path, password = sys.argv[1], sys.argv[2].encode()
z = zipfile.ZipFile(path)
raw = open(path, 'rb').read()
for i in z.infolist():
    at = i.header_offset
    n, e = struct.unpack('<HH', raw[at + 26:at + 30])
    start = at + 30 + n + e
    data = raw[start:start + i.compress_size]
    text = hashlib.sha256(z.read(i, pwd=password or None)).hexdigest()
    print(i.filename, i.compress_type, i.flag_bits & 9, i.CRC, i.compress_size, hashlib.sha256(data).hexdigest(), text)
)";

// One entry's line from the script, kept as the text it printed, so that comparing entries is
// comparing strings. The two hashes answer different questions: raw covers the bytes as they lie
// in the archive, text covers the content after decrypting and inflating.
struct Stored {
    std::string method, flags, crc, size, raw, text;
    // Equal means byte for byte the same stored entry; two entries with the same content but
    // deflated or encrypted separately differ in raw.
    bool operator==(const Stored& o) const
    {
        return method == o.method && flags == o.flags && crc == o.crc && size == o.size && raw == o.raw &&
               text == o.text;
    }
};

// Runs the script on a package and gives its entries by name. A Python failure, such as a password
// that does not open an entry, shows as a nonzero exit status and fails the calling test.
std::map<std::string, Stored> rawInfo(KVXTestTempDir& dir, const std::string& path, const std::string& password)
{
    kvxWriteFile(dir.file("raw.py"), kRawInfo);
    std::map<std::string, Stored> out;
    // The quotes keep an empty password as an argument of its own; without them sys.argv[2] would
    // not exist and the script would stop.
    FILE* pipe = popen(("python3 " + dir.file("raw.py") + " " + path + " '" + password + "'").c_str(), "r");
    EXPECT_TRUE(pipe);
    std::string text;
    char buffer[4096];
    // EXPECT_TRUE does not end the function, so a null pipe has to be skipped here and again at
    // pclose.
    for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0);
    std::istringstream lines(text);
    std::string name;
    Stored s;
    // Each line holds seven fields parted by blanks, the name first, so this reading relies on
    // entry names without blanks.
    while (lines >> name >> s.method >> s.flags >> s.crc >> s.size >> s.raw >> s.text)
        out[name] = s;
    return out;
}

// ASSERT_TRUE needs a function that returns void, hence this helper. A failure leaves only the
// helper: the test that called it goes on.
void load(HostDocument& document, const std::string& path, const std::u16string& password = std::u16string())
{
    ASSERT_TRUE(kvxLoad(document, path, password));
}

// Entry names by section title and resource title, for every resource but
// the descriptors.
std::map<std::string, std::string> entriesOf(HostDocument& document)
{
    // Keyed by titles because a save may give entries other names: the same key finds a resource's
    // entry in the source and in the saved package. Two resources with equal section and resource
    // titles would share one key, and the later would replace the earlier.
    std::map<std::string, std::string> out;
    for (KVXAppSection* section : document.sections()) {
        KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceList::Iterator> all(
            section->toolkitSection()->getResourcesByHREF());
        for (; all->valid(); all->next())
            if (all->value()->role() != KVXToolkit::KVXResourceRole::kDescriptor)
                out[narrow(wide(section->toolkitSection()->title())) + "/" + narrow(wide(all->value()->title()))] =
                    all->value()->href().toUTF8<std::string>();
    }
    return out;
}

} // namespace

TEST(StoredCopy, UnchangedResourcesKeepTheirCompressedBytes)
{
    KVXTestTempDir dir;
    const std::string source = dir.file("python.kvx"), saved = dir.file("saved.kvx");
    // Deflated by zlib at its default level; the save asks for level 1.
    ASSERT_EQ(std::system(("python3 " KVX_TEST_DATA_DIR "/hand_built_package.py " + source + " large").c_str()), 0);
    const std::string changed = "bytes the document gave this resource";
    std::map<std::string, std::string> before;
    {
        HostDocument document;
        load(document, source, u"");
        // Taken before the save, so these names belong to the source package.
        before = entriesOf(document);
        // The lookup gives null in a section that lacks this object, so the new bytes go only
        // where it is found. The string they come from is declared outside the block and outlives
        // the document.
        for (KVXAppSection* section : document.sections())
            if (KVXToolkit::KVXResource* note = section->toolkitSection()->findResourceByObjectID(u"s1n"))
                note->attachInputStream(new KVXCore::KVXBufferInputStream(changed.data(), changed.size()), 0);
        document.save(KVXCore::KVXFile(KVXString(saved.c_str())), KVXString(), KVXString(), KVXString(), KVXString(),
                      KVXString(), KVXString(), 1, 1);
    }
    HostDocument reopened;
    load(reopened, saved, u"");
    std::map<std::string, std::string> after = entriesOf(reopened);
    // A resource lost or added by the save stops the test here, before entries are compared pair
    // by pair.
    ASSERT_EQ(after.size(), before.size());
    auto sourceInfo = rawInfo(dir, source, ""), savedInfo = rawInfo(dir, saved, "");
    size_t copied = 0;
    for (auto& entry : before) {
        SCOPED_TRACE(entry.first);
        // On a map, operator[] makes an empty record for an unknown name. Two such records would
        // compare equal, so the assertion on is.raw below has to come before the comparison.
        const Stored& was = sourceInfo[entry.second];
        const Stored& is = savedInfo[after[entry.first]];
        ASSERT_FALSE(is.raw.empty());
        // Method 8 is deflate in the zip format.
        EXPECT_EQ(is.method, "8");
        if (entry.first == "One/Note") {
            EXPECT_NE(is.text, was.text);
            continue;
        }
        EXPECT_TRUE(is == was);
        ++copied;
    }
    // Exactly one entry took the branch for the changed resource. Had no key matched "One/Note",
    // copied would equal before.size() and this would fail.
    EXPECT_EQ(copied, before.size() - 1);
    // So is the content document.
    ASSERT_FALSE(savedInfo["C1.content.xml"].raw.empty());
    EXPECT_TRUE(savedInfo["C1.content.xml"] == sourceInfo["C1.content.xml"]);
    EXPECT_EQ(std::system(("unzip -tqq " + saved + " >/dev/null").c_str()), 0);
}

TEST(StoredCopy, EncryptedEntriesAreCopiedUnderTheSamePasswordOnly)
{
    KVXTestTempDir dir;
    const std::string source = dir.file("locked.kvx");
    writeSamplePackage(KVXString(source.c_str()), KVXString(u"pa55"));
    auto sourceInfo = rawInfo(dir, source, "pa55");
    struct Case {
        const char16_t* password;
        bool copied;
    };
    // The source is opened with pa55 each time and saved under three passwords. With pa55 the raw
    // bytes must stay; with "other" they must be encrypted anew; with none they must be stored
    // plain. The decrypted content is the same in all three rounds.
    for (const Case& c : {Case{u"pa55", true}, Case{u"other", false}, Case{u"", false}}) {
        SCOPED_TRACE(narrow(c.password));
        const std::string saved = dir.file("saved.kvx");
        std::map<std::string, std::string> before, after;
        {
            // The inner block ends the document before the saved package is opened and read by the
            // other tools.
            HostDocument document;
            load(document, source, u"pa55");
            before = entriesOf(document);
            document.save(KVXCore::KVXFile(KVXString(saved.c_str())), KVXString(c.password), KVXString(),
                          KVXString(), KVXString(), KVXString(), KVXString(), 1, -1);
        }
        HostDocument reopened;
        load(reopened, saved, c.password);
        after = entriesOf(reopened);
        auto savedInfo = rawInfo(dir, saved, narrow(c.password));
        // Keeps the loop below from passing on an empty or shortened list.
        ASSERT_EQ(before.size(), 5u);
        for (auto& entry : before) {
            const Stored& was = sourceInfo[entry.second];
            const Stored& is = savedInfo[after[entry.first]];
            EXPECT_EQ(is.text, was.text) << entry.first;
            // Encrypted anew, the header's random bytes differ.
            EXPECT_EQ(is.raw == was.raw, c.copied) << entry.first;
            // The script masks the flags with 9, which leaves bit 0 (encrypted) and bit 3 (sizes
            // and CRC follow the data). An encrypted entry must have both, 1 + 8 = 9, and a plain
            // one neither.
            EXPECT_EQ(is.flags, *c.password ? "9" : "0") << entry.first;
        }
        const std::string test = *c.password ? "unzip -tqq -P '" + narrow(c.password) + "' " : "unzip -tqq ";
        EXPECT_EQ(std::system((test + saved + " >/dev/null").c_str()), 0);
    }
}
