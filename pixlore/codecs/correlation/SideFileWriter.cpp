/*
 * Writes a side file so that its final name shows either the older content or the complete new
 * one. create() opens a temporary file beside the target, write() appends to it, and commit()
 * flushes it and renames it over the target. A failed write is remembered and makes commit()
 * refuse. Whatever is not committed is removed by abandon(), which the destructor and a new
 * create() also call.
 */
#include "pixlore/codecs/correlation/SideFileWriter.h"

#include "pixlore/codecs/base/CodecFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Pixlore {

namespace {

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    // Device and inode together identify a file, so two hard links to it count as the same; a path
    // that does not exist matches nothing.
    return lstat(a.c_str(), &first) == 0 && lstat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A name of our own beside the target, created exclusively so that nothing
// already there is opened.
int createBeside(const std::string& target, std::string& temporary)
{
    static thread_local std::minstd_rand draw(std::random_device{}());
    std::string base = target.substr(folderOf(target).size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(draw()));
        // The same folder means the same file system, which rename() needs. "plan.wld" gets a name
        // like ".plan.wld.0012ab34".
        temporary = folderOf(target) + "." + base + suffix;
        int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (descriptor >= 0)
            return descriptor;
        // Only a name already in use is worth another draw; other errors would come back each
        // time.
        if (errno != EEXIST)
            break;
    }
    temporary.clear();
    return -1;
}

} // namespace

SideFileWriter::~SideFileWriter()
{
    abandon();
}

bool SideFileWriter::create(const FileSpecifier& sideFile, const FileSpecifier& image)
{
    abandon();
    std::string target, imagePath;
    if (!codecFilePath(sideFile, target) || target.back() == '/')
        return false;
    // The rename in commit() would otherwise replace the image with its side file.
    if (codecFilePath(image, imagePath) && (imagePath == target || sameFile(imagePath, target)))
        return false;
    struct stat existing;
    if (lstat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        return false;
    _descriptor = createBeside(target, _temporary);
    if (_descriptor < 0)
        return false;
    _target = target;
    _failed = false;
    return true;
}

bool SideFileWriter::write(const void* data, size_t count)
{
    const char* from = static_cast<const char*>(data);
    while (!_failed && _descriptor >= 0 && count > 0) {
        // A call may write only part of the data, so the loop goes on with the rest, and a call
        // interrupted by a signal is repeated.
        ssize_t put = ::write(_descriptor, from, count);
        if (put > 0) {
            from += put;
            count -= static_cast<size_t>(put);
        } else if (put == 0 || errno != EINTR) {
            _failed = true;
        }
    }
    return !_failed && _descriptor >= 0;
}

bool SideFileWriter::commit()
{
    if (_descriptor < 0 || _failed)
        return false;
    // Flushed before the rename, so that the final name does not come to stand for data that never
    // reached the disk.
    bool written = fdatasync(_descriptor) == 0;
    written = ::close(_descriptor) == 0 && written;
    // Cleared even when close() failed, so that abandon() does not close the same number again.
    _descriptor = -1;
    if (!written || rename(_temporary.c_str(), _target.c_str()) != 0) {
        abandon();
        return false;
    }
    // The temporary name is gone after the rename; forgetting it leaves abandon() nothing to
    // remove.
    _temporary.clear();
    return true;
}

void SideFileWriter::abandon()
{
    if (_descriptor >= 0)
        ::close(_descriptor);
    _descriptor = -1;
    if (!_temporary.empty())
        unlink(_temporary.c_str());
    _temporary.clear();
}

} // namespace Pixlore
