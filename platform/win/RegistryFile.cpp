#include "platform/win/RegistryFile.h"

#include "platform/win/WinError.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace Platform {

namespace {

const char kMagic[8] = {'K', 'V', 'X', 'R', 'E', 'G', 0x1A, 0x0A};
const uint32_t kVersion = 1;
const size_t kHeaderBytes = 20;

std::shared_ptr<RegistryKeyNode> emptyRoot()
{
    return std::make_shared<RegistryKeyNode>();
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : _p(data), _end(data + size) {}

    size_t remaining() const { return static_cast<size_t>(_end - _p); }

    bool u8(uint8_t* v)
    {
        if (remaining() < 1)
            return false;
        *v = *_p++;
        return true;
    }

    bool u16(uint16_t* v)
    {
        if (remaining() < 2)
            return false;
        *v = static_cast<uint16_t>(_p[0] | _p[1] << 8);
        _p += 2;
        return true;
    }

    bool u32(uint32_t* v)
    {
        if (remaining() < 4)
            return false;
        *v = static_cast<uint32_t>(_p[0]) | static_cast<uint32_t>(_p[1]) << 8 | static_cast<uint32_t>(_p[2]) << 16 |
             static_cast<uint32_t>(_p[3]) << 24;
        _p += 4;
        return true;
    }

    bool text(size_t units, std::u16string* out)
    {
        if (remaining() / 2 < units)
            return false;
        out->resize(units);
        for (size_t i = 0; i < units; ++i)
            (*out)[i] = static_cast<char16_t>(_p[2 * i] | _p[2 * i + 1] << 8);
        _p += 2 * units;
        return true;
    }

    bool bytes(size_t n, std::vector<BYTE>* out)
    {
        if (remaining() < n)
            return false;
        out->assign(_p, _p + n);
        _p += n;
        return true;
    }

private:
    const uint8_t* _p;
    const uint8_t* _end;
};

class Parser {
public:
    Parser(const uint8_t* data, size_t size) : _in(data, size) {}

    bool key(RegistryKeyNode& node, size_t depth)
    {
        uint8_t flags;
        uint32_t count;
        if (!_in.u8(&flags))
            return fail("truncated key");
        if (flags & ~1u)
            return fail("unknown key flags");
        node.readOnly = flags & 1;
        node.depth = depth;
        if (!_in.u32(&count))
            return fail("truncated key");
        std::set<std::u16string> seen;
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t units;
            uint32_t type, size;
            RegistryValue value;
            if (!entry())
                return false;
            if (!_in.u16(&units) || !_in.text(units, &value.name) || !_in.u32(&type) || !_in.u32(&size))
                return fail("truncated value");
            if (units > kMaxRegistryValueName || value.name.find(u'\0') != std::u16string::npos)
                return fail("bad value name");
            if (size > kMaxRegistryValueBytes || !_in.bytes(size, &value.data))
                return fail("bad value size");
            if (!seen.insert(foldRegistryName(value.name)).second)
                return fail("duplicate value name");
            value.type = type;
            node.values.push_back(std::move(value));
        }
        if (!_in.u32(&count))
            return fail("truncated key");
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t units;
            auto sub = std::make_shared<RegistryKeyNode>();
            if (!entry())
                return false;
            if (!_in.u16(&units) || !_in.text(units, &sub->name))
                return fail("truncated key name");
            if (units == 0 || units > kMaxRegistryKeyName || sub->name.find(u'\0') != std::u16string::npos ||
                sub->name.find(u'\\') != std::u16string::npos)
                return fail("bad key name");
            if (depth + 1 > kMaxRegistryDepth)
                return fail("keys nested too deep");
            std::u16string folded = foldRegistryName(sub->name);
            if (node.children.count(folded))
                return fail("duplicate key name");
            if (!key(*sub, depth + 1))
                return false;
            node.children[folded] = sub;
        }
        return true;
    }

    Reader& in() { return _in; }
    const std::string& error() const { return _error; }

    bool fail(const char* why)
    {
        if (_error.empty())
            _error = why;
        return false;
    }

private:
    bool entry()
    {
        return ++_entries <= kMaxRegistryEntries || fail("too many entries");
    }

    Reader _in;
    std::string _error;
    size_t _entries = 0;
};

void linkParents(const std::shared_ptr<RegistryKeyNode>& node)
{
    for (auto& entry : node->children) {
        entry.second->parent = node;
        linkParents(entry.second);
    }
}

class Writer {
public:
    std::string out;
    size_t entries = 0;

    void u8(uint8_t v) { out += static_cast<char>(v); }
    void u16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void text(const std::u16string& s)
    {
        u16(static_cast<uint16_t>(s.size()));
        for (char16_t c : s)
            u16(c);
    }

    bool key(const RegistryKeyNode& node)
    {
        u8(node.readOnly ? 1 : 0);
        u32(static_cast<uint32_t>(node.values.size()));
        for (const RegistryValue& v : node.values) {
            ++entries;
            text(v.name);
            u32(v.type);
            u32(static_cast<uint32_t>(v.data.size()));
            out.append(reinterpret_cast<const char*>(v.data.data()), v.data.size());
        }
        u32(static_cast<uint32_t>(node.children.size()));
        for (auto& entry : node.children) {
            ++entries;
            text(entry.second->name);
            if (!key(*entry.second))
                return false;
        }
        return out.size() <= kMaxRegistryFileBytes && entries <= kMaxRegistryEntries;
    }
};

uint32_t checksum(const uint8_t* data, size_t size)
{
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Creates the missing folders above the file, private to the user.
void makeParents(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
}

} // namespace

std::u16string foldRegistryName(const std::u16string& name)
{
    std::u16string folded = name;
    for (char16_t& c : folded)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return folded;
}

bool parseRegistryFile(const uint8_t* bytes, size_t size, std::shared_ptr<RegistryKeyNode> roots[2],
                       std::string* error)
{
    roots[0] = emptyRoot();
    roots[1] = emptyRoot();
    if (size == 0)
        return true;
    auto fail = [&](const char* why) {
        *error = why;
        roots[0] = emptyRoot();
        roots[1] = emptyRoot();
        return false;
    };
    if (size > kMaxRegistryFileBytes)
        return fail("file too large");
    if (size < kHeaderBytes || std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
        return fail("not a registry file");
    Reader header(bytes + sizeof kMagic, kHeaderBytes - sizeof kMagic);
    uint32_t version, payload, crc;
    header.u32(&version);
    header.u32(&payload);
    header.u32(&crc);
    if (version != kVersion)
        return fail("unknown format version");
    if (payload != size - kHeaderBytes)
        return fail("payload size does not match the file");
    if (checksum(bytes + kHeaderBytes, payload) != crc)
        return fail("checksum mismatch");
    Parser parser(bytes + kHeaderBytes, payload);
    uint32_t count;
    if (!parser.in().u32(&count) || count > 2)
        return fail("bad root count");
    bool seen[2] = {false, false};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index;
        if (!parser.in().u32(&index) || index > 1 || seen[index])
            return fail("bad root index");
        seen[index] = true;
        if (!parser.key(*roots[index], 0))
            return fail(parser.error().c_str());
    }
    if (parser.in().remaining() != 0)
        return fail("bytes after the last key");
    linkParents(roots[0]);
    linkParents(roots[1]);
    return true;
}

bool serializeRegistryFile(const RegistryStore& store, std::string* bytes)
{
    Writer payload;
    payload.u32(2);
    for (uint32_t i = 0; i < 2; ++i) {
        payload.u32(i);
        if (!payload.key(*store.roots[i]))
            return false;
    }
    if (payload.out.size() + kHeaderBytes > kMaxRegistryFileBytes)
        return false;
    Writer file;
    file.out.assign(kMagic, sizeof kMagic);
    file.u32(kVersion);
    file.u32(static_cast<uint32_t>(payload.out.size()));
    file.u32(checksum(reinterpret_cast<const uint8_t*>(payload.out.data()), payload.out.size()));
    *bytes = file.out + payload.out;
    return true;
}

std::shared_ptr<RegistryStore> loadRegistryStore(const std::string& path)
{
    auto store = std::make_shared<RegistryStore>();
    store->path = path;
    store->roots[0] = emptyRoot();
    store->roots[1] = emptyRoot();
    if (path.empty()) {
        store->error = "no location for the registry file";
        return store;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            store->error = std::string("cannot open the registry file: ") + std::strerror(errno);
        return store;
    }
    struct stat info;
    std::string bytes;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        store->error = "the registry file is not a regular file";
    } else if (static_cast<uint64_t>(info.st_size) > kMaxRegistryFileBytes) {
        store->error = "file too large";
    } else {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::read(fd, &bytes[done], bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        if (done != bytes.size())
            store->error = "cannot read the registry file";
    }
    ::close(fd);
    if (store->error.empty())
        parseRegistryFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), store->roots, &store->error);
    if (!store->error.empty())
        store->error = "registry file " + path + ": " + store->error;
    return store;
}

LONG saveRegistryStore(const RegistryStore& store)
{
    std::string bytes;
    if (!serializeRegistryFile(store, &bytes))
        return ERROR_NOT_ENOUGH_QUOTA;
    makeParents(store.path);
    std::string temporary = store.path + ".XXXXXX";
    int fd = ::mkstemp(&temporary[0]);
    if (fd < 0)
        return ERROR_CANTWRITE;
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), store.path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

} // namespace Platform
