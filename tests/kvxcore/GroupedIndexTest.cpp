#include "kvxcore/containers/GroupedIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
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
