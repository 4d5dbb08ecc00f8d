#ifndef PIXLORE_POSIX_REGULARFILE_H
#define PIXLORE_POSIX_REGULARFILE_H

#include <string>
#include <sys/types.h>

namespace Pixlore {

// Opens a path with open(2) flags and mode, refusing anything but a regular
// file: a name that leads to a device, a pipe or a folder neither blocks nor
// opens. Answers the descriptor (blocking, close-on-exec) or -1.
int openRegularFile(const std::string& path, int flags, mode_t mode);

} // namespace Pixlore

#endif
