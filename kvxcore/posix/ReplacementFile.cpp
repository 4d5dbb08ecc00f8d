/*
 * Writes a new file beside its target and puts it under the target's path only at commit. The
 * constructor settles the real target, its folder and its mode, then opens either an unnamed file,
 * reached through /proc/self/fd, or a hidden named one. commit syncs the data, sets owner and
 * mode, links or renames the file into place and syncs the folder. discard, also run by the
 * destructor and by a failed commit, closes and removes it. An empty _named means there is no
 * hidden name to clean up, a negative _fd that nothing is open.
 */
#include "kvxcore/files/ReplacementFile.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/files/FileName.h"
#include "kvxcore/files/UnfinishedFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KVXCore {

namespace {

const char kHiddenInfix[] = ".QWV";

// The process's file-creation mask, read without changing it.
mode_t currentUmask()
{
    // Stays in force when /proc cannot be read or shows no Umask line.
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

std::string randomSuffix()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = (unsigned char)(std::rand());
    std::string out;
    for (unsigned char b : bytes)
        out += kLetters[b % (sizeof kLetters - 1)];
    return out;
}

// The system's reason goes with the message: a missing folder and a full disk read alike otherwise.
KVXString createFailure(int error)
{
    KVXString message(u"Failed to create the file: ");
    message.append(std::strerror(error));
    return message;
}

std::string procName(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

KVXReplacementFile::KVXReplacementFile(const KVXString& path, const char* function)
    : _function(function ? function : ""), _fd(-1), _exists(false), _mode(0), _owner(0), _group(0), _slot(-1)
{
    _target = KVXFileNameToUTF8(path);
    if (_target.empty())
        KVX_THROW(KVXIOException, u"Failed to create the file", _function.c_str());
    struct stat status;
    if (::stat(_target.c_str(), &status) == 0) {
        // Renaming over a device or a FIFO would put a plain file in its place.
        if (!S_ISREG(status.st_mode))
            KVX_THROW(KVXIOException, u"Not a regular file", _function.c_str());
        // With the resolved path the later rename replaces the file and not the link, and the new
        // file is made in the real file's folder, since a rename cannot cross file systems.
        char resolved[PATH_MAX];
        if (::realpath(_target.c_str(), resolved))
            _target = resolved;
        _exists = true;
        _mode = status.st_mode & 0777;
        _owner = status.st_uid;
        _group = status.st_gid;
    } else {
        // A link that leads nowhere is replaced itself, never followed.
        _mode = 0666 & ~currentUmask();
    }
    // The path /a/b.txt splits into /a and b.txt, /b.txt into / and b.txt, and a bare b.txt gets
    // the current folder.
    const size_t slash = _target.rfind('/');
    _folder = slash == std::string::npos ? "." : slash == 0 ? "/" : _target.substr(0, slash);
    _base = slash == std::string::npos ? _target : _target.substr(slash + 1);

    _fd = ::open(_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (_fd >= 0 && ::access(procName(_fd).c_str(), F_OK) == 0) {
        _name = KVXFileNameFromBytes(procName(_fd));
        return;
    }
    if (_fd >= 0) {
        // Without /proc an unnamed file could not be linked in later.
        ::close(_fd);
        _fd = -1;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        // The three errors let through mean that unnamed files are not supported here; others,
        // such as a missing folder, are reported at once.
        KVX_THROW(KVXIOException, (const KVXWChar*)createFailure(errno), _function.c_str());
    }
    _createNamed();
}

KVXReplacementFile::~KVXReplacementFile()
{
    discard();
}

void KVXReplacementFile::_createNamed()
{
    std::string pattern = _folder + (_folder == "/" ? "" : "/") + "." + _base + kHiddenInfix + "XXXXXX";
    KVXUnfinishedFiles::Guard guard;
    // Created exclusively, readable and writable by the owner only.
    _fd = ::mkstemp(&pattern[0]);
    if (_fd < 0)
        KVX_THROW(KVXIOException, (const KVXWChar*)createFailure(errno), _function.c_str());
    ::fcntl(_fd, F_SETFD, FD_CLOEXEC);
    // mkstemp has replaced the X letters in place, so the pattern now holds the real name.
    _named = pattern;
    _slot = KVXUnfinishedFiles::List(_named);
    _name = KVXFileNameFromBytes(_named);
}

void KVXReplacementFile::_linkUnder(const std::string& name)
{
    // A failure leaves _named empty and the reason in errno, and the caller tests both.
    if (::linkat(AT_FDCWD, procName(_fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return;
    _named = name;
    _slot = KVXUnfinishedFiles::List(_named);
}

void KVXReplacementFile::_replaceTarget()
{
    if (_named.empty() && !_exists) {
        // Nothing in the way: the file takes its name in one step.
        if (::linkat(AT_FDCWD, procName(_fd).c_str(), AT_FDCWD, _target.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return;
        // Linking does not overwrite: EEXIST means that something, perhaps a link that leads
        // nowhere, already has the name, and a rename has to take its place.
        if (errno != EEXIST)
            KVX_THROW(KVXIOException, u"Failed to replace the file", _function.c_str());
    }
    if (_named.empty()) {
        const std::string stem = _folder + (_folder == "/" ? "" : "/") + "." + _base + kHiddenInfix;
        for (int attempt = 0; attempt < 64 && _named.empty(); ++attempt) {
            KVXUnfinishedFiles::Guard guard;
            _linkUnder(stem + randomSuffix());
            // Only a name clash is worth another random suffix.
            if (_named.empty() && errno != EEXIST)
                break;
        }
        if (_named.empty())
            KVX_THROW(KVXIOException, u"Failed to replace the file", _function.c_str());
    }
    KVXUnfinishedFiles::Guard guard;
    if (::rename(_named.c_str(), _target.c_str()) != 0)
        KVX_THROW(KVXIOException, u"Failed to replace the file", _function.c_str());
    KVXUnfinishedFiles::Unlist(_slot);
    _slot = -1;
    // The hidden name is gone after the rename; clearing it keeps discard from unlinking a name
    // this object no longer holds.
    _named.clear();
}

void KVXReplacementFile::commit()
{
    // A file already committed or discarded has no descriptor left, so a second commit raises.
    if (_fd < 0)
        KVX_THROW(KVXIOException, u"Failed to replace the file", _function.c_str());
    try {
        // The data has to reach the disk before the name does, or a crash could leave the path
        // naming an incomplete file.
        if (::fsync(_fd) != 0)
            KVX_THROW(KVXIOException, u"Failed to replace the file", _function.c_str());
        // Owner and group as far as this process may give them; the mode
        // only now, so the file was the owner's alone while it was written.
        if (_exists)
            (void)!::fchown(_fd, _owner, _group);
        if (::fchmod(_fd, _mode) != 0)
            KVX_THROW(KVXIOException, u"Failed to replace the file", _function.c_str());
        _replaceTarget();
    } catch (...) {
        discard();
        throw;
    }
    ::close(_fd);
    _fd = -1;
    // Syncing the folder makes the new name itself durable; a failure is ignored because the file
    // is already in place.
    if (int folder = ::open(_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void KVXReplacementFile::discard()
{
    if (!_named.empty()) {
        KVXUnfinishedFiles::Guard guard;
        ::unlink(_named.c_str());
        KVXUnfinishedFiles::Unlist(_slot);
        _slot = -1;
        _named.clear();
    }
    // Closing is enough for an unnamed file: with no link to it, the system frees it.
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

} // namespace KVXCore
