/*
 * Opens a path without waiting, then checks on the open descriptor that it is a regular file. One
 * helper does the work and reports the kind of refusal and its text; one public function turns
 * that into exceptions, the other into a message.
 */
#include "host/RegularFile.h"

#include "kvxcore/base/Exception.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KVXHost {

namespace {

enum class Refusal { kNone, kOpen, kNotRegular };

// The descriptor, or -1 with the refusal and the system's text for it.
int openRegular(const std::string& path, Refusal& refusal, std::string& text)
{
    // Set first, so the early returns for system failures need to fill in only the text.
    refusal = Refusal::kOpen;
    // Without O_NONBLOCK opening a FIFO waits for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        text = std::strerror(errno);
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        // Read before close, which may change errno.
        text = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        refusal = Refusal::kNotRegular;
        text = "Not a regular file";
        return -1;
    }
    // Only the open needed the flag; the caller gets a descriptor in ordinary blocking mode.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        text = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    refusal = Refusal::kNone;
    return fd;
}

} // namespace

int OpenRegularFile(const std::string& path, const char* function)
{
    Refusal refusal;
    std::string text;
    int fd = openRegular(path, refusal, text);
    // Tested first, because this refusal also comes with -1 and would otherwise be reported as a
    // failed open.
    if (refusal == Refusal::kNotRegular)
        KVX_THROW(KVXCore::KVXIOException, u"Not a regular file", function);
    if (fd < 0)
        KVX_THROW(KVXCore::KVXIOException, u"Failed to open file", function);
    return fd;
}

std::string RegularFileProblem(const std::string& path)
{
    Refusal refusal;
    std::string text;
    int fd = openRegular(path, refusal, text);
    if (fd >= 0)
        ::close(fd);
    return text;
}

} // namespace KVXHost
