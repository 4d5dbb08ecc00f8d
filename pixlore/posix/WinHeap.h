#ifndef PIXLORE_POSIX_WINHEAP_H
#define PIXLORE_POSIX_WINHEAP_H

#include "pixlore/runtime/Heap.h"

#include <mutex>

namespace Pixlore {

// Regions mapped straight from the virtual-memory system, at most 128 at a
// time. Destroying the heap leaves regions still allocated to their owners.
class WinHeap : public Heap {
public:
    static const int kEntryCount = 128;

    // blockCount 0 (or less) asks for the default budget.
    WinHeap(int32_t blockKB, int32_t blockCount);

    void* allocate(int32_t blockCount, int32_t timeout) override;
    void* allocate(int32_t blockCount) override;
    void* lock(void** handle) override;
    void unlock(void** handle) override;
    void free(void** handle) override;
    int32_t getAvailableBlocks() override;
    int32_t getTotalBlocks() override;
    int32_t getBlockBytes() override;

    // The budget in blocks for a request, given the address space left and
    // the physical memory (both in KB): the request when it fits three
    // quarters of the address space, else a share of both figures.
    static int32_t budgetBlocks(int32_t blockKB, int32_t blockCount, uint64_t availableVirtualKB,
                                uint64_t totalPhysicalKB);

private:
    struct Entry {
        void* base;
        int32_t blockCount;
        size_t bytes;
    };

    int64_t _usedBlocks; // 64-bit: 128 regions of any size cannot overflow it
    std::mutex _mutex;
    int32_t _blockKB;
    int32_t _totalBlocks;
    Entry _entries[kEntryCount];
};

} // namespace Pixlore

#endif
