/*
 * Tests the password encryption of the zip writer through the bytes of finished archives, through
 * the key functions called directly, and through unzip and Python run on real files. The
 * byte-level tests build an archive in memory with writeArchive, take it apart with parseArchive
 * and undo the encryption with decrypt from the support header. An encrypted entry's data begins
 * with a 12-byte encryption header, and the deflated or stored content follows it, so the checks
 * cut at offset 12 throughout.
 */
#include "ZipTestSupport.h"

#include "kvxcore/zip/ZipCrypt.h"


using namespace KVXCore;
using namespace kvxziptest;

namespace {

// Writes one archive of the given entries under one password and returns its bytes.
std::string writeArchive(const std::vector<std::pair<std::string, std::string>>& entries, const KVXString& password,
                         int method = 8, int level = -1)
{
    auto file = std::make_shared<MemoryFile>();
    tZipArchive* archive = zipOpenDescriptorWithPrefix(new MemoryDescriptor(file), "(KVX V06.20)", 12);
    EXPECT_NE(archive, nullptr);
    for (const auto& entry : entries) {
        EXPECT_EQ(zipOpenEntry(archive, KVXString(entry.first.c_str()), nullptr, nullptr, 0, nullptr, 0, KVXString(),
                               method, level, password),
                  kZipOK);
        EXPECT_EQ(zipWriteEntry(archive, entry.second.data(), entry.second.size()), kZipOK);
        EXPECT_EQ(zipCloseEntry(archive), kZipOK);
    }
    // The central directory and end record go out here, so the bytes form a complete archive only
    // after this call. They stay readable because the test shares the MemoryFile with the
    // descriptor.
    EXPECT_EQ(zipCloseArchive(archive, nullptr), kZipOK);
    return file->bytes;
}

} // namespace

TEST(ZipEncryption, EntriesDecryptAndCarryTheirSizesTwice)
{
    const std::string password = "package password";
    // Small entries go out whole; the larger ones have their header patched after the data.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"manifest.xml", randomBytes(3000, 1)}, {"empty", ""}, {"big", randomBytes(200000, 2)}, {"tail", "x"}};
    // Method 0 takes the same path without deflate, which shows that encryption and the patched
    // sizes do not depend on compression.
    for (int method : {8, 0}) {
        std::string bytes = writeArchive(entries, KVXString(password.c_str()), method, 9);
        Archive archive = parseArchive(bytes);
        ASSERT_EQ(archive.list.size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = archive.list[i];
            // 11 is 1 (encrypted) + 2 (maximum compression) + 8 (data descriptor). The level bits
            // are set even for the stored entries of method 0.
            EXPECT_EQ(e.flags, 11u); // level 9, encrypted, data descriptor
            EXPECT_EQ(e.crc, crcOf(entries[i].second));
            EXPECT_EQ(e.size, entries[i].second.size());
            // The descriptor flag would allow zeros here, but the local header must repeat the
            // final values of the central directory.
            EXPECT_EQ(e.local.crc, e.crc);
            EXPECT_EQ(e.local.compressedSize, e.compressedSize);
            EXPECT_EQ(e.local.size, e.size);

            std::string plain = decrypt(entryData(bytes, e), password);
            // Guards the indexing of bytes 10 and 11 and the cut at 12. Even the empty entry has a
            // full header.
            ASSERT_GE(plain.size(), 12u);
            // The check bytes: low and high byte of the DOS time.
            EXPECT_EQ(uint8_t(plain[10]), e.dosTime & 0xFF);
            // dosTime is read as 32 bits with the date in the upper half, so bits 8 to 15 are the
            // high byte of the time.
            EXPECT_EQ(uint8_t(plain[11]), (e.dosTime >> 8) & 0xFF);
            std::string data = plain.substr(12);
            EXPECT_EQ(method == 8 ? rawInflate(data) : data, entries[i].second);
            // Stored data grows by the header alone: 3000 bytes take 3012, and the empty entry
            // takes 12.
            if (method == 0) {
                EXPECT_EQ(e.compressedSize, e.size + 12);
            }

            // The data descriptor follows the data.
            size_t at = e.dataOffset + e.compressedSize;
            EXPECT_EQ(bytes.substr(at, 4), std::string("PK\x07\x08", 4));
            EXPECT_EQ(le32(bytes, at + 4), e.crc);
            EXPECT_EQ(le32(bytes, at + 8), e.compressedSize);
            EXPECT_EQ(le32(bytes, at + 12), e.size);
        }
        // Nothing of the plain text shows in the file.
        EXPECT_EQ(bytes.find(entries[0].second.substr(0, 16)), std::string::npos);
    }
}

TEST(ZipEncryption, CompressedSizeCountsTheHeader)
{
    std::string data = randomBytes(50000, 3);
    std::string plainBytes = writeArchive({{"a", data}}, KVXString());
    std::string lockedBytes = writeArchive({{"a", data}}, KVXString(u"pw"));
    Entry plain = parseArchive(plainBytes).list[0];
    Entry locked = parseArchive(lockedBytes).list[0];
    EXPECT_EQ(locked.compressedSize, plain.compressedSize + 12);
    // Past the header the decrypted bytes equal the whole unencrypted deflate stream, so
    // encryption works on the compressed output and leaves it unaltered.
    EXPECT_EQ(decrypt(entryData(lockedBytes, locked), "pw").substr(12), entryData(plainBytes, plain));
}

TEST(ZipEncryption, EveryHeaderHasItsOwnRandomBytes)
{
    // Same password, same data, same second: the keystreams must still differ.
    const std::string data = randomBytes(1000, 4);
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 8; ++i)
        entries.push_back({"e" + std::to_string(i), data});
    std::string bytes = writeArchive(entries, KVXString(u"same"));
    bytes += writeArchive(entries, KVXString(u"same"));
    std::vector<std::string> headers, bodies;
    size_t at = 0;
    for (int archiveIndex = 0; archiveIndex < 2; ++archiveIndex) {
        // Cuts one archive out of the joined bytes: from its start to the end record's signature
        // plus the record's 22 bytes. Each must be parsed alone because its offsets count from its
        // own start.
        std::string one = bytes.substr(at, bytes.find(std::string("PK\x05\x06", 4), at) + 22 - at);
        at += one.size();
        Archive archive = parseArchive(one);
        for (const Entry& e : archive.list) {
            std::string encrypted = entryData(one, e);
            // Only ten bytes are compared, because bytes 10 and 11 hold the DOS time and may be
            // equal in every entry.
            headers.push_back(decrypt(encrypted, "same").substr(0, 10));
            bodies.push_back(encrypted.substr(12));
        }
    }
    for (size_t i = 0; i < headers.size(); ++i) {
        // Compares each pair once, across both archives: 16 entries give 120 pairs.
        for (size_t j = i + 1; j < headers.size(); ++j) {
            EXPECT_NE(headers[i], headers[j]);
            EXPECT_NE(bodies[i], bodies[j]);
        }
    }
}

TEST(ZipEncryption, KeysFollowTheTextUpToItsFirstZeroByte)
{
    tZipKeys a, b, fresh;
    zipInitKeys("abc", a);
    zipInitKeys("abc\0def", b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    zipInitKeys("", fresh);
    // decrypt starts from these same three constants before it mixes in the password.
    EXPECT_EQ(fresh.key[0], 0x12345678u);
    EXPECT_EQ(fresh.key[1], 0x23456789u);
    EXPECT_EQ(fresh.key[2], 0x34567890u);
    zipInitKeys(nullptr, b);
    EXPECT_EQ(std::memcmp(&fresh, &b, sizeof b), 0);

    // Encrypting in pieces equals encrypting at once: the keys run on.
    std::string data = randomBytes(1000, 5);
    std::string whole = data, pieces = data;
    zipInitKeys("k", a);
    zipEncryptBytes(reinterpret_cast<uint8_t*>(&whole[0]), whole.size(), a);
    zipInitKeys("k", b);
    // Splits the 1000 bytes into 333 and 667. Each byte changes the keys for the next one, so b
    // must be carried into the second call and not set up again.
    zipEncryptBytes(reinterpret_cast<uint8_t*>(&pieces[0]), 333, b);
    zipEncryptBytes(reinterpret_cast<uint8_t*>(&pieces[333]), pieces.size() - 333, b);
    EXPECT_EQ(whole, pieces);
    EXPECT_EQ(decrypt(whole, "k"), data);
}

TEST(ZipEncryption, PasswordsAreReadByUnzipAndPython)
{
    KVXString withZero;
    // The explicit length 7 keeps the zero byte and the text behind it in the string; readers must
    // still succeed with just "abc".
    withZero.assign("abc\0def", 7);
    struct Case {
        KVXString password;
        std::string bytes; // what readers are given
    } const cases[] = {
        {KVXString(u"s3cret"), "s3cret"},
        {KVXString(u"p\u00e4ssw\u00f6rd"), "p\xc3\xa4ssw\xc3\xb6rd"},
        {withZero, "abc"},
        {KVXString(std::string(1023, 'p').c_str()), std::string(1023, 'p')},
    };
    KVXTestTempDir dir;
    const std::string data = randomBytes(5000, 6);
    bool first = true;
    for (const Case& c : cases) {
        std::string path = dir.file("locked.zip");
        kvxWriteFile(path, writeArchive({{"Sheet 1\\descriptor.xml", data}, {"empty", ""}}, c.password));
        CommandResult unzip = unzipTest(path, c.bytes);
        EXPECT_EQ(unzip.status, 0) << unzip.output;
        CommandResult python = pythonRead(path, c.bytes);
        // The whole output must match, and runCommand merges the error stream into it, so a
        // warning from Python would fail the test too.
        EXPECT_EQ(python.output, "testzip None\n" + pythonLine("Sheet 1\\descriptor.xml", data.size(), crcOf(data)) +
                                     pythonLine("empty", 0, 0));
        // One case is enough here: the first gives the readers "s3cretx" for an archive locked
        // with "s3cret".
        if (first) {
            // A wrong password is refused.
            EXPECT_NE(pythonRead(path, c.bytes + "x").status, 0);
            EXPECT_NE(unzipTest(path, c.bytes + "x").status, 0);
            first = false;
        }
    }
}

TEST(ZipEncryption, ExpandedPasswordEntriesAreNotSupported)
{
    auto file = std::make_shared<MemoryFile>();
    tZipArchive* archive = zipOpenDescriptorWithPrefix(new MemoryDescriptor(file), nullptr, 0);
    const char mark[4] = {'K', 'V', 'X', char(0x80)};
    // The mark is refused only together with a password, and the refusal leaves the archive
    // usable: the next open succeeds, and the finished archive lists one entry.
    EXPECT_EQ(zipOpenEntry(archive, KVXString("a"), nullptr, mark, 4, nullptr, 0, KVXString(), 8, -1, KVXString("pw")),
              kZipBadParameter);
    // Without a password the mark is only an extra field.
    EXPECT_EQ(zipOpenEntry(archive, KVXString("a"), nullptr, mark, 4, nullptr, 0, KVXString(), 8, -1, KVXString()),
              kZipOK);
    // Entry "a" is still open at this point, and closing the archive finishes it.
    EXPECT_EQ(zipCloseArchive(archive, nullptr), kZipOK);
    EXPECT_EQ(parseArchive(file->bytes).list.size(), 1u);
}
