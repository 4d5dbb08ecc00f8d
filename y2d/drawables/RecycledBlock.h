#ifndef Y2D_RECYCLEDBLOCK_H
#define Y2D_RECYCLEDBLOCK_H

#include "y2d/stream/PlainBlocks.h"

#include <cstddef>
#include <new>

// New and delete of a kind that the stream holds back and drops one object
// at a time: the block of the object deleted last is kept, per thread, for
// the next object made. Every object is still made and destroyed as
// before; only the heap is asked less often.
template <typename Kind>
class WT_Recycled_Block {
#ifndef WT_PLAIN_BLOCKS
public:
    static void* operator new(size_t size)
    {
        Cache& cache = local_cache();
        if (size == sizeof(Kind) && cache.block) {
            void* block = cache.block;
            cache.block = nullptr;
            return block;
        }
        return ::operator new(size);
    }
    static void operator delete(void* block, size_t size) noexcept
    {
        if (!block)
            return;
        Cache& cache = local_cache();
        if (size == sizeof(Kind) && !cache.block) {
            cache.block = block;
            return;
        }
        ::operator delete(block);
    }

private:
    struct Cache {
        void* block = nullptr;
        ~Cache()
        {
            ::operator delete(block);
            block = nullptr;
        }
    };
    static Cache& local_cache()
    {
        static thread_local Cache cache;
        return cache;
    }
#endif
};

#endif
