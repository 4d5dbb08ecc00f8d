#ifndef KVX_TESTS_KVXCORE_ZIPTESTSUPPORT_H
#define KVX_TESTS_KVXCORE_ZIPTESTSUPPORT_H

#include "TestSupport.h"

#include "kvxcore/files/File.h"
#include "kvxcore/zip/ZipFileDescriptor.h"
#include "kvxcore/zip/Zip.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kvxziptest {

// What a memory descriptor holds and how it is told to fail; shared with the
// test because the archive owns and deletes the descriptor.
struct MemoryFile {
    std::string bytes;
    uint64_t base = 0; // position reported right after open
    bool opened = false;
    bool closed = false;
    bool released = false; // the descriptor was deleted
    // Writes fail once this many bytes have been taken (-1: never).
    int64_t failWriteAfter = -1;
    bool shortWrite = false; // fail by a short count instead of an exception
    int failSeeksAfter = -1; // seeks beyond this many fail (-1: never)
    bool failClose = false;
    int seeks = 0;
};

// A descriptor over memory that can fail a write, a seek or its close on command.
class MemoryDescriptor : public KVXCore::KVXFileDescriptor {
public:
    explicit MemoryDescriptor(std::shared_ptr<MemoryFile> file)
        : KVXFileDescriptor(KVXCore::KVXFile("memory")), _f(std::move(file))
    {
    }
    ~MemoryDescriptor() override { _f->released = true; }
    void open() override
    {
        _f->opened = true;
        _position = _f->base;
    }
    void close() override
    {
        if (_f->closed)
            return;
        _f->closed = true;
        if (_f->failClose)
            KVX_THROW(KVXCore::KVXIOException, u"File write error", "MemoryDescriptor::close");
    }
    uint64_t size() override { return _f->base + _f->bytes.size(); }
    int64_t seek(int origin, int64_t offset) override
    {
        ++_f->seeks;
        if (_f->failSeeksAfter >= 0 && _f->seeks > _f->failSeeksAfter)
            KVX_THROW(KVXCore::KVXIOException, u"Failed to seek", "MemoryDescriptor::seek");
        int64_t before = int64_t(_position);
        int64_t from = origin == KVXCore::kKVXSeekSet ? 0 : origin == KVXCore::kKVXSeekCurrent ? before : int64_t(size());
        _position = uint64_t(from + offset);
        return before;
    }
    size_t write(const void* buffer, size_t count) override
    {
        size_t n = count;
        if (_f->failWriteAfter >= 0 && _taken + count > uint64_t(_f->failWriteAfter)) {
            if (!_f->shortWrite)
                KVX_THROW(KVXCore::KVXIOException, u"File write error", "MemoryDescriptor::write");
            n = size_t(uint64_t(_f->failWriteAfter) - _taken);
        }
        size_t at = size_t(_position - _f->base);
        if (_f->bytes.size() < at + n)
            _f->bytes.resize(at + n);
        _f->bytes.replace(at, n, static_cast<const char*>(buffer), n);
        _position += n;
        _taken += n;
        return n;
    }
    void flush() override {}

private:
    std::shared_ptr<MemoryFile> _f;
    uint64_t _position = 0;
    uint64_t _taken = 0;
};

// A zip file descriptor whose archive goes to a memory file.
class MemoryZipFileDescriptor : public KVXCore::KVXZipFileDescriptor {
public:
    MemoryZipFileDescriptor(std::shared_ptr<MemoryFile> file, int32_t mode)
        : KVXZipFileDescriptor(KVXCore::KVXFile("memory.zip"), mode), _f(std::move(file))
    {
    }

protected:
    KVXCore::KVXFileDescriptor* _createOutputDescriptor() override { return new MemoryDescriptor(_f); }

private:
    std::shared_ptr<MemoryFile> _f;
};

inline uint32_t le16(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b.at(at))) | uint32_t(uint8_t(b.at(at + 1))) << 8;
}

inline uint32_t le32(const std::string& b, size_t at)
{
    return le16(b, at) | le16(b, at + 2) << 16;
}

// The run of fields that local and central headers share.
struct EntryFields {
    uint32_t flags, method, dosTime, crc, compressedSize, size;
};

inline EntryFields readEntryFields(const std::string& b, size_t at)
{
    return {le16(b, at), le16(b, at + 2), le32(b, at + 4), le32(b, at + 8), le32(b, at + 12), le32(b, at + 16)};
}

// One entry as the central directory tells it, and its local header.
struct Entry : EntryFields {
    std::string name, extra, comment;
    uint32_t madeBy, needed;
    uint32_t internalAttributes, externalAttributes, localOffset;
    EntryFields local;
    std::string localExtra;
    size_t dataOffset; // position of the entry's data (encryption header included) in the bytes
};

struct Archive {
    size_t endOffset; // where the end record starts
    uint32_t entriesOnDisk, entries, directorySize, directoryOffset;
    std::string comment;
    std::vector<Entry> list;
};

// Reads the structure of an archive written at offset 0 of the bytes (the
// offsets inside count from there); fails the test on any inconsistency.
inline Archive parseArchive(const std::string& b)
{
    Archive a{};
    size_t end = b.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > b.size())
        throw std::runtime_error("no end record");
    a.endOffset = end;
    EXPECT_EQ(le16(b, end + 4), 0u);
    EXPECT_EQ(le16(b, end + 6), 0u);
    a.entriesOnDisk = le16(b, end + 8);
    a.entries = le16(b, end + 10);
    a.directorySize = le32(b, end + 12);
    a.directoryOffset = le32(b, end + 16);
    a.comment = b.substr(end + 22, le16(b, end + 20));
    EXPECT_EQ(end + 22 + a.comment.size(), b.size());
    EXPECT_EQ(uint64_t(a.directoryOffset) + a.directorySize, end);
    size_t at = a.directoryOffset;
    for (uint32_t i = 0; i < a.entries; ++i) {
        if (le32(b, at) != 0x02014B50u)
            throw std::runtime_error("bad central header");
        Entry e{};
        static_cast<EntryFields&>(e) = readEntryFields(b, at + 8);
        e.madeBy = le16(b, at + 4);
        e.needed = le16(b, at + 6);
        size_t n = le16(b, at + 28), x = le16(b, at + 30), c = le16(b, at + 32);
        EXPECT_EQ(le16(b, at + 34), 0u);
        e.internalAttributes = le16(b, at + 36);
        e.externalAttributes = le32(b, at + 38);
        e.localOffset = le32(b, at + 42);
        e.name = b.substr(at + 46, n);
        e.extra = b.substr(at + 46 + n, x);
        e.comment = b.substr(at + 46 + n + x, c);
        at += 46 + n + x + c;

        size_t l = e.localOffset;
        if (le32(b, l) != 0x04034B50u)
            throw std::runtime_error("bad local header");
        EXPECT_EQ(le16(b, l + 4), 20u);
        e.local = readEntryFields(b, l + 6);
        size_t ln = le16(b, l + 26), lx = le16(b, l + 28);
        EXPECT_EQ(b.substr(l + 30, ln), e.name);
        e.localExtra = b.substr(l + 30 + ln, lx);
        e.dataOffset = l + 30 + ln + lx;
        a.list.push_back(e);
    }
    EXPECT_EQ(at, end);
    return a;
}

inline std::string entryData(const std::string& b, const Entry& e)
{
    return b.substr(e.dataOffset, e.compressedSize);
}

// Traditional zip decryption, for checking what the writer encrypted.
inline std::string decrypt(const std::string& data, const std::string& password)
{
    const z_crc_t* t = get_crc_table();
    uint32_t k0 = 0x12345678u, k1 = 0x23456789u, k2 = 0x34567890u;
    auto update = [&](uint8_t c) {
        k0 = t[(k0 ^ c) & 0xFF] ^ (k0 >> 8);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = t[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8);
    };
    for (char c : password)
        update(uint8_t(c));
    std::string out(data.size(), '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        uint32_t k = (k2 & 0xFFFF) | 2;
        uint8_t plain = uint8_t(uint8_t(data[i]) ^ uint8_t((k * (k ^ 1)) >> 8));
        update(plain);
        out[i] = char(plain);
    }
    return out;
}

// Raw inflate of a whole deflate stream, piece by piece; fails the test unless
// the stream ends exactly at the end of the data.
template <typename Take>
void rawInflateEach(const std::string& data, Take take)
{
    z_stream s{};
    EXPECT_EQ(inflateInit2(&s, -MAX_WBITS), Z_OK);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = uInt(data.size());
    std::vector<Bytef> chunk(1 << 20);
    int r;
    do {
        s.next_out = chunk.data();
        s.avail_out = uInt(chunk.size());
        r = inflate(&s, Z_NO_FLUSH);
        take(chunk.data(), chunk.size() - s.avail_out);
    } while (r == Z_OK);
    EXPECT_EQ(r, Z_STREAM_END);
    EXPECT_EQ(s.avail_in, 0u) << "bytes after the deflate stream";
    inflateEnd(&s);
}

inline std::string rawInflate(const std::string& data)
{
    std::string out;
    rawInflateEach(data, [&](const Bytef* bytes, size_t n) { out.append(reinterpret_cast<const char*>(bytes), n); });
    return out;
}

// Size and CRC of what a deflate stream inflates to, without holding it.
inline std::pair<uint64_t, uint32_t> rawInflateSizeAndCrc(const std::string& data)
{
    uint64_t size = 0;
    uint32_t crc = 0;
    rawInflateEach(data, [&](const Bytef* bytes, size_t n) {
        crc = uint32_t(crc32_z(crc, bytes, n));
        size += n;
    });
    return {size, crc};
}

// What the deflated entries of an unencrypted archive hold, in order.
inline std::vector<std::string> inflatedEntries(const std::string& bytes)
{
    std::vector<std::string> out;
    for (const Entry& e : parseArchive(bytes).list)
        out.push_back(rawInflate(entryData(bytes, e)));
    return out;
}

inline std::string randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::string out(n, '\0');
    for (char& c : out)
        c = char(generator());
    return out;
}

inline uint32_t crcOf(const std::string& data)
{
    return uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

inline std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Output and exit status of a shell command.
struct CommandResult {
    int status;
    std::string output;
};

inline CommandResult runCommand(const std::string& command)
{
    CommandResult r{-1, ""};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return r;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        r.output.append(chunk, n);
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The interpreter behind `python3`, asked once: wrappers around it can be slow to start.
inline const std::string& python()
{
    static const std::string path = [] {
        CommandResult r = runCommand("python3 -c 'import sys; print(sys.executable)'");
        std::string p = r.output.substr(0, r.output.find('\n'));
        return r.status == 0 && !p.empty() ? p : std::string("python3");
    }();
    return path;
}

// `unzip -t`, with -P when a password is given.
inline CommandResult unzipTest(const std::string& path, const std::string& password = "")
{
    std::string command = "unzip -t ";
    if (!password.empty())
        command += "-P '" + password + "' ";
    return runCommand(command + "'" + path + "'");
}

// Python's zipfile: testzip, then every entry read back with the password.
// One line per entry, "<name hex> <size> <crc hex>", after "testzip None".
inline CommandResult pythonRead(const std::string& path, const std::string& password = "")
{
    static const char* script =
        "import sys, zipfile, zlib\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "if sys.argv[2]: z.setpassword(bytes.fromhex(sys.argv[2]))\n"
        "print('testzip', z.testzip())\n"
        "for i in z.infolist():\n"
        "    d = z.read(i)\n"
        "    print(i.orig_filename.encode('cp437').hex(), len(d), '%08x' % zlib.crc32(d))\n";
    return runCommand("'" + python() + "' -c \"" + std::string(script) + "\" '" + path + "' '" + hex(password) + "'");
}

inline std::string pythonLine(const std::string& name, uint64_t size, uint32_t crc)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", crc);
    return hex(name) + " " + std::to_string(size) + " " + text + "\n";
}

} // namespace kvxziptest

#endif
