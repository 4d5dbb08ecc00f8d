/*
 * Checks the archive writer by building whole archives and then reading their bytes back. A
 * typical test opens an archive, opens an entry, writes data, closes the entry and closes the
 * archive, then parses the result and compares headers, sizes, checksums and data. Archives
 * usually go to an in-memory file that the test keeps after the archive is closed, and that file
 * can start at a high offset or fail after a chosen number of bytes. Other tests write real files,
 * some of them for unzip and Python to judge independently. Refused arguments must leave the
 * archive usable, while a failed write must make the later steps fail too.
 */
#include "ZipTestSupport.h"

#include "kvxcore/zip/ZippingOutputStream.h"

#include <ctime>
#include <sys/mman.h>

using namespace KVXCore;
using namespace kvxziptest;

namespace {

// Builds compressible text of exactly n bytes by appending random words and cutting off the
// overshoot. The fixed seed makes every call repeat the same sequence, so a shorter result is a
// prefix of a longer one, and n of 0 gives an empty string.
std::string textBytes(size_t n)
{
    static const char* words[] = {"sheet ", "model ", "resource ", "<section id=\"", "\"/>", "descriptor ",
                                  "paper ", "1024 ", "markup ", "\n"};
    std::mt19937 generator(7);
    std::string out;
    while (out.size() < n)
        out += words[generator() % 10];
    out.resize(n);
    return out;
}

// An archive in memory, driven through the archive functions.
struct MemoryArchive {
    // Shared with the descriptor, so the bytes and the closed and released marks can still be read
    // after the archive has let go of the descriptor.
    std::shared_ptr<MemoryFile> file = std::make_shared<MemoryFile>();
    tZipArchive* archive = nullptr;

    // The base has to be set before the open, because the descriptor is in use from then on. The
    // prefix is passed with its length, so it may hold NUL bytes.
    explicit MemoryArchive(const std::string& prefix = "", uint64_t base = 0)
    {
        file->base = base;
        archive = zipOpenDescriptorWithPrefix(new MemoryDescriptor(file), prefix.data(), uint32_t(prefix.size()));
    }
    // Covers tests that leave early through a failed ASSERT. After close() the pointer is null, so
    // the archive is not closed twice.
    ~MemoryArchive()
    {
        if (archive)
            zipCloseArchive(archive, nullptr);
    }
    // Method 8 is deflate and 0 is stored, and an empty password means no encryption. Without
    // info, the entry gets the current local time.
    int open(const std::string& name, int method = 8, int level = -1, const std::string& password = "",
             const tZipFileInfo* info = nullptr)
    {
        return zipOpenEntry(archive, KVXString(name.c_str()), info, nullptr, 0, nullptr, 0, KVXString(), method,
                            level, KVXString(password.c_str()));
    }
    // Writes a complete entry in one call and returns the first error met.
    int add(const std::string& name, const std::string& data, int method = 8, int level = -1,
            const std::string& password = "")
    {
        int err = open(name, method, level, password);
        if (err == kZipOK)
            err = zipWriteEntry(archive, data.data(), data.size());
        // Runs even after a failed open or write, so no entry is left open. Its own result counts
        // only when the earlier steps succeeded.
        int closed = zipCloseEntry(archive);
        return err != kZipOK ? err : closed;
    }
    // Clears the pointer before the call, so neither the destructor nor a test's catch block can
    // close a freed archive again.
    int close(const char* comment = nullptr)
    {
        tZipArchive* closing = archive;
        archive = nullptr; // freed even when an exception passes through
        return zipCloseArchive(closing, comment);
    }
};

// Gives the low bytes of value in little-endian order, as zip records store numbers: le(12, 4) is
// 0C 00 00 00. The count must not exceed 4, since a shift by 32 bits would be undefined.
std::string le(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
    return out;
}

} // namespace

TEST(ZipWriter, EmptyArchiveIsThePrefixAndAnEndRecord)
{
    // The last prefix begins with a NUL and needs its explicit length; without it the string would
    // be empty.
    for (std::string prefix : {std::string(), std::string("(KVX V06.20)"), std::string("\0\1\2", 3)}) {
        MemoryArchive a(prefix);
        ASSERT_NE(a.archive, nullptr);
        ASSERT_EQ(a.close(), kZipOK);
        // The end record is 22 bytes: a 4-byte signature, 8 zero bytes for the disk numbers and
        // entry counts, the directory size, the directory offset and the comment length. With no
        // entries the directory starts right after the prefix, so its offset is the prefix size.
        std::string expected = prefix + std::string("PK\x05\x06", 4) + std::string(8, '\0') + le(0, 4) +
                               le(uint32_t(prefix.size()), 4) + le(0, 2);
        EXPECT_EQ(a.file->bytes, expected);
        EXPECT_TRUE(a.file->closed);
    }
}

// Both version numbers must lie in 0 to 99, because each gets exactly two digits. Anything else
// would change the header's length and is refused.
TEST(ZipWriter, PackageHeaderIsTwelveCharacters)
{
    struct Case {
        int major, minor;
        const char* header;
    } const cases[] = {
        {6, 20, "(KVX V06.20)"}, {6, 0, "(KVX V06.00)"}, {0, 0, "(KVX V00.00)"}, {99, 99, "(KVX V99.99)"},
        {-1, 0, nullptr},        {100, 0, nullptr},      {6, 100, nullptr},     {6, -5, nullptr},
    };
    KVXTestTempDir dir;
    for (const Case& c : cases) {
        // Exactly twelve characters with no room for a terminator, so the comparison below has to
        // pass the length.
        char header[12];
        ASSERT_EQ(zipPackageHeader(c.major, c.minor, header), c.header != nullptr);
        // Each case has its own path, so a file left by an earlier case cannot confuse the check
        // that a refused version creates none.
        std::string path = dir.file("v" + std::to_string(c.major) + "_" + std::to_string(c.minor) + ".kvx");
        tZipArchive* archive = zipOpenWithHeader(KVXString(path.c_str()), c.major, c.minor);
        if (!c.header) {
            EXPECT_EQ(archive, nullptr);
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        EXPECT_EQ(std::string(header, 12), c.header);
        ASSERT_NE(archive, nullptr);
        ASSERT_EQ(zipCloseArchive(archive, nullptr), kZipOK);
        std::string bytes = kvxReadFile(path);
        // 12 bytes of header plus the 22-byte end record.
        ASSERT_EQ(bytes.size(), 34u);
        EXPECT_EQ(bytes.substr(0, 12), c.header);
        // The directory offset sits 16 bytes into the end record, which starts at 12. It counts
        // from the start of the file, so the header is included.
        EXPECT_EQ(le32(bytes, 12 + 16), 12u);
    }
}

TEST(ZipWriter, AFailedOpenLeavesNoDescriptorBehind)
{
    // The two ways a write can fail surface differently: a short count makes the open return null,
    // while a raised error passes through to the caller. The descriptor has to be released in both
    // cases, since the caller has handed it over.
    for (bool shortWrite : {true, false}) {
        auto file = std::make_shared<MemoryFile>();
        // Five bytes cut the prefix after "(KVX ", which is what the short write leaves in the
        // file.
        file->failWriteAfter = 5;
        file->shortWrite = shortWrite;
        if (shortWrite) {
            EXPECT_EQ(zipOpenDescriptorWithPrefix(new MemoryDescriptor(file), "(KVX V06.20)", 12), nullptr);
            EXPECT_TRUE(file->closed);
        } else {
            EXPECT_KVX_THROW(zipOpenDescriptorWithPrefix(new MemoryDescriptor(file), "(KVX V06.20)", 12),
                             KVXIOException, u"File write error");
        }
        EXPECT_TRUE(file->released);
        // The file may hold what got through of the prefix, nothing more.
        EXPECT_EQ(file->bytes, shortWrite ? "(KVX " : "");
    }
    EXPECT_EQ(zipOpenDescriptorWithPrefix(nullptr, nullptr, 0), nullptr);
    KVXTestTempDir dir;
    // A file that cannot be created raises an exception, unlike an invalid version, which gives a
    // null archive.
    EXPECT_KVX_THROW(zipOpenWithHeader(KVXString(dir.file("missing/a.kvx").c_str()), 6, 20), KVXIOException,
                     u"Failed to open file: No such file or directory");
}

// Pins down each header field of a simple deflated entry, in both the local header and the
// directory.
TEST(ZipWriter, OneEntryByteForByte)
{
    MemoryArchive a("(KVX V06.20)");
    std::string data = "hello hello hello hello";
    // Taken before the entry is opened, so the stored time can be compared with a known earlier
    // moment.
    time_t before = std::time(nullptr);
    ASSERT_EQ(a.add("Sheet 1\\descriptor.xml", data), kZipOK);
    ASSERT_EQ(a.close("done"), kZipOK);
    const std::string& b = a.file->bytes;
    Archive archive = parseArchive(b);
    ASSERT_EQ(archive.list.size(), 1u);
    EXPECT_EQ(archive.entries, 1u);
    EXPECT_EQ(archive.entriesOnDisk, 1u);
    EXPECT_EQ(archive.comment, "done");
    const Entry& e = archive.list[0];

    // The first local header follows the 12-byte prefix directly, and its offset includes that
    // prefix.
    EXPECT_EQ(e.localOffset, 12u);
    EXPECT_EQ(e.name, "Sheet 1\\descriptor.xml");
    EXPECT_EQ(e.madeBy, 20u);
    EXPECT_EQ(e.needed, 20u);
    EXPECT_EQ(e.flags, 0u);
    EXPECT_EQ(e.method, 8u);
    EXPECT_EQ(e.internalAttributes, 0u);
    EXPECT_EQ(e.externalAttributes, 0x20u);
    EXPECT_TRUE(e.extra.empty());
    EXPECT_TRUE(e.comment.empty());
    EXPECT_TRUE(e.localExtra.empty());
    EXPECT_EQ(e.crc, crcOf(data));
    EXPECT_EQ(e.size, data.size());
    // The local header carries the same values; no data descriptor follows the data.
    EXPECT_EQ(e.local.flags, e.flags);
    EXPECT_EQ(e.local.method, e.method);
    EXPECT_EQ(e.local.dosTime, e.dosTime);
    EXPECT_EQ(e.local.crc, e.crc);
    EXPECT_EQ(e.local.compressedSize, e.compressedSize);
    EXPECT_EQ(e.local.size, e.size);
    // The data must end exactly where the directory starts, which leaves no room for a trailing
    // descriptor.
    EXPECT_EQ(e.dataOffset + e.compressedSize, archive.directoryOffset);
    // A directory record has 46 fixed bytes plus name, extra field and comment. Only the 22-byte
    // name is present here, so the size is 68.
    EXPECT_EQ(archive.directorySize, 46u + e.name.size());
    EXPECT_EQ(rawInflate(entryData(b, e)), data);

    // Local time of the open, to the DOS two-second step.
    struct tm t;
    localtime_r(&before, &t);
    // The DOS date packs years since 1980, month and day as year * 512 + month * 32 + day. tm_year
    // counts from 1900 and tm_mon from 0, hence the 80 and the 1. 17 March 2024 gives 44 * 512 + 3
    // * 32 + 17 = 22641.
    uint32_t date = uint32_t((t.tm_year - 80) * 512 + (t.tm_mon + 1) * 32 + t.tm_mday);
    EXPECT_EQ(e.dosTime >> 16, date);
    // The low half of the value holds hours in five bits, minutes in six and half seconds in five.
    uint32_t seconds = (e.dosTime >> 11 & 31) * 3600 + (e.dosTime >> 5 & 63) * 60 + (e.dosTime & 31) * 2;
    uint32_t now = uint32_t(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec);
    // Two seconds of slack each way absorb the halved seconds and a clock tick between taking the
    // time and opening the entry.
    EXPECT_LE(seconds, now + 2);
    EXPECT_GE(seconds + 2, now);
}

TEST(ZipWriter, FlagsFollowTheLevelAndTheEncryption)
{
    // Bits 1 and 2 record the deflate effort: level 1 gives 6, level 2 gives 4, levels 8 and 9
    // give 2, and the other levels tested give 0.
    struct Case {
        int level;
        uint32_t flags;
    } const cases[] = {{-1, 0}, {0, 0}, {1, 6}, {2, 4}, {3, 0}, {5, 0}, {7, 0}, {8, 2}, {9, 2}};
    for (const Case& c : cases) {
        for (bool encrypted : {false, true}) {
            MemoryArchive a;
            ASSERT_EQ(a.add("x", "some data", 8, c.level, encrypted ? "pw" : ""), kZipOK);
            ASSERT_EQ(a.close(), kZipOK);
            Archive archive = parseArchive(a.file->bytes);
            // Encryption sets bits 0 and 3, together 9. An encrypted entry at level 1 therefore
            // has 6 | 9 = 15.
            uint32_t expected = c.flags | (encrypted ? 9u : 0u);
            EXPECT_EQ(archive.list[0].flags, expected) << "level " << c.level;
            EXPECT_EQ(archive.list[0].local.flags, expected) << "level " << c.level;
        }
    }
}

TEST(ZipWriter, EmptyEntriesHoldTheEmptyDeflateStream)
{
    // Deflate needs two bytes even for no data, while a stored entry needs none. Encryption puts a
    // 12-byte header in front, giving 14 and 12.
    struct Case {
        int method, level;
        const char* password;
        uint32_t compressedSize;
    } const cases[] = {
        {8, -1, "", 2}, {8, 1, "", 2}, {8, 6, "", 2}, {8, 9, "", 2}, {8, -1, "pw", 14}, {8, 9, "pw", 14},
        {0, 0, "", 0},  {0, 0, "pw", 12},
    };
    for (const Case& c : cases) {
        MemoryArchive a;
        ASSERT_EQ(a.add("empty", "", c.method, c.level, c.password), kZipOK);
        ASSERT_EQ(a.close(), kZipOK);
        Archive archive = parseArchive(a.file->bytes);
        const Entry& e = archive.list[0];
        EXPECT_EQ(e.crc, 0u);
        EXPECT_EQ(e.size, 0u);
        EXPECT_EQ(e.compressedSize, c.compressedSize);
        std::string data = entryData(a.file->bytes, e);
        // Decryption runs over the header as well, because it advances the cipher's keys; only
        // then are those 12 bytes dropped.
        if (*c.password)
            data = decrypt(data, c.password).substr(12);
        EXPECT_EQ(data, c.method == 8 ? std::string("\x03\x00", 2) : std::string());
    }
}

TEST(ZipWriter, NamesAreStoredAsGivenInUTF8)
{
    // An empty name is stored as "-", backslashes are kept, and 4095 bytes is the longest name
    // taken. The expected literal is split before the "e" so that the hex escape does not swallow
    // that letter.
    struct Case {
        KVXString name;
        std::string stored;
    } const cases[] = {
        {KVXString(), "-"},
        {KVXString(u"Sheet 1\\descriptor.xml"), "Sheet 1\\descriptor.xml"},
        {KVXString(u"Gr\u00f6\u00dfe \u65e5\u672c.xml"), "Gr\xc3\xb6\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac.xml"},
        {KVXString(std::string(4095, 'n').c_str()), std::string(4095, 'n')},
    };
    MemoryArchive a;
    for (const Case& c : cases) {
        ASSERT_EQ(zipOpenEntry(a.archive, c.name, nullptr, nullptr, 0, nullptr, 0, KVXString(), 8, -1, KVXString()),
                  kZipOK);
        ASSERT_EQ(zipCloseEntry(a.archive), kZipOK);
    }
    ASSERT_EQ(a.close(), kZipOK);
    Archive archive = parseArchive(a.file->bytes);
    ASSERT_EQ(archive.list.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(archive.list[i].name, cases[i].stored);
        // Bit 11 would declare the name to be UTF-8. It stays clear even for the name with
        // non-ASCII letters.
        EXPECT_EQ(archive.list[i].flags & 0x800, 0u);
    }
}

TEST(ZipWriter, TextsThatDoNotFitTheirBuffersAreRefusedBeforeAnythingIsWritten)
{
    // Each refused text is one byte over its limit: 4095 for a name, 1023 for a comment or
    // password.
    KVXString longName(std::string(4096, 'n').c_str());
    KVXString fitting(std::string(1023, 'c').c_str());
    KVXString tooLong(std::string(1024, 'c').c_str());
    MemoryArchive a;
    ASSERT_EQ(a.add("first", "kept"), kZipOK);
    // Measured after the first entry is closed, so any byte added by a refused open would show as
    // growth.
    size_t written = a.file->bytes.size();
    auto openWith = [&](const KVXString& name, const KVXString& comment, const KVXString& password) {
        return zipOpenEntry(a.archive, name, nullptr, nullptr, 0, nullptr, 0, comment, 8, -1, password);
    };
    EXPECT_KVX_THROW(openWith(longName, KVXString(), KVXString()), KVXOverflowException, u"Buffer too small");
    EXPECT_KVX_THROW(openWith(KVXString("n"), tooLong, KVXString()), KVXOverflowException, u"Buffer too small");
    EXPECT_KVX_THROW(openWith(KVXString("n"), KVXString(), tooLong), KVXOverflowException, u"Buffer too small");
    EXPECT_EQ(a.file->bytes.size(), written);
    // The refused opens must not leave an entry half open, so there is nothing to write to.
    EXPECT_EQ(zipWriteEntry(a.archive, "x", 1), kZipBadParameter);
    // The archive stays usable; the longest texts that fit are taken.
    ASSERT_EQ(openWith(KVXString("second"), fitting, fitting), kZipOK);
    ASSERT_EQ(zipCloseEntry(a.archive), kZipOK);
    ASSERT_EQ(a.close(), kZipOK);
    Archive archive = parseArchive(a.file->bytes);
    ASSERT_EQ(archive.list.size(), 2u);
    EXPECT_EQ(archive.list[1].comment, std::string(1023, 'c'));
    EXPECT_EQ(archive.list[1].flags & 1, 1u);
}

TEST(ZipWriter, EntriesOfEverySizeRoundTrip)
{
    // The sizes include one below, at and one above 16384, where off-by-one errors in buffer
    // handling would show, and larger ones that take many rounds.
    const size_t sizes[] = {1, 100, 16383, 16384, 16385, 40000, 300000};
    struct Mode {
        int method, level;
    } const modes[] = {{8, -1}, {8, 0}, {8, 1}, {8, 9}, {0, 0}};
    MemoryArchive a("(KVX V06.11)");
    std::vector<std::string> written;
    uint32_t seed = 1;
    for (const Mode& m : modes) {
        for (size_t size : sizes) {
            // Half text and half random, so deflate meets data that shrinks and data that does
            // not. Size 1 gives no text and one random byte. The changing seed keeps entries from
            // sharing random data, so mixed-up entries would be noticed.
            std::string data = textBytes(size / 2) + randomBytes(size - size / 2, seed++);
            std::string name = "e" + std::to_string(written.size());
            ASSERT_EQ(a.open(name, m.method, m.level), kZipOK);
            // Uneven pieces, so that writes straddle the buffer.
            for (size_t at = 0; at < data.size(); at += 7777)
                ASSERT_EQ(zipWriteEntry(a.archive, data.data() + at, std::min<size_t>(7777, data.size() - at)), kZipOK);
            ASSERT_EQ(zipCloseEntry(a.archive), kZipOK);
            written.push_back(data);
        }
    }
    EXPECT_EQ(zipEntryCount(a.archive), written.size());
    ASSERT_EQ(a.close(), kZipOK);
    Archive archive = parseArchive(a.file->bytes);
    ASSERT_EQ(archive.list.size(), written.size());
    // Walks the file from the 12-byte prefix: each entry must start where the previous data ended,
    // and the last must end at the directory. This rules out gaps and overlaps.
    size_t next = 12;
    for (size_t i = 0; i < written.size(); ++i) {
        const Entry& e = archive.list[i];
        EXPECT_EQ(e.localOffset, next) << "entries follow one another";
        next = e.dataOffset + e.compressedSize;
        EXPECT_EQ(e.crc, crcOf(written[i]));
        EXPECT_EQ(e.size, written[i].size());
        EXPECT_EQ(e.local.crc, e.crc);
        EXPECT_EQ(e.local.compressedSize, e.compressedSize);
        EXPECT_EQ(e.local.size, e.size);
        std::string data = entryData(a.file->bytes, e);
        EXPECT_EQ(e.method == 8 ? rawInflate(data) : data, written[i]) << e.name;
    }
    EXPECT_EQ(next, archive.directoryOffset);
}

TEST(ZipWriter, FileInformationGivesDateAndAttributes)
{
    // Months count from 0, so 2 is March and is stored as 3. A nonzero dosDate replaces all the
    // separate date and time fields.
    auto info = [](uint32_t year, uint32_t month, uint32_t dosDate) {
        tZipFileInfo i{};
        i.year = year;
        i.month = month;
        i.day = 17;
        i.hour = 13;
        i.minute = 45;
        i.second = 31;
        i.dosDate = dosDate;
        i.internalAttributes = 1;
        i.externalAttributes = 0x81A40000u;
        return i;
    };
    // 13:45:31 packs to 26624 + 1440 + 15 = 28079. The 31 seconds are halved to 15, so the odd
    // second is lost.
    uint32_t time = 13 * 2048 + 45 * 32 + 15;
    struct Case {
        tZipFileInfo info;
        uint32_t dosTime;
    } const cases[] = {
        {info(2024, 2, 0), ((44u * 512 + 3 * 32 + 17) << 16) | time},  // calendar year
        {info(124, 2, 0), ((44u * 512 + 3 * 32 + 17) << 16) | time},   // years since 1900
        {info(1980, 0, 0), ((0u * 512 + 1 * 32 + 17) << 16) | time},   // the first DOS year
        {info(5, 11, 0), ((5u * 512 + 12 * 32 + 17) << 16) | time},    // years since 1980
        {info(2200, 0, 0), ((127u * 512 + 1 * 32 + 17) << 16) | time}, // beyond the last DOS year
        {info(2024, 2, 0x12345678u), 0x12345678u},                     // ready-made
    };
    for (const Case& c : cases) {
        MemoryArchive a;
        ASSERT_EQ(a.open("f", 8, -1, "", &c.info), kZipOK);
        ASSERT_EQ(zipCloseEntry(a.archive), kZipOK);
        ASSERT_EQ(a.close(), kZipOK);
        const Entry e = parseArchive(a.file->bytes).list[0];
        EXPECT_EQ(e.dosTime, c.dosTime);
        EXPECT_EQ(e.local.dosTime, c.dosTime);
        EXPECT_EQ(e.internalAttributes, 1u);
        EXPECT_EQ(e.externalAttributes, 0x81A40000u);
    }
}

TEST(ZipWriter, BadParametersAreRefusedAndLeaveTheArchiveUsable)
{
    MemoryArchive a;
    // Only four bytes exist, although two cases below claim 0x10000. Those calls must be refused
    // on the length alone, before the field is read.
    char extra[4] = {1, 2, 3, 4};
    // Covers methods other than 0 and 8, levels outside -1 to 9, a null extra field with a nonzero
    // length, and lengths that do not fit the 16-bit field, whose maximum is 65535.
    struct Case {
        int method, level;
        const void* localExtra;
        uint32_t localLength;
        const void* centralExtra;
        uint32_t centralLength;
    } const cases[] = {
        {1, -1, nullptr, 0, nullptr, 0},  {12, -1, nullptr, 0, nullptr, 0}, {8, 10, nullptr, 0, nullptr, 0},
        {8, -2, nullptr, 0, nullptr, 0},  {8, -1, nullptr, 4, nullptr, 0},  {8, -1, nullptr, 0, nullptr, 4},
        {8, -1, extra, 0x10000, nullptr, 0}, {8, -1, nullptr, 0, extra, 0x10000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zipOpenEntry(a.archive, KVXString("x"), nullptr, c.localExtra, c.localLength, c.centralExtra,
                               c.centralLength, KVXString(), c.method, c.level, KVXString()),
                  kZipBadParameter);
    EXPECT_EQ(zipOpenEntry(nullptr, KVXString("x"), nullptr, nullptr, 0, nullptr, 0, KVXString(), 8, -1, KVXString()),
              kZipBadParameter);
    EXPECT_EQ(zipWriteEntry(a.archive, "x", 1), kZipBadParameter);
    EXPECT_EQ(zipWriteEntry(nullptr, "x", 1), kZipBadParameter);
    EXPECT_EQ(zipCloseEntry(a.archive), kZipBadParameter);
    EXPECT_EQ(zipCloseEntry(nullptr), kZipBadParameter);
    EXPECT_EQ(zipCloseArchive(nullptr, nullptr), kZipBadParameter);
    // None of the refused calls may have written a byte, so the entry that follows starts a clean
    // archive.
    EXPECT_TRUE(a.file->bytes.empty());

    // Extra fields and a comment given by the caller are written as given.
    ASSERT_EQ(zipOpenEntry(a.archive, KVXString("x"), nullptr, extra, 4, "cdx", 3, KVXString(u"note"), 8, -1,
                           KVXString()),
              kZipOK);
    ASSERT_EQ(zipWriteEntry(a.archive, "abc", 3), kZipOK);
    ASSERT_EQ(zipCloseEntry(a.archive), kZipOK);
    ASSERT_EQ(a.close(), kZipOK);
    Archive archive = parseArchive(a.file->bytes);
    ASSERT_EQ(archive.list.size(), 1u);
    // The local and directory extra fields are independent; different contents show that neither
    // is copied into the other.
    EXPECT_EQ(archive.list[0].localExtra, std::string(extra, 4));
    EXPECT_EQ(archive.list[0].extra, "cdx");
    EXPECT_EQ(archive.list[0].comment, "note");
}

TEST(ZipWriter, OpeningAnEntryClosesTheOpenOne)
{
    MemoryArchive a;
    ASSERT_EQ(a.open("first"), kZipOK);
    ASSERT_EQ(zipWriteEntry(a.archive, "one", 3), kZipOK);
    // There is no close before this open or before closing the archive. Each must finish the
    // pending entry itself, or its data and sizes would be lost.
    ASSERT_EQ(a.open("second"), kZipOK);
    ASSERT_EQ(zipWriteEntry(a.archive, "two", 3), kZipOK);
    ASSERT_EQ(a.close(), kZipOK);
    EXPECT_EQ(inflatedEntries(a.file->bytes), (std::vector<std::string>{"one", "two"}));
}

// The end record counts entries in 16 bits, so 65535 is the highest count it can state. Empty
// stored entries keep the archive small.
TEST(ZipWriter, AtMost65535Entries)
{
    MemoryArchive a;
    for (uint32_t i = 0; i < kZipMaxEntries; ++i) {
        ASSERT_EQ(a.open("", 0, 0), kZipOK);
        ASSERT_EQ(zipCloseEntry(a.archive), kZipOK);
    }
    size_t written = a.file->bytes.size();
    // Reaching the limit is a refusal, not a failure: nothing is written and the archive still
    // closes properly.
    EXPECT_EQ(a.open("one too many", 0, 0), kZipTooManyEntries);
    EXPECT_EQ(a.file->bytes.size(), written);
    ASSERT_EQ(a.close(), kZipOK);
    Archive archive = parseArchive(a.file->bytes);
    EXPECT_EQ(archive.entries, 65535u);
    EXPECT_EQ(archive.list.size(), 65535u);

    KVXTestTempDir dir;
    kvxWriteFile(dir.file("many.zip"), a.file->bytes);
    CommandResult unzip = runCommand("unzip -tq " + dir.file("many.zip"));
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;
}

TEST(ZipWriter, OffsetsBeyond32BitsAreRefused)
{
    // The descriptor starts just below the limit, as if that much had been written before.
    {
        // Leaves 200 bytes below the limit. The small entry and the next header fit, but the 300
        // stored bytes run past it, which is reported when that entry is closed.
        MemoryArchive a("", kZipMaxSize - 200);
        ASSERT_EQ(a.add("small", "fits"), kZipOK);
        ASSERT_EQ(a.open("big", 0, 0), kZipOK);
        std::string data(300, 'x');
        ASSERT_EQ(zipWriteEntry(a.archive, data.data(), data.size()), kZipOK);
        EXPECT_EQ(zipCloseEntry(a.archive), kZipTooLarge);
        // The entry that failed is not counted, and from here on the archive answers with the
        // general write error.
        EXPECT_EQ(zipEntryCount(a.archive), 1u);
        EXPECT_EQ(a.open("after"), kZipWriteError);
        EXPECT_EQ(a.close(), kZipWriteError);
    }
    {
        // Already past the limit, so no entry can be given a valid offset, and neither can the
        // directory when the archive is closed.
        MemoryArchive a("", kZipMaxSize + 1);
        EXPECT_EQ(a.open("x"), kZipTooLarge);
        EXPECT_EQ(a.close(), kZipTooLarge);
        EXPECT_TRUE(a.file->bytes.empty());
    }
    {
        // Here the offsets of both the entry and the directory still fit, though they lie close to
        // the limit.
        MemoryArchive a("", kZipMaxSize - 100);
        ASSERT_EQ(a.add("last", "fits"), kZipOK);
        ASSERT_EQ(a.close(), kZipOK);
        const std::string& b = a.file->bytes;
        // Removing the 22-byte end record and the single directory record, 46 bytes plus the
        // 4-letter name, leaves the length of the entry, which is also where the directory starts
        // in the captured bytes.
        size_t entryBytes = b.size() - 22 - (46 + 4);
        // The local header offset is at byte 42 of a directory record. It includes the base,
        // although the captured bytes start at 0.
        EXPECT_EQ(le32(b, entryBytes + 42), uint32_t(kZipMaxSize - 100));
        EXPECT_EQ(le32(b, b.size() - 22 + 16), uint32_t(kZipMaxSize - 100 + entryBytes));
    }
}

TEST(ZipWriter, SizesBeyond32BitsAreRefusedBeforeAnyByteIsTaken)
{
    // Five GiB of address space that faults when touched.
    const size_t huge = size_t(5) << 30;
    // PROT_NONE makes any read crash the test, which proves that the size is checked before the
    // data is touched. Without reserved memory, the region costs only address space.
    void* region = mmap(nullptr, huge, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    for (int method : {0, 8}) {
        MemoryArchive a;
        ASSERT_EQ(a.add("before", "kept"), kZipOK);
        ASSERT_EQ(a.open("huge", method, 1), kZipOK);
        ASSERT_EQ(zipWriteEntry(a.archive, "ab", 2), kZipOK);
        EXPECT_EQ(zipWriteEntry(a.archive, region, huge), kZipTooLarge);
        // The earlier refusal has already failed the entry, so this call must return before
        // reading the region too.
        EXPECT_EQ(zipWriteEntry(a.archive, region, size_t(kZipMaxSize) - 1), kZipWriteError);
        EXPECT_EQ(zipCloseEntry(a.archive), kZipWriteError);
        // Only the entry completed before the failure is counted.
        EXPECT_EQ(zipEntryCount(a.archive), 1u);
        EXPECT_EQ(a.close(), kZipWriteError);
    }
    munmap(region, huge);
}

TEST(ZipWriter, FailedWritesAreReportedAndNoLaterStepSucceeds)
{
    std::string big = randomBytes(100000, 3);
    // Learn the full length first, then fail at points across the archive.
    MemoryArchive whole;
    ASSERT_EQ(whole.add("a", "small"), kZipOK);
    ASSERT_EQ(whole.add("b", big), kZipOK);
    ASSERT_EQ(whole.add("c", "small"), kZipOK);
    ASSERT_EQ(whole.close(), kZipOK);
    // The length lets the failure points be placed from the end. The last 22 bytes are the end
    // record and the three directory records before it take 47 bytes each, so total - 80 falls in
    // the directory, total - 10 and total - 1 in the end record, and 20000 in the large entry.
    const int64_t total = int64_t(whole.file->bytes.size());
    for (bool shortWrite : {true, false}) {
        for (int64_t failAt : {int64_t(0), int64_t(40), int64_t(20000), total - 80, total - 10, total - 1}) {
            MemoryArchive a;
            a.file->failWriteAfter = failAt;
            a.file->shortWrite = shortWrite;
            bool raised = false;
            int firstError = kZipOK;
            uint32_t closedEntries = 0;
            try {
                const std::pair<const char*, const std::string*> entries[] = {
                    {"a", nullptr}, {"b", &big}, {"c", nullptr}};
                for (const auto& entry : entries) {
                    std::string data = entry.second ? *entry.second : std::string("small");
                    // The loop goes on after an error on purpose, to see that later entries do not
                    // appear to succeed.
                    int err = a.add(entry.first, data);
                    if (err == kZipOK)
                        ++closedEntries;
                    else if (firstError == kZipOK)
                        firstError = err;
                }
                EXPECT_EQ(zipEntryCount(a.archive), closedEntries);
                int err = a.close();
                // When every entry seemed fine, the failure lay in what the close still had to
                // write, so the close must be the one to report it.
                if (firstError == kZipOK) {
                    firstError = err;
                } else {
                    EXPECT_EQ(err, kZipWriteError) << "a later close reported success";
                }
            } catch (const KVXIOException& e) {
                raised = true;
                EXPECT_EQ(wide(e.message()), u"File write error");
                // Still set when an entry call raised the error. When close() raised it, the
                // pointer was already cleared and there is nothing left to close.
                if (a.archive) {
                    EXPECT_EQ(a.close(), kZipWriteError);
                }
            }
            EXPECT_TRUE(raised || firstError != kZipOK) << "failure at " << failAt << " went unnoticed";
            // A short write is reported through the return value, so an error code must have been
            // recorded.
            if (shortWrite) {
                EXPECT_EQ(firstError, kZipWriteError);
            }
            // Holds on every path, whether the close succeeded, returned an error or raised one.
            EXPECT_TRUE(a.file->released);
        }
    }
}

TEST(ZipWriter, PackagesAreReadByUnzipAndPython)
{
    // 100 MiB from one block repeated: cheap to make. Without a password the
    // block is random, which still gives deflate real work; with one it is
    // short-period text, so that Python's slow decryption has little to do.
    const std::string randomBlock = randomBytes(16384, 11);
    std::string textBlock;
    while (textBlock.size() < 16384)
        textBlock += "KVX!";
    // 6400 blocks of 16384 bytes.
    const size_t bigSize = size_t(100) << 20;
    struct Item {
        KVXString name;
        std::string stored;
        std::string data;
        bool big;
    };
    // The large item has no data here because its blocks are generated while writing; its size and
    // checksum are worked out alongside.
    const Item items[] = {
        {KVXString(u"manifest.xml"), "manifest.xml", textBytes(5000), false},
        {KVXString(u"Sheet 1\\descriptor.xml"), "Sheet 1\\descriptor.xml", textBytes(700), false},
        {KVXString(u"{4E1C}.TYPEINFO"), "{4E1C}.TYPEINFO", "", false},
        {KVXString(), "-", "", false},
        {KVXString(u"Sheet 1\\noise.bin"), "Sheet 1\\noise.bin", randomBytes(60000, 12), false},
        {KVXString(u"Sheet 1\\large.bin"), "Sheet 1\\large.bin", "", true},
    };
    KVXTestTempDir dir;
    for (std::string password : {std::string(), std::string("s3cret pass")}) {
        std::string path = dir.file(password.empty() ? "plain.kvx" : "locked.kvx");
        tZipArchive* archive = zipOpenWithHeader(KVXString(path.c_str()), 6, 20);
        ASSERT_NE(archive, nullptr);
        // Python's testzip returns None when every entry reads back with the right checksum. The
        // lines added below must match its output in the same order as the entries.
        std::string expectedPython = "testzip None\n";
        for (const Item& item : items) {
            // Each item gets its own stream over the shared archive. Closing the stream ends the
            // entry only, and the archive is closed once after the loop.
            KVXZippingOutputStream stream(archive, -1);
            stream.open(item.name, KVXString(password.c_str()), true);
            uint32_t crc = 0;
            uint64_t size = 0;
            if (item.big) {
                const std::string& block = password.empty() ? randomBlock : textBlock;
                for (size_t at = 0; at < bigSize; at += block.size()) {
                    stream.write(block.data(), block.size());
                    // The running checksum is fed back in, so the result covers all blocks as one
                    // stream.
                    crc = uint32_t(crc32_z(crc, reinterpret_cast<const Bytef*>(block.data()), block.size()));
                }
                size = bigSize;
            } else {
                EXPECT_EQ(stream.write(item.data.data(), item.data.size()), item.data.size());
                crc = crcOf(item.data);
                size = item.data.size();
            }
            stream.close();
            expectedPython += pythonLine(item.stored, size, crc);
        }
        ASSERT_EQ(zipCloseArchive(archive, nullptr), kZipOK);

        CommandResult unzip = unzipTest(path, password);
        EXPECT_EQ(unzip.status, 0) << unzip.output;
        EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;
        CommandResult python = pythonRead(path, password);
        EXPECT_EQ(python.status, 0);
        EXPECT_EQ(python.output, expectedPython);

        std::string bytes = kvxReadFile(path);
        ASSERT_EQ(bytes.substr(0, 12), "(KVX V06.20)");
        Archive parsed = parseArchive(bytes);
        ASSERT_EQ(parsed.list.size(), std::size(items));
        EXPECT_EQ(parsed.list[0].localOffset, 12u);
        for (size_t i = 0; i < parsed.list.size(); ++i) {
            const Entry& e = parsed.list[i];
            EXPECT_EQ(e.name, items[i].stored);
            std::string data = entryData(bytes, e);
            if (!password.empty())
                data = decrypt(data, password).substr(12);
            // Inflates the data again and checks it against the directory, which also covers the
            // large entry, whose contents are not held in memory for comparison.
            auto inflated = rawInflateSizeAndCrc(data);
            EXPECT_EQ(inflated.first, e.size);
            EXPECT_EQ(inflated.second, e.crc);
            if (!items[i].big) {
                EXPECT_EQ(e.size, items[i].data.size());
                EXPECT_EQ(e.crc, crcOf(items[i].data));
            }
        }
    }
}

TEST(ZipWriter, StoredEntriesAreCopiedByteForByte)
{
    // Entries of one archive (plain and encrypted, small and beyond one
    // buffer) copied into another as they are stored.
    const std::string small = textBytes(300), large = randomBytes(100000, 5);
    MemoryArchive from;
    ASSERT_EQ(from.add("small", small, 8, 9), kZipOK);
    ASSERT_EQ(from.add("large", large, 8, 9), kZipOK);
    ASSERT_EQ(from.add("locked", large, 8, 9, "pw"), kZipOK);
    ASSERT_EQ(from.close(), kZipOK);
    const Archive source = parseArchive(from.file->bytes);

    MemoryArchive to("(KVX V06.20)");
    for (const Entry& e : source.list) {
        // Describes the bytes as they already are, compressed and perhaps encrypted. The copy
        // needs no password, since the encryption header travels with the data.
        tZipStoredEntry stored;
        stored.method = uint16_t(e.method);
        stored.encrypted = e.flags & 1;
        stored.crc = e.crc;
        stored.compressedSize = e.compressedSize;
        stored.size = e.size;
        // With flag bit 3 set, readers check the password against the DOS time, so an encrypted
        // copy with a new time could be rejected.
        stored.dosDateTime = e.dosTime;
        // Level 1 compresses nothing here and only selects the flags. The source used level 9, so
        // the copy's flags show which level was applied.
        ASSERT_EQ(zipOpenStoredEntry(to.archive, KVXString(("copy of " + e.name).c_str()), stored, 1), kZipOK);
        const std::string data = entryData(from.file->bytes, e);
        // In pieces smaller and larger than the write buffer.
        ASSERT_EQ(zipWriteEntry(to.archive, data.data(), std::min<size_t>(100, data.size())), kZipOK);
        // Without this test, data of fewer than 100 bytes would make the unsigned subtraction wrap
        // to a huge length.
        if (data.size() > 100) {
            ASSERT_EQ(zipWriteEntry(to.archive, data.data() + 100, data.size() - 100), kZipOK);
        }
        ASSERT_EQ(zipCloseEntry(to.archive), kZipOK);
    }
    ASSERT_EQ(to.close(), kZipOK);
    const Archive copy = parseArchive(to.file->bytes);
    ASSERT_EQ(copy.list.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const Entry &was = source.list[i], &is = copy.list[i];
        SCOPED_TRACE(was.name);
        EXPECT_EQ(entryData(to.file->bytes, is), entryData(from.file->bytes, was));
        EXPECT_EQ(is.crc, was.crc);
        EXPECT_EQ(is.size, was.size);
        EXPECT_EQ(is.dosTime, was.dosTime);
        // The flags of the copy's level, with encryption's bits.
        EXPECT_EQ(is.flags, (was.flags & 1 ? 9u : 0u) | 6u);
        EXPECT_EQ(is.local.crc, was.crc);
        EXPECT_EQ(is.local.compressedSize, was.compressedSize);
    }
    KVXTestTempDir dir;
    const std::string path = dir.file("copy.kvx");
    kvxWriteFile(path, to.file->bytes);
    EXPECT_EQ(unzipTest(path, "pw").status, 0) << unzipTest(path, "pw").output;
}

TEST(ZipWriter, AStoredEntryTakesExactlyItsStoredCount)
{
    const std::string data = randomBytes(5000, 9);
    // Only the count of stored bytes matters here. The random data is not a deflate stream, and
    // the checksum covers all 5000 bytes, not the part written.
    tZipStoredEntry stored;
    stored.crc = crcOf(data);
    stored.compressedSize = 4000;
    stored.size = 5000;
    {
        MemoryArchive a;
        ASSERT_EQ(zipOpenStoredEntry(a.archive, KVXString("short"), stored, -1), kZipOK);
        ASSERT_EQ(zipWriteEntry(a.archive, data.data(), 3999), kZipOK);
        // One byte short can be noticed only at the close, because more data might still have
        // come.
        EXPECT_NE(zipCloseEntry(a.archive), kZipOK);
        EXPECT_NE(a.close(), kZipOK);
    }
    {
        MemoryArchive a;
        ASSERT_EQ(zipOpenStoredEntry(a.archive, KVXString("long"), stored, -1), kZipOK);
        // One byte too many is refused by the write itself, and the archive cannot be closed
        // successfully afterwards.
        EXPECT_NE(zipWriteEntry(a.archive, data.data(), 4001), kZipOK);
        EXPECT_NE(a.close(), kZipOK);
    }
    stored.encrypted = true;
    // An encrypted entry holds at least its 12-byte header, so 11 bytes cannot be valid and the
    // open refuses them.
    stored.compressedSize = 11;
    MemoryArchive a;
    EXPECT_EQ(zipOpenStoredEntry(a.archive, KVXString("no header"), stored, -1), kZipBadParameter);
}
