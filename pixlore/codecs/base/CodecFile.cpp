/*
 * Gives codecs their input and output files over POSIX descriptors, each with a position kept in
 * the object and not in the kernel. A specifier is first turned into a file system path, then
 * opened through openRegularFile. Output files are created exclusively, so an existing file is
 * never overwritten, and the device and inode noted at creation decide later whether the name may
 * be removed. Closing an output file that was not marked as kept deletes it, so an abandoned write
 * leaves no partial file under its name.
 */
#include "pixlore/codecs/base/CodecFile.h"

#include "pixlore/posix/CodePage.h"
#include "pixlore/posix/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pixlore {

namespace {

// Moves position by offset from the origin; false, and nothing moves, for a
// closed file or a target before the start.
bool moveTo(int descriptor, int64_t& position, int64_t offset, FileOrigin origin)
{
    if (descriptor < 0)
        return false;
    int64_t base = position;
    if (origin == FileOrigin::kStart) {
        base = 0;
    } else if (origin == FileOrigin::kEnd) {
        struct stat status;
        if (fstat(descriptor, &status) != 0)
            return false;
        base = status.st_size;
    }
    // The base is never negative, so only a positive offset can overflow, and that is tested
    // before adding. From the end of a 100-byte file, -20 gives 80 and -101 is refused; a target
    // past the end is allowed.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
        return false;
    position = base + offset;
    return true;
}

// Removes the name when it still leads to the file that was created there,
// so nothing put in its place meanwhile is taken away.
void removeIfSame(const std::string& path, dev_t device, ino_t inode)
{
    struct stat named;
    // lstat does not follow links, so a symbolic link put at this name is compared as itself and
    // left alone.
    if (lstat(path.c_str(), &named) == 0 && named.st_dev == device && named.st_ino == inode)
        unlink(path.c_str());
}

// On success path and status describe the new file, and the caller owns the descriptor. On failure
// -1 is returned and status must not be used.
int createExclusively(const FileSpecifier& file, mode_t mode, std::string& path, struct stat& status)
{
    if (!codecFilePath(file, path))
        return -1;
    // O_EXCL also refuses a name that is a symbolic link, even a dangling one.
    int descriptor = openRegularFile(path, O_WRONLY | O_CREAT | O_EXCL, mode);
    if (descriptor >= 0 && fstat(descriptor, &status) != 0) {
        ::close(descriptor);
        unlink(path.c_str());
        return -1;
    }
    return descriptor;
}

} // namespace

bool codecFilePath(const FileSpecifier& file, std::string& path)
{
    path.clear();
    return file.type() == FileSpecifier::kFileSystemPath && CodePage::fileSystemPath(file.path(), path);
}

bool canCreateFileAt(const FileSpecifier& target)
{
    std::string path;
    struct stat status;
    int descriptor = createExclusively(target, 0600, path, status);
    if (descriptor < 0)
        return false;
    // The name is removed while the descriptor is still open: until it closes, the inode number
    // cannot be given to another file, which keeps the comparison reliable.
    removeIfSame(path, status.st_dev, status.st_ino);
    ::close(descriptor);
    return true;
}

CodecInputFile::CodecInputFile() : _descriptor(-1), _position(0), _mapping(nullptr), _mappingSize(0) {}

CodecInputFile::~CodecInputFile()
{
    close();
}

bool CodecInputFile::open(const FileSpecifier& file)
{
    close();
    std::string path;
    if (!codecFilePath(file, path))
        return false;
    _descriptor = openRegularFile(path, O_RDONLY, 0);
    if (_descriptor < 0)
        return false;
    // Only a hint for read-ahead, so its result is ignored; reads at any offset still work.
    posix_fadvise(_descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

void CodecInputFile::close()
{
    // Pointers handed out by map end here, so users of the mapping must be done before the file is
    // closed or reopened.
    if (_mapping)
        munmap(_mapping, _mappingSize);
    _mapping = nullptr;
    _mappingSize = 0;
    if (_descriptor >= 0)
        ::close(_descriptor);
    _descriptor = -1;
    _position = 0;
}

int64_t CodecInputFile::size() const
{
    struct stat status;
    if (_descriptor < 0 || fstat(_descriptor, &status) != 0)
        return -1;
    return static_cast<int64_t>(status.st_size);
}

bool CodecInputFile::seek(int64_t offset, FileOrigin origin)
{
    return moveTo(_descriptor, _position, offset, origin);
}

int64_t CodecInputFile::read(void* buffer, size_t count)
{
    int64_t done = readAt(_position, buffer, count);
    // A failure returns -1, which must not be added to the position.
    if (done > 0)
        _position += done;
    return done;
}

int64_t CodecInputFile::readAt(int64_t offset, void* buffer, size_t count) const
{
    if (_descriptor < 0 || offset < 0 || (count > 0 && !buffer))
        return -1;
    char* into = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        // pread takes its own offset and leaves the descriptor's alone, which lets this method be
        // const and lets several readers share one file.
        ssize_t got = pread(_descriptor, into + done, count - done, static_cast<off_t>(offset + int64_t(done)));
        if (got > 0) {
            done += static_cast<size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            // Bytes already read are not lost to a later error: if 4 of 10 arrive before it, the
            // answer is 4, and -1 is kept for a failure with nothing read.
            return done > 0 ? int64_t(done) : -1;
        }
    }
    return static_cast<int64_t>(done);
}

const uint8_t* CodecInputFile::map(size_t& size)
{
    size = 0;
    if (!_mapping) {
        int64_t bytes = this->size();
        // mmap refuses a length of zero, so an empty file gives null and size 0, as does a closed
        // one, whose size is -1.
        if (bytes <= 0 || uint64_t(bytes) > std::numeric_limits<size_t>::max())
            return nullptr;
        void* mapped = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ, MAP_PRIVATE, _descriptor, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        // Kept until close, so later calls return the same pointer and the size measured at the
        // first one.
        _mapping = mapped;
        _mappingSize = static_cast<size_t>(bytes);
    }
    size = _mappingSize;
    return static_cast<const uint8_t*>(_mapping);
}

CodecOutputFile::CodecOutputFile() : _descriptor(-1), _position(0), _kept(false), _device(0), _inode(0) {}

CodecOutputFile::~CodecOutputFile()
{
    close();
}

bool CodecOutputFile::create(const FileSpecifier& file)
{
    // An unkept file is discarded first, which frees its name so that the same path can be created
    // again. A kept one stays open until the new file exists, and survives a failed creation.
    if (_descriptor >= 0 && !_kept)
        close();
    std::string path;
    struct stat status;
    int descriptor = createExclusively(file, 0666, path, status);
    if (descriptor < 0)
        return false;
    close();
    _descriptor = descriptor;
    _path = path;
    _device = status.st_dev;
    _inode = status.st_ino;
    _kept = false;
    _position = 0;
    return true;
}

bool CodecOutputFile::write(const void* data, size_t count)
{
    size_t done = 0;
    bool complete = _writeAt(_position, data, count, done);
    // The position moves by what was really written, even when the write fails partway: 6 of 10
    // bytes advance it by 6.
    _position += static_cast<int64_t>(done);
    return complete;
}

bool CodecOutputFile::writeAt(int64_t offset, const void* data, size_t count)
{
    size_t done = 0;
    return _writeAt(offset, data, count, done);
}

bool CodecOutputFile::_writeAt(int64_t offset, const void* data, size_t count, size_t& done)
{
    done = 0;
    if (_descriptor < 0 || offset < 0 || (count > 0 && !data))
        return false;
    const char* from = static_cast<const char*>(data);
    while (done < count) {
        ssize_t put = pwrite(_descriptor, from + done, count - done, static_cast<off_t>(offset + int64_t(done)));
        // A result of 0 counts as failure, since retrying it could loop forever; only an
        // interrupted call is repeated.
        if (put > 0)
            done += static_cast<size_t>(put);
        else if (put == 0 || errno != EINTR)
            return false;
    }
    return true;
}

bool CodecOutputFile::seek(int64_t offset, FileOrigin origin)
{
    return moveTo(_descriptor, _position, offset, origin);
}

bool CodecOutputFile::close()
{
    if (_descriptor < 0)
        return true;
    if (!_kept)
        removeIfSame(_path, _device, _inode);
    bool closed = ::close(_descriptor) == 0;
    _descriptor = -1;
    _path.clear();
    _position = 0;
    // A failed close matters only for a kept file, whose data may not have reached the disk.
    return closed || !_kept;
}

} // namespace Pixlore
