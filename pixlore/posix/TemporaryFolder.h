#ifndef PIXLORE_POSIX_TEMPORARYFOLDER_H
#define PIXLORE_POSIX_TEMPORARYFOLDER_H

#include <string>

namespace Pixlore {

// The folder for paging files when none is named: TMPDIR when it names an
// existing folder by an absolute path, else /tmp.
std::string temporaryFolder();

} // namespace Pixlore

#endif
