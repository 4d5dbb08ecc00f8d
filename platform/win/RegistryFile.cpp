/*
 * Turns the registry file into a tree of keys and back, and keeps that tree in step with a file
 * that other processes may replace. A refresh or a lock reads the file, has it parsed into fresh
 * nodes and merges these into the store's existing ones, so node pointers held elsewhere stay
 * usable. To change something, lockRegistryStore comes first, then the edit of the tree, then
 * saveRegistryStore and unlockRegistryStore. The store carries the state shared by these steps:
 * the identity and bytes last taken in, the last error and the descriptor that holds the lock.
 */
#include "platform/win/RegistryFile.h"

#include "platform/win/WinError.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace Platform {

namespace {

const char kMagic[8] = {'K', 'V', 'X', 'R', 'E', 'G', 0x1A, 0x0A};
const uint32_t kVersion = 1;
// Eight magic bytes and three 32-bit fields: version, payload size and checksum.
const size_t kHeaderBytes = 20;

std::shared_ptr<RegistryKeyNode> emptyRoot()
{
    return std::make_shared<RegistryKeyNode>();
}

// Bounds-checked cursor over little-endian data. A read that would pass the end returns false and
// leaves the position where it was, so callers must check each result before using the value.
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
        // The bytes are widened before shifting because a top byte of 0x80 or more, shifted by 24
        // as an int, would not fit. The bytes 78 56 34 12 give 0x12345678.
        if (remaining() < 4)
            return false;
        *v = static_cast<uint32_t>(_p[0]) | static_cast<uint32_t>(_p[1]) << 8 | static_cast<uint32_t>(_p[2]) << 16 |
             static_cast<uint32_t>(_p[3]) << 24;
        _p += 4;
        return true;
    }

    bool text(size_t units, std::u16string* out)
    {
        // Dividing the remaining bytes, instead of doubling units, cannot overflow. With 5 bytes
        // left, 2 units pass and 3 are refused before anything is allocated.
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

// Recursive descent over the payload. The first failure sets the error and each caller passes
// false upward, so a parse ends at its first problem and the nodes filled so far must be thrown
// away.
class Parser {
public:
    Parser(const uint8_t* data, size_t size) : _in(data, size) {}

    // Reads one key: flags, values, then subkeys. A key's own name is read by its parent before
    // the recursive call, which is why a root has none. Parent links are not set here but by
    // linkParents once the whole parse has succeeded.
    bool key(RegistryKeyNode& node, size_t depth)
    {
        uint8_t flags;
        uint32_t count;
        if (!_in.u8(&flags))
            return fail("truncated key");
        // Bit 0 marks the key read-only. A flag byte of 2 or more is refused, since writing the
        // file again would lose the unknown bits.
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
            // The size limit is tested before the bytes are copied, so a huge declared size costs
            // no memory.
            if (size > kMaxRegistryValueBytes || !_in.bytes(size, &value.data))
                return fail("bad value size");
            // Names are compared folded, so "Path" and "PATH" in one key count as duplicates,
            // while the value keeps its spelling from the file.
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
            // A backslash separates names in a path and a NUL ends a string, so a key whose name
            // held either could not be reached by its path.
            if (units == 0 || units > kMaxRegistryKeyName || sub->name.find(u'\0') != std::u16string::npos ||
                sub->name.find(u'\\') != std::u16string::npos)
                return fail("bad key name");
            // Checked before descending, which also bounds the recursion here and in the later
            // walks over the tree.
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

    // Keeps the first reason given, so an outer level cannot hide the more exact one found deeper
    // down.
    bool fail(const char* why)
    {
        if (_error.empty())
            _error = why;
        return false;
    }

private:
    bool entry()
    {
        // Values and subkeys share one count across both roots, so many tiny entries cannot grow
        // the tree without limit even though the file itself is small.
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

// Mirror of Reader and Parser: the order and width of the fields here must match what they read,
// or the program refuses its own files.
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
        // The length takes 16 bits, so a name must have at most 65535 units; the limits on names
        // have to be enforced before a name enters the tree.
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
        // Tested at the end of each key, subkeys included, so an oversized tree stops the walk
        // early. The same entry limit applies when reading, so a file that was written can be read
        // back.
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
    // The search starts at 1 to skip a leading slash: "/a/b/registry" tries "/a" and then "/a/b".
    // Results are ignored because a folder usually exists already; a real failure shows when the
    // file is opened.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
}

} // namespace

// Gives the form under which names are compared and children are keyed. Only A to Z change, so the
// result does not depend on the locale and has the same length as the name.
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
    // An empty file is a valid, empty registry. Opening with O_CREAT to take the lock leaves such
    // a file until the first save.
    if (size == 0)
        return true;
    auto fail = [&](const char* why) {
        *error = why;
        // Parsing may have filled part of a root, so both are replaced and a caller never sees
        // half a tree.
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
    // The size is known to be at least 20 here, so the subtraction cannot wrap. A file of 120
    // bytes must declare a payload of 100.
    if (payload != size - kHeaderBytes)
        return fail("payload size does not match the file");
    if (checksum(bytes + kHeaderBytes, payload) != crc)
        return fail("checksum mismatch");
    Parser parser(bytes + kHeaderBytes, payload);
    uint32_t count;
    if (!parser.in().u32(&count) || count > 2)
        return fail("bad root count");
    // Roots may come in either order, and one that is absent stays empty, but the same root twice
    // is refused.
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

// Builds the payload first because the header needs its size and checksum. Two empty, writable
// roots take 4 + 2 × (4 + 9) = 30 bytes, so the smallest file written has 50. On failure the
// output string is left untouched.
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

bool RegistryFileIdentity::operator==(const RegistryFileIdentity& other) const
{
    // Inode and change time reveal a file renamed into place even when its size and modification
    // time equal those of the old one.
    return present == other.present && device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
}

// Marks the whole subtree, so a holder of a node far below the removed key also learns that it is
// gone.
void markRegistryKeyDeleted(RegistryKeyNode& key)
{
    key.deleted = true;
    for (auto& entry : key.children)
        markRegistryKeyDeleted(*entry.second);
}

// Merges by folded name and keeps existing nodes, since open keys may point to them. A key that
// was deleted and created again between two reads is therefore taken for the same key.
void syncRegistryKey(const std::shared_ptr<RegistryKeyNode>& node, const RegistryKeyNode& fresh)
{
    node->values = fresh.values;
    node->readOnly = fresh.readOnly;
    for (auto it = node->children.begin(); it != node->children.end();) {
        if (fresh.children.count(it->first)) {
            ++it;
            continue;
        }
        markRegistryKeyDeleted(*it->second);
        // erase returns the next valid iterator; advancing the erased one would be undefined.
        it = node->children.erase(it);
    }
    for (const auto& entry : fresh.children) {
        auto mine = node->children.find(entry.first);
        if (mine != node->children.end()) {
            // The folded names match but the spelling may differ, as when "Abc" became "ABC".
            mine->second->name = entry.second->name;
            syncRegistryKey(mine->second, *entry.second);
        } else {
            // The new subtree is adopted whole. Only its top needs a new parent, because links
            // further down already point to nodes within it.
            entry.second->parent = node;
            node->children[entry.first] = entry.second;
        }
    }
}

namespace {

RegistryFileIdentity identityOf(const struct stat& info)
{
    RegistryFileIdentity id;
    id.present = true;
    id.device = uint64_t(info.st_dev);
    id.inode = uint64_t(info.st_ino);
    id.size = uint64_t(info.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. Two writes within
    // the same second can thus still differ.
    id.modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    id.changed = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return id;
}

// The whole file behind the descriptor; false with a reason otherwise.
bool readWhole(int fd, std::string* bytes, RegistryFileIdentity* identity, std::string* error)
{
    struct stat info;
    // The open descriptor is examined, not the path, so the check holds for the very file that is
    // read even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = "the registry file is not a regular file";
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > kMaxRegistryFileBytes) {
        *error = "file too large";
        return false;
    }
    bytes->resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes->size()) {
        ssize_t n = ::pread(fd, &(*bytes)[done], bytes->size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        // An early end means the file shrank after fstat; the length check below turns that into
        // an error instead of returning a short registry.
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (done != bytes->size()) {
        *error = "cannot read the registry file";
        return false;
    }
    *identity = identityOf(info);
    return true;
}

// Takes in what the file holds now; false when it is no sound registry.
bool takeIn(RegistryStore& store, const std::string& bytes, const RegistryFileIdentity& identity,
            std::string error)
{
    // Equal bytes under a new identity, as after a touch, need no parsing, and the tree stays as
    // it is.
    if (error.empty() && bytes != store.knownBytes) {
        std::shared_ptr<RegistryKeyNode> fresh[2];
        if (parseRegistryFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), fresh, &error)) {
            syncRegistryKey(store.roots[0], *fresh[0]);
            syncRegistryKey(store.roots[1], *fresh[1]);
        }
    }
    // Recorded for a damaged file too, so it is not parsed again until it changes. After a failed
    // read the identity is still the absent one, so the next refresh tries again.
    store.known = identity;
    if (!error.empty()) {
        // The tree last taken in stays in memory, but callers get ERROR_BADDB while this error is
        // set.
        store.error = "registry file " + store.path + ": " + error;
        store.knownBytes.clear();
        return false;
    }
    store.error.clear();
    store.knownBytes = bytes;
    return true;
}

// Opens the registry file without waiting on a FIFO or a terminal.
int openRegistryFile(const std::string& path, int flags)
{
    return ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
}

std::string stagingName(const std::string& path)
{
    return path + ".new";
}

// Replaces the file in one step: the bytes go to a new file, are flushed, and are renamed over the
// path. Readers see either the old content or the new. The caller must hold the lock, since the
// staging name is the same for each writer.
bool writeStaged(const std::string& path, const std::string& bytes)
{
    const std::string staging = stagingName(path);
    const size_t slash = path.rfind('/');
    // The new file must be on the same file system as the target, or linking and renaming would
    // fail. "kvx/registry" gives "kvx", "registry" gives "." and "/registry" gives "/".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    // Unnamed while it is written, so a writer killed meanwhile leaves nothing.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (fd >= 0 && ::access(self.c_str(), F_OK) != 0) {
        // Without /proc it could not be linked in.
        ::close(fd);
        fd = -1;
    }
    const bool unnamed = fd >= 0;
    // Left by a writer killed between naming its file and renaming it.
    ::unlink(staging.c_str());
    if (!unnamed)
        fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // A link cannot replace an existing name, so the unnamed file first gets the staging name and
    // the rename below does the replacing.
    if (written && unnamed)
        written = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, staging.c_str(), AT_SYMLINK_FOLLOW) == 0;
    // close stands first so that the descriptor is released even when writing has failed.
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(staging.c_str(), path.c_str()) != 0) {
        ::unlink(staging.c_str());
        return false;
    }
    return true;
}

} // namespace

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
    // The result is not needed here: a failure is kept in the store's error, and a later refresh
    // can recover once the file changes.
    refreshRegistryStore(*store);
    return store;
}

LONG refreshRegistryStore(RegistryStore& store)
{
    if (store.path.empty())
        return ERROR_BADDB;
    RegistryFileIdentity now;
    struct stat info;
    if (::stat(store.path.c_str(), &info) == 0) {
        now = identityOf(info);
    } else if (errno != ENOENT) {
        // When the path cannot be examined, nothing is known to have changed, so the tree stays
        // and the last verdict is repeated.
        return store.error.empty() ? ERROR_SUCCESS : ERROR_BADDB;
    }
    if (now == store.known)
        return store.error.empty() ? ERROR_SUCCESS : ERROR_BADDB;
    std::string bytes, error;
    RegistryFileIdentity identity;
    if (now.present) {
        int fd = openRegistryFile(store.path, O_RDONLY);
        if (fd < 0) {
            // The file vanished between stat and open. That counts as an empty registry, so keys
            // held from before are marked deleted.
            if (errno == ENOENT)
                return takeIn(store, std::string(), RegistryFileIdentity(), std::string()) ? ERROR_SUCCESS
                                                                                          : ERROR_BADDB;
            error = std::string("cannot open the registry file: ") + std::strerror(errno);
        } else {
            readWhole(fd, &bytes, &identity, &error);
            ::close(fd);
        }
    }
    return takeIn(store, bytes, identity, error) ? ERROR_SUCCESS : ERROR_BADDB;
}

// Takes the exclusive lock and brings the tree up to date under it, so that an edit starts from
// what the file holds now. On success the descriptor stays open in lockFd, because closing it
// would release the lock. A store that already holds the lock returns at once without reading
// again.
LONG lockRegistryStore(RegistryStore& store)
{
    if (store.lockFd >= 0)
        return ERROR_SUCCESS;
    if (store.path.empty())
        return ERROR_BADDB;
    makeParents(store.path);
    // Each retry follows another writer's change, so waiting writers all get
    // their turn; the bound only guards against a file system whose inodes
    // never match.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        int fd = openRegistryFile(store.path, O_RDWR | O_CREAT);
        if (fd < 0) {
            if (errno != EISDIR)
                return ERROR_CANTWRITE;
            takeIn(store, std::string(), store.known, "the registry file is not a regular file");
            return ERROR_BADDB;
        }
        int locked;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        // The file may have been replaced while this process waited: the
        // lock counts only on the file the path names now.
        struct stat held, named;
        // A writer that saves puts a new inode under the path, so a process that was waiting on
        // the old one gets a lock that no longer excludes anybody. It then closes that descriptor
        // and tries again with the new file.
        if (locked == 0 && ::fstat(fd, &held) == 0 && ::stat(store.path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            std::string bytes, error;
            RegistryFileIdentity identity;
            readWhole(fd, &bytes, &identity, &error);
            if (!takeIn(store, bytes, identity, error)) {
                ::close(fd);
                return ERROR_BADDB;
            }
            store.lockFd = fd;
            return ERROR_SUCCESS;
        }
        ::close(fd);
        if (locked != 0)
            return ERROR_CANTWRITE;
    }
    return ERROR_CANTWRITE;
}

void unlockRegistryStore(RegistryStore& store)
{
    if (store.lockFd >= 0) {
        ::close(store.lockFd);
        store.lockFd = -1;
    }
}

// Writes the whole tree, under the caller's lock or, if there is none, one taken just for this
// call. The tree is serialized first, so one beyond the limits leaves the file untouched.
LONG saveRegistryStore(RegistryStore& store)
{
    std::string bytes;
    if (!serializeRegistryFile(store, &bytes))
        return ERROR_NOT_ENOUGH_QUOTA;
    const bool lockedHere = store.lockFd < 0;
    if (lockedHere) {
        makeParents(store.path);
        int fd = openRegistryFile(store.path, O_RDWR | O_CREAT);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
            if (fd >= 0)
                ::close(fd);
            return ERROR_CANTWRITE;
        }
        store.lockFd = fd;
    }
    const bool written = writeStaged(store.path, bytes);
    if (written) {
        struct stat info;
        // Records the store's own write, so the next refresh does not take it for a foreign
        // change. If stat fails, the absent identity makes that refresh look again, and equal
        // bytes then spare the parsing.
        store.known = ::stat(store.path.c_str(), &info) == 0 ? identityOf(info) : RegistryFileIdentity();
        store.knownBytes = bytes;
    }
    if (lockedHere)
        unlockRegistryStore(store);
    return written ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

} // namespace Platform
