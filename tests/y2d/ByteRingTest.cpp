/*
 * Adds to and removes from a byte ring at both ends, so that the bytes held wrap round the storage
 * and outgrow it, and compares them with the expected text at each stage.
 */
#include "y2d/stream/ByteRing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string contents(const WT_Byte_Ring& ring)
{
    std::string out(ring.size(), '\0');
    // Peeking removes nothing, so a test can look at the contents and go on using the ring.
    ring.peek(ring.size(), 0, &out[0]);
    return out;
}

TEST(ByteRing, GrowsByAQuarterAndKeepsOrderAcrossTheWrap)
{
    WT_Byte_Ring ring;
    ASSERT_EQ(ring.add(4, "abcd"), WT_Result::Success);
    // (0 + 4) + 1 + (4 + 1) / 4
    EXPECT_EQ(ring.capacity(), 6u);
    ring.remove(3);
    // Only 'd' is left, at place 3 of 6: 'efgh' takes places 4, 5, 0 and 1.
    ASSERT_EQ(ring.add(4, "efgh"), WT_Result::Success); // wraps inside the storage
    EXPECT_EQ(ring.capacity(), 6u);
    EXPECT_EQ(contents(ring), "defgh");
    ASSERT_EQ(ring.add(3, "ijk"), WT_Result::Success); // grows, unwrapping
    // 5 held and 3 added: 8 + 1 + 2 = 11.
    EXPECT_EQ(ring.capacity(), 8u + 1 + 9 / 4);
    EXPECT_EQ(contents(ring), "defghijk");
    char taken[3];
    ring.take(3, taken);
    EXPECT_EQ(std::string(taken, 3), "def");
    EXPECT_EQ(contents(ring), "ghijk");
    ring.remove(5);
    EXPECT_TRUE(ring.empty());
}

TEST(ByteRing, AddFrontPutsBytesBeforeThoseHeldAcrossTheWrap)
{
    WT_Byte_Ring ring;
    ASSERT_EQ(ring.add(5, "xxabc"), WT_Result::Success);
    ring.remove(2);
    ASSERT_EQ(ring.add_front(1, "9"), WT_Result::Success);
    ASSERT_EQ(ring.add_front(3, "678"), WT_Result::Success); // wraps backwards
    EXPECT_EQ(contents(ring), "6789abc");
    ASSERT_EQ(ring.add_front(4, "2345"), WT_Result::Success); // grows
    EXPECT_EQ(contents(ring), "23456789abc");
    ring.drop_last(2);
    EXPECT_EQ(contents(ring), "23456789a");
}

} // namespace
