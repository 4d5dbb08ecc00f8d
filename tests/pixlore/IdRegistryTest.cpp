/*
 * Checks a table that gives out integer ids for object pointers and finds the objects again by id,
 * position or address. New ids count up from 1, while removed ids are kept and handed out again
 * before the count goes on. Positions follow age, with the newest entry at 0. The tests also cover
 * the upper limit for ids, the optional lock and clearing.
 */
#include "PixloreTestSupport.h"

#include "pixlore/runtime/IdRegistry.h"

#include <new>
#include <vector>

using namespace Pixlore;

namespace {

// Only the addresses matter, as eight distinct objects; the values are not read.
int objects[8];

void* object(int i)
{
    return &objects[i];
}

} // namespace

TEST(IdRegistry, IdsCountUpFromOneAndPositionZeroIsTheNewest)
{
    IdRegistry registry;
    EXPECT_EQ(registry.find(1), nullptr);
    EXPECT_EQ(registry.add(object(1)), 1);
    EXPECT_EQ(registry.add(object(2)), 2);
    EXPECT_EQ(registry.add(object(3)), 3);
    EXPECT_EQ(registry.getCount(), 3);
    EXPECT_EQ(registry.getAt(0), object(3));
    EXPECT_EQ(registry.getAt(2), object(1));
    // Valid positions run from 0 to the count minus 1; outside them the answer is null.
    EXPECT_EQ(registry.getAt(3), nullptr);
    EXPECT_EQ(registry.getAt(-1), nullptr);
    EXPECT_EQ(registry.find(2), object(2));
}

TEST(IdRegistry, RemovedIdsComeBackMostRecentFirst)
{
    // Removed ids come back last in, first out, and then counting resumes. Removing 1 and then 3
    // leaves 3 on top, so the next adds give 3, 1 and 4.
    struct Case {
        std::vector<int32_t> removed;
        std::vector<int32_t> next; // ids of the objects added afterwards
    } cases[] = {
        {{2}, {2, 4}},
        {{1, 3}, {3, 1, 4}},
        {{3, 1}, {1, 3, 4}},
        {{}, {4, 5}},
    };
    for (const Case& c : cases) {
        IdRegistry registry;
        for (int i = 1; i <= 3; ++i)
            registry.add(object(i));
        for (int32_t id : c.removed) {
            IdRegistry::Node* node = registry.remove(id);
            ASSERT_NE(node, nullptr);
            // The node is out of the table but still carries its id and object, so the caller can
            // see what was removed.
            EXPECT_EQ(node->id, id);
            EXPECT_EQ(node->object, object(id));
            EXPECT_EQ(registry.find(id), nullptr);
        }
        for (int32_t expected : c.next)
            EXPECT_EQ(registry.add(object(4)), expected);
        // For {1, 3} that is 3 - 2 + 3 = 4 entries.
        EXPECT_EQ(registry.getCount(), static_cast<int32_t>(3 - c.removed.size() + c.next.size()));
    }
}

TEST(IdRegistry, UnknownIdsAndObjectsChangeNothing)
{
    IdRegistry registry;
    registry.add(object(1));
    registry.add(object(2));
    EXPECT_EQ(registry.remove(7), nullptr);
    EXPECT_EQ(registry.remove(0), nullptr);
    EXPECT_EQ(registry.remove(-1), nullptr);
    EXPECT_EQ(registry.removeObject(object(5)), nullptr);
    EXPECT_EQ(registry.getCount(), 2);
    ASSERT_NE(registry.remove(1), nullptr);
    // A second removal must not free the id twice, or two later objects would share it.
    EXPECT_EQ(registry.remove(1), nullptr); // already removed
    EXPECT_EQ(registry.getCount(), 1);
    EXPECT_EQ(registry.getAt(0), object(2));

    // The search goes by address here, and the node tells which id the object had.
    IdRegistry::Node* node = registry.removeObject(object(2));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->id, 2);
    EXPECT_EQ(registry.getCount(), 0);
    EXPECT_EQ(registry.getAt(0), nullptr);
}

// Ids are handles into a table, never object addresses; the invalid id 0 and
// stale ids find nothing, and the list stays consistent through heavy reuse.
TEST(IdRegistry, ActsAsAHandleTable)
{
    IdRegistry registry;
    std::vector<int32_t> ids;
    // Eight addresses are registered over and over; every add makes an entry with an id of its
    // own, even for an object already present.
    for (int i = 0; i < 1000; ++i)
        ids.push_back(registry.add(&objects[i % 8]));
    for (int i = 0; i < 1000; i += 2)
        registry.remove(ids[static_cast<size_t>(i)]);
    for (int i = 0; i < 1000; ++i) {
        // The even positions were removed above, so only odd ones still find their object.
        void* expected = i % 2 ? &objects[i % 8] : nullptr;
        EXPECT_EQ(registry.find(ids[static_cast<size_t>(i)]), expected);
    }
    EXPECT_EQ(registry.find(IdRegistry::kInvalidId), nullptr);
    for (int i = 0; i < 500; ++i) {
        int32_t id = registry.add(object(0));
        // The 500 freed ids must all be used up before a new one is made, so each lies within 1 to
        // 1000.
        EXPECT_GE(id, 1);
        EXPECT_LE(id, 1000);
    }
    // No freed id is left, so the count goes on after 1000.
    EXPECT_EQ(registry.add(object(0)), 1001);
    int32_t walked = 0;
    for (int32_t i = 0; i < registry.getCount(); ++i)
        walked += registry.getAt(i) != nullptr;
    // 500 survivors, 500 reused ids and one new one.
    EXPECT_EQ(walked, 1001);
}

TEST(IdRegistry, RefusesIdsBeyondItsMaximum)
{
    IdRegistry registry(2);
    registry.add(object(1));
    registry.add(object(2));
    // Ids 1 and 2 are the limit; the refused add leaves the table as it was.
    EXPECT_THROW(registry.add(object(3)), std::bad_alloc);
    EXPECT_EQ(registry.getCount(), 2);
    registry.remove(1);
    // A freed id needs no new number, so the add succeeds even at the maximum.
    EXPECT_EQ(registry.add(object(3)), 1);
}

TEST(IdRegistry, ClearEmptiesBothListsAndTheLock)
{
    IdRegistry registry;
    // Clearing an empty registry that has no lock yet must be harmless.
    registry.clear();
    registry.add(object(1));
    registry.add(object(2));
    registry.remove(1);
    registry.ensureLock();
    // Asking twice must leave one usable lock.
    registry.ensureLock();
    registry.lock();
    registry.lock(); // the lock may be taken again by its holder
    registry.unlock();
    registry.unlock();
    registry.clear();
    EXPECT_EQ(registry.getCount(), 0);
    EXPECT_EQ(registry.find(2), nullptr);
    registry.lock(); // no lock any more: nothing happens
    registry.unlock();
    // Numbering starts over after clear.
    EXPECT_EQ(registry.add(object(3)), 1);
}
