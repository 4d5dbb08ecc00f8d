#include "host/RegularFile.h"

#include "kvxcore/Exception.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KVXHost {

int OpenRegularFile(const std::string& path, const char* function)
{
    // Without O_NONBLOCK opening a FIFO waits for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        KVX_THROW(KVXCore::KVXIOException, u"Failed to open file", function);
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        KVX_THROW(KVXCore::KVXIOException, u"Failed to open file", function);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        KVX_THROW(KVXCore::KVXIOException, u"Not a regular file", function);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        KVX_THROW(KVXCore::KVXIOException, u"Failed to open file", function);
    }
    return fd;
}

} // namespace KVXHost
