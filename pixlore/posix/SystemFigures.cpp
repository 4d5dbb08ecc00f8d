/*
 * Reads memory and disk figures from /proc and system calls for the run time and the heap.
 * readMemory prefers /proc/meminfo, falls back to sysinfo, and subtracts what the process has
 * mapped from its address space. freeDiskBytes climbs from the given path to a folder that exists
 * and turns its free blocks into bytes. Nothing is cached, so a call sees the system as it is at
 * that moment.
 */
#include "pixlore/posix/SystemFigures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace Pixlore {
namespace SystemFigures {

namespace {

const long kFatMagic = 0x4d44; // what statfs reports for the FAT family
const int64_t kFatCap = 0xFFFFFFFELL;

// The "kB" figures of /proc/meminfo that we need; false when unreadable.
bool readMeminfo(uint64_t& totalBytes, uint64_t& availableBytes)
{
    FILE* file = std::fopen("/proc/meminfo", "re");
    if (!file)
        return false;
    bool haveTotal = false;
    bool haveAvailable = false;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        unsigned long long kb = 0;
        // The space in the format matches the whole run of padding before the number. The result
        // is 1 as soon as the number is read.
        if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1) {
            totalBytes = static_cast<uint64_t>(kb) << 10;
            haveTotal = true;
        } else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
            availableBytes = static_cast<uint64_t>(kb) << 10;
            haveAvailable = true;
        }
    }
    std::fclose(file);
    return haveTotal && haveAvailable;
}

uint64_t mappedBytes()
{
    FILE* file = std::fopen("/proc/self/statm", "re");
    if (!file)
        return 0;
    unsigned long long pages = 0;
    if (std::fscanf(file, "%llu", &pages) != 1)
        pages = 0;
    std::fclose(file);
    // The first figure of statm is the total mapped size in pages: 1000 pages of 4096 bytes give
    // 4096000.
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

uint64_t addressSpaceBytes()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return static_cast<uint64_t>(limit.rlim_cur);
    // The user half of the address space of this machine's processes.
    return sizeof(void*) == 8 ? uint64_t(1) << 47 : uint64_t(3) << 30;
}

// Textual parent, blind to links and to . or .. parts: /a/b/ gives /a, /a gives /, and a bare a
// gives the current folder. Each result is / or . or shorter than its input, which lets the loop
// in freeDiskBytes end.
std::string parentOf(const std::string& path)
{
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return "/";
    size_t slash = path.rfind('/', end);
    if (slash == std::string::npos)
        return ".";
    size_t keep = path.find_last_not_of('/', slash);
    return keep == std::string::npos ? "/" : path.substr(0, keep + 1);
}

} // namespace

Memory readMemory()
{
    Memory memory{0, 0, 0};
    // Both figures must be found, so a kernel that does not report MemAvailable also lands in the
    // fallback, which overwrites a total already read.
    if (!readMeminfo(memory.totalPhysical, memory.availablePhysical)) {
        struct sysinfo info;
        if (sysinfo(&info) == 0) {
            memory.totalPhysical = static_cast<uint64_t>(info.totalram) * info.mem_unit;
            memory.availablePhysical = static_cast<uint64_t>(info.freeram + info.bufferram) * info.mem_unit;
        }
    }
    uint64_t space = addressSpaceBytes();
    uint64_t used = mappedBytes();
    // The subtraction is unsigned; without the test, usage above the limit would wrap to a huge
    // figure.
    memory.availableVirtual = space > used ? space - used : 0;
    return memory;
}

int64_t freeDiskBytes(const std::string& path)
{
    std::string probe = path.empty() ? std::string(".") : path;
    struct statvfs volume;
    for (;;) {
        if (statvfs(probe.c_str(), &volume) == 0)
            break;
        // Only a missing name or a non-folder in the path is worth climbing from. Other errors, or
        // a failure at the top, answer 0.
        if ((errno != ENOENT && errno != ENOTDIR) || probe == "/" || probe == ".")
            return 0;
        probe = parentOf(probe);
    }
    uint64_t unit = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
    uint64_t blocks = volume.f_bavail;
    int64_t bytes = std::numeric_limits<int64_t>::max();
    // Dividing first tests for overflow without causing it; a product that would not fit leaves
    // the int64_t maximum in place.
    if (unit == 0 || blocks <= static_cast<uint64_t>(bytes) / unit)
        bytes = static_cast<int64_t>(blocks * unit);
    struct statfs kind;
    if (statfs(probe.c_str(), &kind) == 0 && kind.f_type == kFatMagic && bytes > kFatCap)
        bytes = kFatCap;
    return bytes;
}

int32_t toClampedKB(uint64_t bytes)
{
    uint64_t kb = bytes >> 10;
    return kb > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                          : static_cast<int32_t>(kb);
}

} // namespace SystemFigures
} // namespace Pixlore
