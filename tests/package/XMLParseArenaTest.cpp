/*
 * Puts an arena allocator through allocating, resizing, freeing and releasing. The first test
 * gives each block a fill byte of its own and rereads the live blocks after each stage, so an
 * overlap or a lost byte shows up as a wrong value; it does so twice on one arena, with a release
 * in between. The second follows heldBytes to see that a large block's memory goes back once it is
 * freed, and that an impossible size gives null.
 */
#include "kvx/package/reader/XMLParseArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using KVXToolkit::KVXXMLParseArena;

namespace {

struct Block {
    unsigned char* at;
    size_t size;
    unsigned char fill;
};

void fill(Block& block)
{
    std::memset(block.at, block.fill, block.size);
}

// Every live block still holds its own bytes: none overlaps another.
void expectIntact(const std::vector<Block>& blocks)
{
    for (const Block& block : blocks)
        for (size_t i = 0; i < block.size; ++i)
            ASSERT_EQ(block.at[i], block.fill) << "block of " << block.size << " at byte " << i;
}

} // namespace

TEST(XMLParseArenaTest, BlocksAreAlignedApartAndKeepTheirBytesWhenTheyGrow)
{
    // Sizes either side of a chunk's and of the large blocks' bounds, grown
    // or shrunk to another.
    struct Case {
        size_t first;
        size_t then;
    } const cases[] = {
        {1, 3}, {15, 17}, {24, 1000}, {4095, 4096}, {4096, 9000}, {9000, 100},
        {30000, 40000}, {100, 70000}, {70000, 200000}, {0, 64},
    };
    KVXXMLParseArena arena;
    for (int round = 0; round < 2; ++round) {
        std::vector<Block> blocks;
        unsigned char next = 1;
        for (const Case& c : cases) {
            Block block{static_cast<unsigned char*>(arena.allocate(c.first)), c.first, next++};
            ASSERT_NE(block.at, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block.at) % 16, 0u) << c.first;
            fill(block);
            blocks.push_back(block);
        }
        expectIntact(blocks);
        // The other nine blocks stay live while one is resized, so a move that lands on a
        // neighbour is caught by the check after the loop.
        for (size_t i = 0; i < blocks.size(); ++i) {
            Block& block = blocks[i];
            unsigned char* moved = static_cast<unsigned char*>(arena.reallocate(block.at, cases[i].then));
            ASSERT_NE(moved, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % 16, 0u) << cases[i].then;
            // A resize owes just the bytes both sizes share: 100 for 9000 to 100, 24 for 24 to
            // 1000, none for 0 to 64.
            const size_t kept = std::min(cases[i].first, cases[i].then);
            for (size_t k = 0; k < kept; ++k)
                ASSERT_EQ(moved[k], block.fill) << cases[i].first << " -> " << cases[i].then;
            block.at = moved;
            block.size = cases[i].then;
            fill(block);
        }
        expectIntact(blocks);
        // Blocks 0, 2, 4, 6 and 8 go; the odd ones must outlive both this and the new allocation,
        // which may reuse the room.
        for (size_t i = 0; i < blocks.size(); i += 2)
            arena.free(blocks[i].at);
        arena.free(nullptr);
        std::vector<Block> kept;
        for (size_t i = 1; i < blocks.size(); i += 2)
            kept.push_back(blocks[i]);
        Block late{static_cast<unsigned char*>(arena.allocate(5000)), 5000, 0xEE};
        ASSERT_NE(late.at, nullptr);
        fill(late);
        kept.push_back(late);
        expectIntact(kept);
        // The second round runs in the room the release gave back.
        arena.release();
        EXPECT_EQ(arena.heldBytes(), 0u);
    }
    unsigned char* fresh = static_cast<unsigned char*>(arena.reallocate(nullptr, 40));
    ASSERT_NE(fresh, nullptr);
    std::memset(fresh, 7, 40);
}

TEST(XMLParseArenaTest, LargeBlocksGoAsSoonAsTheyAreLetGo)
{
    // A document's buffer, made and replaced many times over, costs the
    // arena no more than the one held.
    KVXXMLParseArena arena;
    const size_t bytes = size_t(1) << 20;
    void* held = arena.allocate(bytes);
    ASSERT_NE(held, nullptr);
    for (int i = 0; i < 64; ++i) {
        void* next = arena.allocate(bytes);
        ASSERT_NE(next, nullptr);
        arena.free(held);
        held = next;
    }
    EXPECT_LT(arena.heldBytes(), 2 * bytes);
    held = arena.reallocate(held, 4 * bytes);
    ASSERT_NE(held, nullptr);
    EXPECT_GE(arena.heldBytes(), 4 * bytes);
    // Old and new block together would come to 5 MiB, so this bound fails if the memory from
    // before the growth is still held.
    EXPECT_LT(arena.heldBytes(), 5 * bytes);
    arena.free(held);
    EXPECT_LT(arena.heldBytes(), bytes);
    // A block too large to be made leaves the arena as it was.
    EXPECT_EQ(arena.allocate(SIZE_MAX - 8), nullptr);
    void* small = arena.allocate(32);
    ASSERT_NE(small, nullptr);
    // Nine more bytes would wrap this size round to zero, so bookkeeping added to it must not turn
    // it into a small request.
    EXPECT_EQ(arena.reallocate(small, SIZE_MAX - 8), nullptr);
    // The 32-byte block is still live here; release takes it back without a free.
    arena.release();
    EXPECT_EQ(arena.heldBytes(), 0u);
}
