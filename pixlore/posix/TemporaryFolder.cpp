/*
 * Follows symbolic links when it checks TMPDIR, and looks the folder up afresh on each call.
 */
#include "pixlore/posix/TemporaryFolder.h"

#include <cstdlib>
#include <sys/stat.h>

namespace Pixlore {

std::string temporaryFolder()
{
    const char* chosen = std::getenv("TMPDIR");
    struct stat status;
    if (chosen && chosen[0] == '/' && stat(chosen, &status) == 0 && S_ISDIR(status.st_mode))
        return chosen;
    return "/tmp";
}

} // namespace Pixlore
