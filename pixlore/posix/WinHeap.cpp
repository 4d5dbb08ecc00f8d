/*
 * Hands out regions mapped with mmap and records them in a fixed table under one mutex. The
 * constructor sizes a budget from the memory figures, and getAvailableBlocks reports what is left
 * of it. A handle is the address of the caller's pointer to the region, so lock merely reads it
 * and free clears it.
 */
#include "pixlore/posix/WinHeap.h"

#include "pixlore/posix/SystemFigures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/mman.h>

namespace Pixlore {

WinHeap::WinHeap(int32_t blockKB, int32_t blockCount) : _usedBlocks(0), _blockKB(blockKB), _totalBlocks(0)
{
    SystemFigures::Memory memory = SystemFigures::readMemory();
    _totalBlocks = budgetBlocks(blockKB, blockCount, memory.availableVirtual >> 10, memory.totalPhysical >> 10);
    for (Entry& entry : _entries)
        entry = Entry{nullptr, 0, 0};
}

// With 64 KB blocks, 8000 KB of address space and 5000 KB of memory, a request for 100 blocks is
// 6400 KB, above the 6000 KB limit. The budget becomes the smaller of 6000 and 4000, and 4000 / 64
// rounds down to 62 blocks. A count of 0 takes the smaller of 4000 and 1500, giving 23.
int32_t WinHeap::budgetBlocks(int32_t blockKB, int32_t blockCount, uint64_t availableVirtualKB,
                              uint64_t totalPhysicalKB)
{
    if (blockKB <= 0)
        return 0;
    double available = static_cast<double>(availableVirtualKB);
    double physical = static_cast<double>(totalPhysicalKB);
    // Widened before multiplying, since the product of two 32-bit values may not fit in 32 bits.
    int64_t requested = static_cast<int64_t>(blockKB) * blockCount;
    double budget;
    if (requested <= 0)
        budget = std::min(std::floor(available * 0.5), std::trunc(physical * 0.3));
    else if (static_cast<double>(requested) <= available * 0.75)
        budget = static_cast<double>(requested);
    else
        budget = std::min(std::floor(available * 0.75), std::trunc(physical * 0.8));
    double blocks = std::floor(budget / blockKB);
    return blocks >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                         : static_cast<int32_t>(blocks);
}

// The timeout is ignored: a full table or a failed mapping answers null at once.
void* WinHeap::allocate(int32_t blockCount, int32_t)
{
    if (blockCount <= 0)
        return nullptr;
    uint64_t bytes = static_cast<uint64_t>(blockCount) * static_cast<uint64_t>(_blockKB) * 1024;
    if (bytes == 0 || bytes > std::numeric_limits<size_t>::max())
        return nullptr;
    std::lock_guard<std::mutex> hold(_mutex);
    Entry* slot = nullptr;
    for (Entry& entry : _entries)
        if (!entry.base) {
            slot = &entry;
            break;
        }
    // Looked for before mapping, so a full table leaves no region to undo.
    if (!slot)
        return nullptr;
    void* base = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    *slot = Entry{base, blockCount, static_cast<size_t>(bytes)};
    _usedBlocks += blockCount;
    return base;
}

void* WinHeap::allocate(int32_t blockCount)
{
    return allocate(blockCount, -1);
}

void* WinHeap::lock(void** handle)
{
    return handle ? *handle : nullptr;
}

void WinHeap::unlock(void**) {}

void WinHeap::free(void** handle)
{
    if (!handle || !*handle)
        return;
    std::lock_guard<std::mutex> hold(_mutex);
    // A pointer that is not the base of a recorded region is left untouched, and so is its handle.
    for (Entry& entry : _entries)
        if (entry.base == *handle) {
            munmap(entry.base, entry.bytes);
            _usedBlocks -= entry.blockCount;
            entry = Entry{nullptr, 0, 0};
            *handle = nullptr;
            return;
        }
}

int32_t WinHeap::getAvailableBlocks()
{
    std::lock_guard<std::mutex> hold(_mutex);
    // May be negative, because allocate does not compare requests with the budget.
    int64_t available = static_cast<int64_t>(_totalBlocks) - _usedBlocks;
    return static_cast<int32_t>(std::max<int64_t>(available, std::numeric_limits<int32_t>::min()));
}

int32_t WinHeap::getTotalBlocks()
{
    return _totalBlocks;
}

int32_t WinHeap::getBlockBytes()
{
    int64_t bytes = static_cast<int64_t>(_blockKB) * 1024;
    // From 2097152 KB a block reaches 2147483648 bytes, one more than int32_t holds, so the answer
    // is capped.
    return bytes > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(bytes);
}

} // namespace Pixlore
