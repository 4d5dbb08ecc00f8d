#ifndef PIXLORE_RUNTIME_HEAP_H
#define PIXLORE_RUNTIME_HEAP_H

#include <cstdint>

namespace Pixlore {

// Whole regions of fixed-size blocks for tile buffers, outside the general
// allocator. A handle is the address of a variable that holds the region's
// address. Allocation does not check the budget: callers compare
// getAvailableBlocks with their needs first.
class Heap {
public:
    virtual ~Heap() = default;
    // A region of blockCount blocks, or null.
    virtual void* allocate(int32_t blockCount, int32_t timeout) = 0;
    virtual void* allocate(int32_t blockCount) = 0;
    virtual void* lock(void** handle) = 0;
    virtual void unlock(void** handle) = 0;
    // Frees the region the handle holds and empties the handle.
    virtual void free(void** handle) = 0;
    // The budget left; negative when callers went beyond it.
    virtual int32_t getAvailableBlocks() = 0;
    virtual int32_t getTotalBlocks() = 0;
    virtual int32_t getBlockBytes() = 0;
};

} // namespace Pixlore

#endif
