#include "kvxcore/containers/ChainPool.h"
#include "kvxcore/containers/GroupedIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

using KVXCore::KVXGroupedIndex;

TEST(GroupedIndexTest, MovingToTheBackRegroupsInPlace)
{
    typedef KVXGroupedIndex<std::string, int> Index;
    struct Case {
        std::vector<int> order; // the values 0..5, sent to the back in this order
        std::vector<int> a, b;  // what each key then holds
    } const cases[] = {
        {{5, 4, 3, 2, 1, 0}, {4, 2, 0}, {5, 3, 1}},
        {{0, 1, 2, 3, 4, 5}, {0, 2, 4}, {1, 3, 5}},
        {{3, 0, 5, 2}, {4, 0, 2}, {1, 3, 5}}, // a part: those not named stay in front
        {{}, {0, 2, 4}, {1, 3, 5}},
    };
    for (const Case& c : cases) {
        Index index;
        std::vector<Index::Place> places;
        for (int value = 0; value < 6; ++value)
            places.push_back(index.insert(value % 2 ? "b" : "a", value));
        for (int value : c.order)
            index.moveToBack(places[value]);
        EXPECT_EQ(index.values("a"), c.a);
        EXPECT_EQ(index.values("b"), c.b);
        EXPECT_EQ(index.size(), 6u);
        // The places still name their values.
        index.erase(places[0]);
        index.erase(places[3]);
        std::vector<int> a = c.a, b = c.b;
        a.erase(std::find(a.begin(), a.end(), 0));
        b.erase(std::find(b.begin(), b.end(), 3));
        EXPECT_EQ(index.values("a"), a);
        EXPECT_EQ(index.values("b"), b);
        EXPECT_EQ(index.size(), 4u);
    }
}

TEST(GroupedIndexTest, ChainsOverOnePoolFollowAListModelThroughReuseOfFreedNodes)
{
    typedef KVXCore::KVXChainPool<int> Pool;
    // Each step on chain 0 or 1: insert value in front of the model's
    // position `at` (past the end for the back), erase at `at`, or move
    // the node at `at` of one chain to the back of the other or its own.
    enum Op { kInsert, kErase, kMoveOver, kMoveBack };
    struct Step {
        Op op;
        int chain;
        size_t at;
        int value;
    } const steps[] = {
        {kInsert, 0, 0, 1},   {kInsert, 0, 9, 2},  {kInsert, 0, 0, 3},  {kInsert, 0, 1, 4},  {kInsert, 1, 0, 5},
        {kErase, 0, 0, 0},    {kErase, 0, 2, 0},   {kInsert, 1, 0, 6},  {kInsert, 0, 1, 7},  {kMoveOver, 0, 0, 0},
        {kMoveBack, 1, 0, 0}, {kErase, 1, 1, 0},   {kInsert, 1, 1, 8},  {kMoveOver, 1, 2, 0}, {kErase, 0, 0, 0},
        {kErase, 0, 0, 0},    {kErase, 0, 0, 0},   {kInsert, 0, 9, 9},  {kMoveBack, 1, 0, 0}, {kErase, 1, 1, 0},
        {kErase, 1, 0, 0},    {kInsert, 1, 9, 10}, {kInsert, 1, 0, 11},
    };
    Pool pool;
    Pool::Chain chains[2];
    std::vector<std::pair<int, Pool::Node>> model[2];
    size_t seen = 0;
    for (const Step& step : steps) {
        auto& here = model[step.chain];
        auto at = here.begin() + std::ptrdiff_t(std::min(step.at, here.size()));
        switch (step.op) {
        case kInsert: {
            const Pool::Node before = at == here.end() ? Pool::kNone : at->second;
            here.insert(at, {step.value, pool.insert(chains[step.chain], before, step.value)});
            break;
        }
        case kErase:
            pool.erase(chains[step.chain], at->second);
            here.erase(at);
            break;
        case kMoveOver:
        case kMoveBack: {
            const int to = step.op == kMoveBack ? step.chain : 1 - step.chain;
            const auto moved = *at;
            here.erase(at);
            model[to].push_back(moved);
            pool.moveToBack(chains[to], chains[step.chain], moved.second);
            break;
        }
        }
        ++seen;
        for (int c = 0; c < 2; ++c) {
            std::vector<int> walked, expected;
            pool.forEach(chains[c], [&walked](int value) { walked.push_back(value); });
            for (const auto& entry : model[c]) {
                expected.push_back(entry.first);
                // Every node kept its number through what happened around it.
                EXPECT_EQ(pool.value(entry.second), entry.first) << "step " << seen;
            }
            EXPECT_EQ(walked, expected) << "step " << seen << " chain " << c;
            EXPECT_EQ(chains[c].size, model[c].size()) << "step " << seen;
            EXPECT_EQ(chains[c].empty(), model[c].empty());
            if (!model[c].empty()) {
                EXPECT_EQ(chains[c].head, model[c].front().second);
                EXPECT_EQ(chains[c].tail, model[c].back().second);
                EXPECT_EQ(pool.next(chains[c].tail), Pool::kNone);
            }
        }
    }
    EXPECT_EQ(seen, std::size(steps));
}

TEST(GroupedIndexTest, APoolsOwnValueInsertedAgainIsCopiedThroughTheBlocksGrowth)
{
    typedef KVXCore::KVXChainPool<std::string> Pool;
    Pool pool;
    Pool::Chain chain;
    const Pool::Node first = pool.insert(chain, Pool::kNone, std::string(40, 'v'));
    std::vector<std::string> expected(1, std::string(40, 'v'));
    // Past 8, 16, 64 and 256 nodes the block moves while the value is read.
    for (int i = 0; i < 300; ++i) {
        pool.insert(chain, i % 2 ? first : Pool::kNone, pool.value(first));
        expected.push_back(expected.front());
    }
    std::vector<std::string> walked;
    pool.forEach(chain, [&walked](const std::string& value) { walked.push_back(value); });
    EXPECT_EQ(walked, expected);
}

TEST(GroupedIndexTest, AnIndexEmptiedAndFilledAgainKeepsItsGroupsApart)
{
    typedef KVXGroupedIndex<std::string, int> Index;
    Index index;
    for (int round = 0; round < 2; ++round) {
        std::vector<Index::Place> places;
        for (int value = 0; value < 5; ++value)
            places.push_back(index.insert(value < 2 ? "a" : "b", value + 10 * round));
        EXPECT_EQ(index.values("a"), (std::vector<int>{10 * round, 1 + 10 * round}));
        EXPECT_EQ(index.values("b"), (std::vector<int>{2 + 10 * round, 3 + 10 * round, 4 + 10 * round}));
        EXPECT_TRUE(index.values("c").empty());
        for (const Index::Place& place : places)
            index.erase(place);
        EXPECT_EQ(index.size(), 0u);
        EXPECT_TRUE(index.values("a").empty());
        EXPECT_TRUE(index.values("b").empty());
    }
    // Places move with the contents.
    Index other;
    Index::Place kept = index.insert("a", 1);
    index.insert("a", 2);
    index.swap(other);
    EXPECT_EQ(index.size(), 0u);
    other.erase(kept);
    EXPECT_EQ(other.values("a"), std::vector<int>{2});
}
