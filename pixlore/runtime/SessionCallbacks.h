#ifndef PIXLORE_RUNTIME_SESSIONCALLBACKS_H
#define PIXLORE_RUNTIME_SESSIONCALLBACKS_H

#include <cstdint>

namespace Pixlore {

class FileSpecifier;

// Implemented by the application, which keeps ownership; the library only
// holds pointers.

// Asked for more paging space when no paging volume has room.
class PagingVolumeProvider {
public:
    virtual ~PagingVolumeProvider() = default;
    // 1 offers a new volume at path (a folder, or a file name not yet taken)
    // of at most maxBytes bytes (0: three quarters of the free space there).
    virtual int32_t requestVolume(int32_t bytesNeeded, FileSpecifier& path, int64_t& maxBytes) = 0;
};

// Told how far the writing of an image has come.
class ProgressMonitor {
public:
    virtual ~ProgressMonitor() = default;
    // False asks the writer to stop.
    virtual bool progress(int32_t rowsDone, int32_t totalRows) = 0;
};

} // namespace Pixlore

#endif
