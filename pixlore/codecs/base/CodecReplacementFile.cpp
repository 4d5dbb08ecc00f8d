/*
 * Writes new content to a temporary file beside the target and swaps it in with a rename. Creating
 * settles the target's path and mode and opens the temporary, writing gathers small pieces in a
 * buffer, and committing flushes, sets the mode and renames. An open descriptor means there is a
 * temporary still to be committed or removed. A failed write is remembered, so later writes and
 * the commit fail too.
 */
#include "pixlore/codecs/base/CodecReplacementFile.h"

#include "pixlore/codecs/base/CodecFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pixlore {

namespace {

// The process's file-creation mask, read without changing it (umask(2)
// would change it for every thread meanwhile).
mode_t creationMask()
{
    // Stands when the status file cannot be opened or has no Umask line; a new file then gets 0666
    // & ~022 = 0644.
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[128];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = mode_t(value) & 0777;
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

bool writeAll(int descriptor, const uint8_t* data, size_t count)
{
    while (count > 0) {
        ssize_t put = ::write(descriptor, data, count);
        if (put > 0) {
            data += put;
            count -= static_cast<size_t>(put);
        } else if (put == 0 || errno != EINTR) {
            // Only an interrupted call is tried again. A write that takes nothing counts as a
            // failure, which also keeps the loop from running forever.
            return false;
        }
    }
    return true;
}

} // namespace

CodecReplacementFile::CodecReplacementFile() : _descriptor(-1), _failed(false), _mode(0) {}

CodecReplacementFile::~CodecReplacementFile()
{
    discard();
}

bool CodecReplacementFile::create(const FileSpecifier& target)
{
    discard();
    std::string path;
    if (!codecFilePath(target, path))
        return false;
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) {
        // Renaming over a folder, a device or a pipe would put a file in its place.
        if (!S_ISREG(status.st_mode))
            return false;
        char resolved[PATH_MAX];
        // A rename acts on the link itself, so the path is resolved first to let the real file be
        // replaced and the link survive.
        if (::realpath(path.c_str(), resolved))
            path = resolved;
        _mode = status.st_mode & 07777;
    } else {
        _mode = 0666 & ~creationMask();
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty())
        return false;
    // Hidden beside the target, created exclusively and the owner's alone until committed.
    std::string pattern = folder + "." + base + ".XXXXXX";
    // The call overwrites the six X's in place, so afterwards the pattern holds the temporary's
    // real name, needed for the rename or the removal.
    int descriptor = ::mkostemp(&pattern[0], O_CLOEXEC);
    if (descriptor < 0)
        return false;
    _descriptor = descriptor;
    _target = path;
    _temporary = pattern;
    _failed = false;
    _buffer.reserve(kBufferSize);
    return true;
}

bool CodecReplacementFile::write(const void* data, size_t count)
{
    if (_descriptor < 0 || _failed)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (_buffer.size() + count > kBufferSize) {
        // Buffered bytes go out first to keep the file in call order. With 60000 bytes held, 10000
        // more would pass 65536, so the 60000 are written and the 10000 buffered; a piece of 65536
        // or more goes straight to the file.
        if (!_flush())
            return false;
        if (count >= kBufferSize) {
            _failed = !writeAll(_descriptor, bytes, count);
            return !_failed;
        }
    }
    _buffer.insert(_buffer.end(), bytes, bytes + count);
    return true;
}

bool CodecReplacementFile::_flush()
{
    if (!_failed && !_buffer.empty())
        _failed = !writeAll(_descriptor, _buffer.data(), _buffer.size());
    _buffer.clear();
    return !_failed;
}

bool CodecReplacementFile::commit(bool durable)
{
    if (_descriptor < 0)
        return false;
    // Each step runs only if those before it succeeded. The content is synced before the rename so
    // that a crash cannot leave the target's name on unwritten data, and the rename comes last so
    // that any failure leaves the target alone.
    bool done = _flush() && (!durable || ::fsync(_descriptor) == 0) && ::fchmod(_descriptor, _mode) == 0 &&
                ::rename(_temporary.c_str(), _target.c_str()) == 0;
    if (!done) {
        discard();
        return false;
    }
    ::close(_descriptor);
    // Tells the destructor and the next create that no temporary is left to remove.
    _descriptor = -1;
    _temporary.clear();
    if (!durable)
        return true;
    // The rename itself lasts only once the folder is written.
    const size_t slash = _target.rfind('/');
    // "a.png" gives ".", "/a.png" gives "/" and "/x/a.png" gives "/x".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : _target.substr(0, slash);
    int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor >= 0) {
        ::fsync(folderDescriptor);
        ::close(folderDescriptor);
    }
    return true;
}

void CodecReplacementFile::discard()
{
    if (_descriptor < 0)
        return;
    ::unlink(_temporary.c_str());
    ::close(_descriptor);
    _descriptor = -1;
    _temporary.clear();
    _buffer.clear();
}

} // namespace Pixlore
