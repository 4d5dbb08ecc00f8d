/*
 * Runs scripted steps on the small list and on std::vector side by side and compares the two after
 * every step. Two lists, a and b, each have a model; edits go to a, and only a swap moves content
 * into b. Fresh values come from a counter, so a lost, repeated or misplaced element shows up as a
 * wrong number.
 */
#include "TestSupport.h"

#include "kvxcore/containers/SmallVector.h"

#include <cstdint>
#include <vector>

using namespace KVXCore;

namespace {

typedef KVXSmallVector<uintptr_t, 2> Small;

// Copies a list into a std::vector through its iterators, so that the comparison also walks
// begin() to end().
std::vector<uintptr_t> contents(const Small& v)
{
    return std::vector<uintptr_t>(v.begin(), v.end());
}

} // namespace

// Two lists and their standard models go through the same steps, across
// the two values kept in place and back: every step must leave each list
// holding what its model holds.
TEST(SmallVectorTest, AnswersLikeAStandardVectorInPlaceAndOnTheHeap)
{
    enum Step { kPush, kPushOwnFirst, kAppend, kEraseFirst, kEraseMiddle, kEraseTail, kPop, kSwap, kClear };
    // Each row is one script, run from two empty lists.
    const std::vector<std::vector<Step>> scripts = {
        {kPush, kPush, kPush, kPush, kPush},
        {kPush, kPushOwnFirst, kPushOwnFirst, kPushOwnFirst},
        {kPush, kPush, kSwap, kPush, kPush, kPush, kSwap, kEraseFirst, kSwap},
        {kAppend, kAppend, kEraseMiddle, kEraseTail, kPop, kPush, kPush},
        {kPush, kSwap, kAppend, kSwap, kAppend, kEraseFirst, kEraseFirst, kEraseFirst, kEraseFirst},
        {kAppend, kAppend, kAppend, kClear, kPush, kSwap, kClear, kSwap, kPushOwnFirst},
        {kPush, kPush, kPush, kEraseTail, kEraseTail, kEraseTail, kPush, kSwap, kPush, kSwap},
    };
    for (size_t row = 0; row < scripts.size(); ++row) {
        Small a, b;
        std::vector<uintptr_t> modelA, modelB;
        uintptr_t next = 1;
        for (size_t i = 0; i < scripts[row].size(); ++i) {
            SCOPED_TRACE(testing::Message() << "script " << row << ", step " << i);
            switch (scripts[row][i]) {
            case kPush:
                // The list gets next before the model's push advances it, so both store the same
                // value.
                a.push_back(next);
                modelA.push_back(next++);
                break;
            case kPushOwnFirst:
                if (!modelA.empty()) {
                    // The argument is an element of the list being grown. With two values held,
                    // the third push has to leave the two in-place slots, and the value must still
                    // arrive intact.
                    a.push_back(a[0]);
                    modelA.push_back(modelA[0]);
                }
                break;
            case kAppend: {
                const std::vector<uintptr_t> range = {next, next + 1, next + 2};
                next += 3;
                a.append(range.begin(), range.end());
                modelA.insert(modelA.end(), range.begin(), range.end());
                break;
            }
            case kEraseFirst:
                if (!modelA.empty()) {
                    a.erase(a.begin());
                    modelA.erase(modelA.begin());
                }
                break;
            case kEraseMiddle:
                if (modelA.size() >= 3) {
                    // The erased range is half open: from 1 2 3 4 5 6 it removes 2 and 3 and
                    // leaves 1 4 5 6. The size check keeps begin() + 3 within the list.
                    a.erase(a.begin() + 1, a.begin() + 3);
                    modelA.erase(modelA.begin() + 1, modelA.begin() + 3);
                }
                break;
            case kEraseTail:
                if (!modelA.empty()) {
                    a.erase(a.end() - 1, a.end());
                    modelA.pop_back();
                }
                break;
            case kPop:
                if (!modelA.empty()) {
                    a.pop_back();
                    modelA.pop_back();
                }
                break;
            case kSwap:
                // In the third script this meets both storage forms at once: a holds 3 4 5 and b
                // holds 1 2.
                a.swap(b);
                modelA.swap(modelB);
                break;
            case kClear:
                a.clear();
                modelA.clear();
                break;
            }
            // ASSERT ends the test at the first difference, because later steps would only build
            // on a list that has already diverged.
            ASSERT_EQ(contents(a), modelA);
            ASSERT_EQ(contents(b), modelB);
            ASSERT_EQ(a.size(), modelA.size());
            ASSERT_EQ(a.empty(), modelA.empty());
            ASSERT_GE(a.capacity(), a.size());
        }
    }
}
