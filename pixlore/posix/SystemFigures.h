#ifndef PIXLORE_POSIX_SYSTEMFIGURES_H
#define PIXLORE_POSIX_SYSTEMFIGURES_H

#include <cstdint>
#include <string>

namespace Pixlore {
namespace SystemFigures {

// Memory of the machine and address space left to the process, in bytes.
struct Memory {
    uint64_t totalPhysical;
    uint64_t availablePhysical;
    uint64_t availableVirtual;
};

Memory readMemory();

// Bytes free to the caller on the volume that holds the path, which need not
// exist: the nearest folder above it that does is asked. 0 when nothing can
// be learnt. FAT volumes cannot hold a file of 4 GiB, and are capped below it.
int64_t freeDiskBytes(const std::string& path);

// Bytes as KB (shifted right by 10), at most 2147483647.
int32_t toClampedKB(uint64_t bytes);

} // namespace SystemFigures
} // namespace Pixlore

#endif
