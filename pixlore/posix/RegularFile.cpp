/*
 * Opens without blocking, so a pipe cannot stall the call, checks the type on the open descriptor
 * rather than on the name, and only then restores blocking mode.
 */
#include "pixlore/posix/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pixlore {

int openRegularFile(const std::string& path, int flags, mode_t mode)
{
    int descriptor = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    if (descriptor < 0)
        return -1;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace Pixlore
