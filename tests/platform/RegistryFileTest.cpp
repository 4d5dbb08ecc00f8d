/*
 * Feeds the registry hand-made and damaged files and checks what it accepts, refuses and writes. A
 * builder collects little-endian fields into a payload and puts a header with version, size and
 * checksum in front. From it come one file with a single root and a table of files that each break
 * a rule of the format. The tests write these bytes into the sandbox, reach them through the
 * registry calls, and compare the error code with the text of registryFileError. The last two
 * tests also call the serializer directly, for the size limit and for a round trip that must give
 * identical bytes.
 */
#include "PlatformTestSupport.h"

#include "platform/win/Registry.h"
#include "platform/win/RegistryFile.h"

#include <zlib.h>

#include <functional>

namespace {

// Writes registry files by hand, sound or damaged.
class FileBuilder {
public:
    // The body bytes so far, without the file header. file() leaves them unchanged, and uses a
    // second builder as a plain buffer for the header fields.
    std::string payload;

    FileBuilder& u8(uint8_t v)
    {
        payload += static_cast<char>(v);
        return *this;
    }
    // Low byte first, whatever the machine: 0x0102 is stored as 02 01, and u32 likewise stores its
    // low half first.
    FileBuilder& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    FileBuilder& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    // The length counts UTF-16 units, not bytes, and no terminator follows: u"k" becomes 01 00 6B
    // 00.
    FileBuilder& name(const std::u16string& s)
    {
        u16(static_cast<uint16_t>(s.size()));
        for (char16_t c : s)
            u16(c);
        return *this;
    }
    // A key body without values or subkeys.
    FileBuilder& emptyKey(uint8_t flags = 0) { return u8(flags).u32(0).u32(0); }

    // The header takes 20 bytes: 8 of signature, then version, payload size and checksum at 4
    // bytes each. Size and checksum are computed from the payload as it stands, so a malformed
    // body still passes both checks and the parser gets as far as the bad key.
    std::string file(uint32_t version = 1) const
    {
        std::string header("KVXREG\x1A\n", 8);
        FileBuilder h;
        h.u32(version).u32(static_cast<uint32_t>(payload.size()));
        uint32_t crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                                   reinterpret_cast<const Bytef*>(payload.data()),
                                                   static_cast<uInt>(payload.size())));
        h.u32(crc);
        return header + h.payload + payload;
    }
};

// One root (current user) holding the given key body.
std::string withRoot(const std::function<void(FileBuilder&)>& body)
{
    FileBuilder b;
    // The count of roots, then the index of the one root that follows.
    b.u32(1).u32(1);
    body(b);
    return b.file();
}

// The name doubles as a file name in the sandbox, so it must be unique and hold no path separator.
// The reason is the exact text expected after the path in the error message.
struct Damage {
    const char* name;
    std::string bytes;
    const char* reason;
};

std::vector<Damage> damagedFiles()
{
    std::string sound = withRoot([](FileBuilder& b) { b.emptyKey(); });
    std::string badCrc = sound;
    // Changes the last payload byte while the header keeps the old checksum. The length stays the
    // same, so the size check still passes.
    badCrc.back() ^= 1;
    std::string badVersion = withRoot([](FileBuilder& b) { b.emptyKey(); });
    // The low byte of the version, right after the signature. The checksum covers only the payload
    // and stays valid.
    badVersion[8] = 2;
    std::string nested;
    {
        FileBuilder b;
        b.u32(1).u32(1);
        // Each pass writes a key with no values and one subkey, and leaves the body of that subkey
        // to the next pass. The empty key at the end closes the chain, 600 levels below the root.
        for (int i = 0; i < 600; ++i)
            b.u8(0).u32(0).u32(1).name(u"k");
        b.emptyKey();
        nested = b.file();
    }
    // A key body is flags, value count, values, subkey count, subkeys. A value is name, type, size
    // and bytes; a subkey is a name and another key body. The rows with a huge count expect the
    // message for the first entry that is missing, not one about the count.
    std::vector<Damage> files = {
        {"not a registry file", "plain text, not a registry", "not a registry file"},
        {"short header", std::string("KVXREG\x1A\n\1\0", 10), "not a registry file"},
        {"other version", badVersion, "unknown format version"},
        {"payload size", sound + "x", "payload size does not match the file"},
        {"checksum", badCrc, "checksum mismatch"},
        {"three roots", [] { FileBuilder b; b.u32(3); return b.file(); }(), "bad root count"},
        {"root twice", [] {
             FileBuilder b;
             b.u32(2).u32(1).emptyKey().u32(1).emptyKey();
             return b.file();
         }(), "bad root index"},
        {"unknown root", [] { FileBuilder b; b.u32(1).u32(7).emptyKey(); return b.file(); }(), "bad root index"},
        {"unknown flags", withRoot([](FileBuilder& b) { b.emptyKey(0x80); }), "unknown key flags"},
        {"truncated key", withRoot([](FileBuilder& b) { b.u8(0).u32(0); }), "truncated key"},
        {"value count past the end", withRoot([](FileBuilder& b) { b.u8(0).u32(0xFFFFFFFFu); }), "truncated value"},
        {"value bytes past the end",
         withRoot([](FileBuilder& b) { b.u8(0).u32(1).name(u"v").u32(4).u32(0x7FFFFFFFu); }), "bad value size"},
        {"value name with a zero",
         withRoot([](FileBuilder& b) { b.u8(0).u32(1).name(std::u16string(u"a\0b", 3)).u32(4).u32(0).u32(0); }),
         "bad value name"},
        {"value twice",
         withRoot([](FileBuilder& b) {
             // The names v and V differ only in case, which makes them duplicates.
             b.u8(0).u32(2).name(u"v").u32(4).u32(0).name(u"V").u32(4).u32(0).u32(0);
         }),
         "duplicate value name"},
        {"subkey count past the end", withRoot([](FileBuilder& b) { b.u8(0).u32(0).u32(0xFFFFFFFFu); }),
         "truncated key name"},
        {"empty key name", withRoot([](FileBuilder& b) { b.u8(0).u32(0).u32(1).name(u"").emptyKey(); }),
         "bad key name"},
        {"key name with a separator",
         withRoot([](FileBuilder& b) { b.u8(0).u32(0).u32(1).name(u"a\\b").emptyKey(); }), "bad key name"},
        {"key name too long",
         withRoot([](FileBuilder& b) { b.u8(0).u32(0).u32(1).name(std::u16string(256, u'k')).emptyKey(); }),
         "bad key name"},
        {"key twice",
         withRoot([](FileBuilder& b) { b.u8(0).u32(0).u32(2).name(u"k").emptyKey().name(u"K").emptyKey(); }),
         "duplicate key name"},
        {"keys nested too deep", nested, "keys nested too deep"},
        {"bytes after the keys", withRoot([](FileBuilder& b) { b.emptyKey().u8(0); }), "bytes after the last key"},
    };
    return files;
}

class RegistryFileTest : public RegistrySandbox {};

} // namespace

TEST_F(RegistryFileTest, ASoundHandMadeFileReads)
{
    writeFile(registryFile(), withRoot([](FileBuilder& b) {
                  // One unnamed DWORD of 42, then one subkey whose flag 1 marks it read-only. That
                  // flag is why opening Software for writing is denied below.
                  b.u8(0).u32(1).name(u"").u32(REG_DWORD).u32(4).u32(42).u32(1).name(u"Software").emptyKey(1);
              }));
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 0, bytes = 4;
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 42u);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_WRITE, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Platform::registryFileError(), "");
}

TEST_F(RegistryFileTest, AnEmptyFileIsAnEmptyRegistry)
{
    writeFile(registryFile(), "");
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The header alone is 20 bytes, so a larger file shows that the new key was written out.
    EXPECT_GT(readFile(registryFile()).size(), 20u);
}

TEST_F(RegistryFileTest, DamagedFilesAreRefusedAndKept)
{
    for (const Damage& damage : damagedFiles()) {
        SCOPED_TRACE(damage.name);
        // A file of its own each time, so each is read afresh.
        std::string path = dir().file(damage.name);
        writeFile(path, damage.bytes);
        ScopedEnv file("KVX_REGISTRY_FILE", path.c_str());
        HKEY key;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, &key), ERROR_BADDB);
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_BADDB);
        // The other root is refused as well: damage spoils the whole file, not just the tree it
        // lies in.
        EXPECT_EQ(RegSetValueExW(HKEY_CLASSES_ROOT, u"v", 0, REG_NONE, nullptr, 0), ERROR_BADDB);
        EXPECT_EQ(Platform::registryFileError(), "registry file " + path + ": " + damage.reason);
        EXPECT_EQ(readFile(path), damage.bytes) << "a damaged file is never overwritten";
    }
}

TEST_F(RegistryFileTest, OversizedFilesAreNotRead)
{
    std::string path = dir().file("huge");
    writeFile(path, "KVXREG");
    // The added bytes are zeros, so the contents would be refused too. Expecting the message about
    // the size shows that the size is judged first.
    std::filesystem::resize_file(path, Platform::kMaxRegistryFileBytes + 1);
    ScopedEnv file("KVX_REGISTRY_FILE", path.c_str());
    HKEY key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, &key), ERROR_BADDB);
    EXPECT_EQ(Platform::registryFileError(), "registry file " + path + ": file too large");
}

TEST_F(RegistryFileTest, AFolderIsNoRegistryFile)
{
    // The path exists but is a folder. That must be an error, unlike a missing file, which counts
    // as an empty registry.
    ScopedEnv file("KVX_REGISTRY_FILE", dir().path().c_str());
    HKEY key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, &key), ERROR_BADDB);
    EXPECT_EQ(Platform::registryFileError(),
              "registry file " + dir().path().string() + ": the registry file is not a regular file");
}

TEST_F(RegistryFileTest, TreesPastTheFileLimitAreNotWritten)
{
    Platform::RegistryStore store;
    store.roots[0] = std::make_shared<Platform::RegistryKeyNode>();
    store.roots[1] = std::make_shared<Platform::RegistryKeyNode>();
    std::vector<BYTE> block(Platform::kMaxRegistryValueBytes);
    std::string bytes;
    // Fifteen values of the largest size fit into a file and the sixteenth goes past the limit.
    // The number depends on both constants, so a change to either may need another count here.
    for (int i = 0; i < 15; ++i)
        store.roots[1]->values.push_back({u"v" + wideOf(std::to_string(i)), REG_BINARY, block});
    ASSERT_TRUE(Platform::serializeRegistryFile(store, &bytes));
    EXPECT_LE(bytes.size(), Platform::kMaxRegistryFileBytes);
    store.roots[1]->values.push_back({u"v15", REG_BINARY, block});
    EXPECT_FALSE(Platform::serializeRegistryFile(store, &bytes));
    store.path = registryFile();
    EXPECT_EQ(Platform::saveRegistryStore(store), ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_FALSE(std::filesystem::exists(registryFile()));
}

TEST_F(RegistryFileTest, ParserRoundTripsWhatTheWriterWrites)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"A\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const BYTE data[] = {1, 2, 3};
    RegSetValueExW(key, u"x", 0, REG_BINARY, data, 3);
    // Marked only after the value is set, since a read-only key refuses values even through a
    // handle opened earlier.
    Platform::setRegistryKeyReadOnly(key, true);
    RegCloseKey(key);
    std::string bytes = readFile(registryFile());
    std::shared_ptr<Platform::RegistryKeyNode> roots[2];
    std::string error;
    ASSERT_TRUE(Platform::parseRegistryFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), roots,
                                            &error))
        << error;
    // Children are filed under lower-case names, so A\B is found as a, then b. Depth counts from
    // the root, which puts B at 2.
    auto b = roots[0]->children.at(u"a")->children.at(u"b");
    EXPECT_TRUE(b->readOnly);
    EXPECT_EQ(b->depth, 2u);
    ASSERT_EQ(b->values.size(), 1u);
    EXPECT_EQ(b->values[0].data, std::vector<BYTE>(data, data + 3));
    Platform::RegistryStore store;
    store.roots[0] = roots[0];
    store.roots[1] = roots[1];
    std::string again;
    ASSERT_TRUE(Platform::serializeRegistryFile(store, &again));
    EXPECT_EQ(again, bytes);
}
