#ifndef Y2D_POINTBLOCKCACHE_H
#define Y2D_POINTBLOCKCACHE_H

#include <cstddef>

// Heap blocks for point lists. A stream reading polylines drops one
// object's points and reads the next list of about the same length; the
// block freed last is kept, per thread, for the next list it can hold
// (one up to twice the size asked for). Lists too short to matter, and
// every list in a memory-checked build, use the global new and delete.
class WT_Point_Block_Cache {
public:
    // Throws std::bad_alloc.
    static void* allocate(size_t bytes);
    // The block and the size given to allocate.
    static void deallocate(void* block, size_t bytes) noexcept;
};

#endif
