#include "y2d/values/PointBlockCache.h"

#include "y2d/stream/PlainBlocks.h"

#include <cstdint>
#include <new>

#ifndef WT_PLAIN_BLOCKS
namespace {

// Kept blocks start with a header holding the size of the room after it,
// so that a block serves lists shorter than the one it was made for.
constexpr size_t Header_Size = 16;
// Shorter lists are cheap to allocate; the longest kept holds the longest
// binary list (65,791 points of 8 bytes).
constexpr size_t Smallest_Kept = 1024;
constexpr size_t Largest_Kept = size_t(1) << 20;

bool is_kept_size(size_t bytes)
{
    return bytes >= Smallest_Kept && bytes <= Largest_Kept;
}

struct Kept_Block {
    unsigned char* header = nullptr;
    ~Kept_Block()
    {
        ::operator delete(header);
        header = nullptr;
    }
};

Kept_Block& kept_block()
{
    static thread_local Kept_Block block;
    return block;
}

size_t room_of(const unsigned char* header)
{
    return *reinterpret_cast<const size_t*>(header);
}

} // namespace
#endif

void* WT_Point_Block_Cache::allocate(size_t bytes)
{
#ifndef WT_PLAIN_BLOCKS
    if (is_kept_size(bytes)) {
        Kept_Block& kept = kept_block();
        if (kept.header) {
            size_t room = room_of(kept.header);
            if (room >= bytes && room / 2 <= bytes) {
                unsigned char* header = kept.header;
                kept.header = nullptr;
                return header + Header_Size;
            }
        }
        auto* header = static_cast<unsigned char*>(::operator new(bytes + Header_Size));
        *reinterpret_cast<size_t*>(header) = bytes;
        return header + Header_Size;
    }
#endif
    return ::operator new(bytes);
}

void WT_Point_Block_Cache::deallocate(void* block, size_t bytes) noexcept
{
    if (!block)
        return;
#ifndef WT_PLAIN_BLOCKS
    if (is_kept_size(bytes)) {
        unsigned char* header = static_cast<unsigned char*>(block) - Header_Size;
        Kept_Block& kept = kept_block();
        // The block freed last stays: the next list read is most likely
        // of its length.
        ::operator delete(kept.header);
        kept.header = header;
        return;
    }
#else
    (void)bytes;
#endif
    ::operator delete(block);
}
