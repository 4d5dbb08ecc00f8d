#include "kvxcore/containers/NodeIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

using KVXCore::KVXNodeIndex;

namespace {

// Nodes whose keys are addresses in one block, as held objects are: close
// together, so that their runs in the table meet and overlap.
struct Keys {
    explicit Keys(size_t count, size_t stride) : block(count * stride), stride(stride) {}
    const void* of(KVXNodeIndex::Node node) const { return &block[size_t(node) * stride]; }
    std::vector<char> block;
    size_t stride;
};

} // namespace

TEST(NodeIndexTest, FindsEveryHeldNodeThroughInsertsAndErasesInAnyOrder)
{
    // (nodes, key stride, seed of the erase order)
    const struct {
        size_t nodes;
        size_t stride;
        unsigned seed;
    } cases[] = {{1, 8, 1}, {15, 8, 2}, {16, 16, 3}, {17, 64, 4}, {1000, 8, 5}, {5000, 168, 6}, {1024, 4096, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nodes);
        Keys keys(c.nodes, c.stride);
        auto keyOf = [&keys](KVXNodeIndex::Node node) { return keys.of(node); };
        KVXNodeIndex index;
        std::map<const void*, KVXNodeIndex::Node> held;
        for (KVXNodeIndex::Node node = 0; node < c.nodes; ++node) {
            index.reserveOne(keyOf);
            index.insert(node, keyOf);
            held[keys.of(node)] = node;
        }
        ASSERT_EQ(index.size(), c.nodes);
        std::vector<KVXNodeIndex::Node> order;
        for (KVXNodeIndex::Node node = 0; node < c.nodes; ++node)
            order.push_back(node);
        std::mt19937 random(c.seed);
        std::shuffle(order.begin(), order.end(), random);
        for (size_t i = 0; i < order.size(); ++i) {
            index.erase(keys.of(order[i]), keyOf);
            held.erase(keys.of(order[i]));
            // Every few steps, each node still held is found and each gone is not.
            if (i % 97 == 0 || order.size() - i < 20) {
                for (KVXNodeIndex::Node node = 0; node < c.nodes; ++node) {
                    const bool kept = held.count(keys.of(node)) != 0;
                    ASSERT_EQ(index.find(keys.of(node), keyOf), kept ? node : KVXNodeIndex::kNone) << node;
                }
            }
            ASSERT_EQ(index.size(), held.size());
        }
        EXPECT_TRUE(index.empty());
    }
}

TEST(NodeIndexTest, ReusedNodesAndUnknownKeys)
{
    Keys keys(64, 8);
    // Node n stands for key (n + shift) % 64: a node number reused for
    // another key after its erase, as freed order nodes are.
    size_t shift = 0;
    auto keyOf = [&](KVXNodeIndex::Node node) { return keys.of(KVXNodeIndex::Node((node + shift) % 64)); };
    KVXNodeIndex index;
    EXPECT_EQ(index.find(keys.of(3), keyOf), KVXNodeIndex::kNone);
    index.erase(keys.of(3), keyOf);
    for (KVXNodeIndex::Node node = 0; node < 32; ++node) {
        index.reserveOne(keyOf);
        index.insert(node, keyOf);
    }
    // Not held: a key of no node, erased without effect.
    index.erase(keys.of(40), keyOf);
    EXPECT_EQ(index.size(), 32u);
    EXPECT_EQ(index.find(keys.of(40), keyOf), KVXNodeIndex::kNone);
    index.erase(keys.of(5), keyOf);
    EXPECT_EQ(index.find(keys.of(5), keyOf), KVXNodeIndex::kNone);
    EXPECT_EQ(index.find(keys.of(6), keyOf), 6u);
    index.clear();
    EXPECT_TRUE(index.empty());
    shift = 1;
    for (KVXNodeIndex::Node node = 0; node < 10; ++node) {
        index.reserveOne(keyOf);
        index.insert(node, keyOf);
    }
    EXPECT_EQ(index.find(keys.of(1), keyOf), 0u);
    EXPECT_EQ(index.find(keys.of(0), keyOf), KVXNodeIndex::kNone);
}
