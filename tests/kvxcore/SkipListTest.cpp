/*
 * Tests ordered lists built on random levels: the keyed list, the sorted list of single elements
 * and the chained list with two keys. The larger tests make the same random changes to a list and
 * to a std::map, compare the answers as they go and the contents at chosen points. Fixed seeds for
 * the levels and for the operations make such runs repeatable. Lookups by an absent key return an
 * invalid iterator in some places and null in others, and the tests pin down which.
 */
#include "TestSupport.h"

#include "kvxcore/base/Pointer.h"
#include "kvxcore/base/Random.h"
#include "kvxcore/containers/SkipList.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace KVXCore;

namespace {

template <typename List>
std::vector<std::u16string> keysOf(List& list)
{
    std::vector<std::u16string> out;
    KVXPointer<typename List::Iterator> it(list.iterator());
    for (; it->valid(); it->next())
        out.push_back(wide(it->key()));
    return out;
}

// A key whose copies can be made to fail, to see that a failed insert
// leaves the list as it was.
struct FragileKey {
    static int copiesLeft; // -1: unlimited
    int value;
    FragileKey(int v = 0) : value(v) {}
    FragileKey(const FragileKey& other) : value(other.value)
    {
        // Counts down to the failure: with copiesLeft at 2, two copies succeed and the third
        // throws. A negative count passes both tests unchanged, so copying then works without
        // limit. Assignment does not count.
        if (copiesLeft == 0)
            throw std::runtime_error("copy failed");
        if (copiesLeft > 0)
            --copiesLeft;
    }
    FragileKey& operator=(const FragileKey&) = default;
    bool operator==(const FragileKey& other) const { return value == other.value; }
    bool operator<(const FragileKey& other) const { return value < other.value; }
};
int FragileKey::copiesLeft = -1;

} // namespace

TEST(SkipListTest, EmptyList)
{
    KVXWCharKeySkipList<int> list;
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.find(u"a"), nullptr);
    EXPECT_FALSE(list.erase(u"a"));
    KVXPointer<KVXWCharKeySkipList<int>::Iterator> it(list.iterator());
    // On an empty list the iterator exists but is invalid; next answers false, while key and value
    // throw. Callers are expected to ask valid first.
    ASSERT_TRUE(it);
    EXPECT_FALSE(it->valid());
    EXPECT_FALSE(it->next());
    EXPECT_KVX_THROW(list.key(0), KVXOverflowException, u"Index exceeds list size");
    EXPECT_KVX_THROW(list.value(0), KVXOverflowException, u"Index exceeds list size");
    EXPECT_KVX_THROW(it->key(), KVXIllegalStateException, u"Cannot get key from iterator");
    EXPECT_KVX_THROW(it->value(), KVXIllegalStateException, u"Cannot get value from iterator");
    // The resting values of a list: LevelsGrowAndClearResetsThem expects clear to come back to the
    // same 5 and 0.
    EXPECT_EQ(list.maximumLevel(), 5u);
    EXPECT_EQ(list.currentLevel(), 0u);
    // An absent start key gives an invalid iterator here, not null as the chained list does for an
    // absent first key.
    KVXPointer<KVXWCharKeySkipList<int>::Iterator> fromKey(list.iterator(u"a"));
    EXPECT_FALSE(fromKey->valid());
    const KVXWCharKeySkipList<int>& constant = list;
    KVXPointer<KVXWCharKeySkipList<int>::ConstIterator> walk(constant.constIterator());
    EXPECT_FALSE(walk->valid());
    list.clear();
    // A list emptied again works as before.
    EXPECT_TRUE(list.insert(u"a", 1, false));
    list.clear();
    EXPECT_EQ(list.find(u"a"), nullptr);
    EXPECT_TRUE(list.insert(u"a", 2, false));
    EXPECT_EQ(*list.find(u"a"), 2);
}

TEST(SkipListTest, InsertExistingKeyHonoursReplaceFlag)
{
    struct Case {
        bool replace;
        int expected;
    } cases[] = {{false, 1}, {true, 2}};
    for (const Case& c : cases) {
        // The values are pointers to locals, so a list that deleted a replaced value would free
        // memory it does not own.
        int first = 1, second = 2;
        KVXStringKeySkipList<int*> list;
        EXPECT_TRUE(list.insert(KVXString(u"key"), &first, false));
        // The answer false means the key was already there, in either case; replace only chooses
        // whether first or second is kept.
        EXPECT_FALSE(list.insert(KVXString(u"key"), &second, c.replace));
        ASSERT_NE(list.find(KVXString(u"key")), nullptr);
        EXPECT_EQ(**list.find(KVXString(u"key")), c.expected);
        EXPECT_EQ(list.size(), 1u);
        // Neither value was deleted: both locals are still readable.
        EXPECT_EQ(first + second, 3);
    }
}

TEST(SkipListTest, ReplaceTakesTheNewKeyPointer)
{
    // The caller may free the old text once the entry holds the new one.
    std::u16string oldText = u"href", newText = u"href";
    KVXWCharKeySkipList<int> list;
    list.insert(oldText.c_str(), 1, false);
    list.insert(newText.c_str(), 2, true);
    // Compares the pointers, not the texts. Without replace the entry would keep the old pointer,
    // as NullWideKeyIsTheEmptyText shows with its null key.
    EXPECT_EQ(list.key(0), newText.c_str());
    EXPECT_EQ(list.value(0), 2);
}

TEST(SkipListTest, KeyOrderByCodeUnit)
{
    struct Case {
        std::vector<std::u16string> inserted;
        std::vector<std::u16string> ordered;
    } cases[] = {
        {{u"a", u"B", u"b", u"Z", u"A"}, {u"A", u"B", u"Z", u"a", u"b"}},
        {{u"ab", u"a", u"abc", u""}, {u"", u"a", u"ab", u"abc"}},
        // Units compare unsigned: a surrogate (D800) before a private-use unit (E000).
        {{u"\uE000", u"\xD800", u"z", u"\u00E9"}, {u"z", u"\u00E9", u"\xD800", u"\uE000"}},
    };
    for (const Case& c : cases) {
        KVXWCharKeySkipList<int> list;
        // The list stores the pointers, so the strings in cases must outlive it.
        for (const std::u16string& k : c.inserted)
            EXPECT_TRUE(list.insert(k.c_str(), 0, false));
        EXPECT_EQ(keysOf(list), c.ordered);
    }
}

TEST(SkipListTest, StringKeysPutTheEmptyStringFirst)
{
    KVXStringKeySkipList<int> list;
    for (const char16_t* k : {u"b", u"", u"B", u"a"})
        list.insert(KVXString(k), 0, false);
    EXPECT_EQ(keysOf(list), (std::vector<std::u16string>{u"", u"B", u"a", u"b"}));
    EXPECT_NE(list.find(KVXString()), nullptr);
}

TEST(SkipListTest, NullWideKeyIsTheEmptyText)
{
    // An empty KVXString hands out null; such a key must not crash the list.
    KVXWCharKeySkipList<int> list;
    list.insert(u"a", 1, false);
    EXPECT_EQ(list.find(nullptr), nullptr);
    EXPECT_TRUE(list.insert(nullptr, 2, false));
    // Null and the empty text are one key, so this insert finds the entry made with null and,
    // without replace, changes neither key nor value.
    EXPECT_FALSE(list.insert(u"", 3, false));
    EXPECT_EQ(list.key(0), nullptr);
    ASSERT_NE(list.find(u""), nullptr);
    EXPECT_EQ(*list.find(u""), 2);
}

TEST(SkipListTest, PointerKeysCompareAtFullWidth)
{
    // Two addresses that agree in their low 32 bits stay two keys.
    int* low = reinterpret_cast<int*>(uintptr_t(0x10));
    // Addresses made from numbers, used for comparison and not read through. This one has bit 40
    // set besides 0x10, so a comparison cut to 32 bits would take the two for equal.
    int* high = reinterpret_cast<int*>((uintptr_t(1) << 40) | 0x10);
    KVXSkipList<int*, int> list;
    EXPECT_TRUE(list.insert(high, 2, false));
    EXPECT_TRUE(list.insert(low, 1, false));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.key(0), low);
    EXPECT_EQ(list.key(1), high);
    EXPECT_EQ(*list.find(high), 2);
}

TEST(SkipListTest, AgreesWithStdMapUnderRandomOperations)
{
    KVXSkipListSeed(7);
    KVXRandom15 random(42);
    KVXStringKeySkipList<int> list;
    std::map<std::u16string, int> model;
    for (int step = 0; step < 20000; ++step) {
        // 26 times 20 gives 520 possible keys, few enough for 20000 steps to meet repeats,
        // erasures of held keys and returns of erased ones.
        std::u16string key = u"k" + std::u16string(1, char16_t(u'a' + random.next() % 26)) +
                             std::u16string(1, char16_t(u'a' + random.next() % 20));
        int op = random.next() % 4;
        if (op < 2) {
            // Of the four draws, 0 inserts without replace, 1 with it, 2 erases and 3 looks up.
            bool replace = op == 1;
            bool fresh = model.find(key) == model.end();
            EXPECT_EQ(list.insert(KVXString(key.c_str()), step, replace), fresh);
            // The model takes the value only where the list does: a held key without replace keeps
            // its old one.
            if (fresh || replace)
                model[key] = step;
        } else if (op == 2) {
            EXPECT_EQ(list.erase(KVXString(key.c_str())), model.erase(key) == 1);
        } else {
            const int* found = list.find(KVXString(key.c_str()));
            auto expected = model.find(key);
            ASSERT_EQ(found != nullptr, expected != model.end());
            if (found) {
                EXPECT_EQ(*found, expected->second);
            }
        }
        // The last step is named apart because 19999 is not a multiple of 2500. The comparison by
        // index reads the list in order beside the sorted map.
        if (step % 2500 == 0 || step == 19999) {
            ASSERT_EQ(list.size(), model.size());
            uint64_t i = 0;
            for (const auto& entry : model) {
                EXPECT_EQ(wide(list.key(i)), entry.first);
                EXPECT_EQ(list.value(i), entry.second);
                ++i;
            }
        }
    }
}

TEST(SkipListTest, LevelsHalveStepByStepUpToTheirCap)
{
    // Each step up has probability one half; the level stays within both
    // the list's maximum plus one and 31, including past a draw's 15 steps.
    struct Case {
        uint16_t maximumLevel;
        unsigned top;
    };
    // top is the smaller of maximumLevel + 1 and 31: a maximum of 14 gives 15, while 40 is held at
    // 31.
    const Case cases[] = {{0, 1}, {3, 4}, {14, 15}, {15, 16}, {40, 31}};
    const unsigned draws = 1u << 18;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximumLevel);
        KVXSkipListSeed(11);
        // atLeast[k] counts draws whose level is k or more, so a draw of level 3 adds one to
        // entries 1, 2 and 3. Entry 0 stays unused.
        std::vector<unsigned> atLeast(33, 0);
        for (unsigned i = 0; i < draws; ++i) {
            const uint16_t level = KVXSkipListRandomLevel(c.maximumLevel);
            ASSERT_GE(level, 1u);
            ASSERT_LE(level, c.top);
            for (unsigned k = 1; k <= level; ++k)
                ++atLeast[k];
        }
        // Stops at 18, where 2^18 draws still expect 2 hits; higher levels would be too rare to
        // judge.
        for (unsigned k = 2; k <= c.top && k <= 18; ++k) {
            // Levels at the cap gather every draw that would climb past it.
            const double expected = double(draws) / double(1u << (k - 1));
            // The spread of a count is about the square root of its expectation, so five times
            // that is a wide margin. At level 2, 131072 are expected and about 1811 either way is
            // allowed; the extra 1 helps the small counts.
            EXPECT_NEAR(double(atLeast[k]), expected, 5 * std::sqrt(expected) + 1) << "level " << k;
        }
    }
}

TEST(SkipListTest, IteratorFromKeyStartsThereOrIsEmpty)
{
    KVXWCharKeySkipList<int> list;
    for (const char16_t* k : {u"a", u"c", u"e"})
        list.insert(k, 0, false);
    // A start key that is not held gives an empty walk even when higher keys exist: b does not
    // move on to c.
    struct Case {
        const char16_t* start;
        std::vector<std::u16string> visited;
    } cases[] = {{u"a", {u"a", u"c", u"e"}}, {u"c", {u"c", u"e"}}, {u"e", {u"e"}}, {u"b", {}}, {u"f", {}}};
    for (const Case& c : cases) {
        KVXPointer<KVXWCharKeySkipList<int>::Iterator> it(list.iterator(c.start));
        std::vector<std::u16string> seen;
        for (; it->valid(); it->next())
            seen.push_back(wide(it->key()));
        EXPECT_EQ(seen, c.visited) << narrow(c.start);
        // reset goes back to where the iterator began: one started at an absent key stays invalid
        // instead of taking the front of the list.
        it->reset();
        EXPECT_EQ(it->valid(), !c.visited.empty());
        KVXPointer<KVXWCharKeySkipList<int>::ConstIterator> constant(
            static_cast<const KVXWCharKeySkipList<int>&>(list).constIterator(c.start));
        EXPECT_EQ(constant->valid(), !c.visited.empty());
    }
}

TEST(SkipListTest, IteratorProtocol)
{
    KVXStringKeySkipList<int> list;
    list.insert(KVXString(u"b"), 2, false);
    list.insert(KVXString(u"d"), 4, false);
    KVXPointer<KVXStringKeySkipList<int>::Iterator> it(list.iterator());
    ASSERT_TRUE(it->valid());
    EXPECT_EQ(wide(it->key()), u"b");
    // value gives a reference into the entry, so the write is seen by find.
    it->value() = 20;
    EXPECT_EQ(*list.find(KVXString(u"b")), 20);
    // An entry inserted after the iterator's position is visited.
    list.insert(KVXString(u"c"), 3, false);
    EXPECT_TRUE(it->next());
    EXPECT_EQ(it->value(), 3);
    EXPECT_TRUE(it->next());
    // Stepping past d ends the walk; further calls keep answering false instead of throwing.
    EXPECT_FALSE(it->next());
    EXPECT_FALSE(it->next());
    EXPECT_FALSE(it->valid());
    EXPECT_KVX_THROW(it->key(), KVXIllegalStateException, u"Cannot get key from iterator");
    it->reset();
    EXPECT_EQ(it->value(), 20);

    KVXPointer<KVXStringKeySkipList<int>::ConstIterator> constant(list.constIterator());
    int sum = 0;
    for (; constant->valid(); constant->next())
        sum += constant->value();
    // 20 + 3 + 4: the value written through the first iterator, the late insert and the entry d.
    EXPECT_EQ(sum, 27);
    EXPECT_KVX_THROW(constant->value(), KVXIllegalStateException, u"Cannot get value from iterator");
}

TEST(SkipListTest, LevelsGrowAndClearResetsThem)
{
    KVXSkipListSeed(1);
    KVXSkipList<uint32_t, uint32_t> list;
    uint16_t highest = list.maximumLevel();
    for (uint32_t i = 0; i < 5000; ++i) {
        // The multiplier is odd, so the products modulo 2^32 differ for different i. The keys
        // arrive scattered, yet can be computed again for the erases below.
        list.insert(i * 2654435761u, i, false);
        ASSERT_GE(list.maximumLevel(), highest);
        highest = list.maximumLevel();
        // The levels in use must stay below the maximum after each insert, which forces the
        // maximum to grow with the list.
        ASSERT_LT(list.currentLevel(), list.maximumLevel());
    }
    EXPECT_GT(list.maximumLevel(), 8u);
    EXPECT_LE(list.maximumLevel(), 32u);
    for (uint32_t i = 0; i < 5000; ++i)
        ASSERT_TRUE(list.erase(i * 2654435761u));
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.currentLevel(), 0u);
    // Emptying by erase lowers the current level only; the maximum reached is kept until clear
    // sets it back to 5.
    EXPECT_EQ(list.maximumLevel(), highest);
    list.insert(1, 1, false);
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.maximumLevel(), 5u);
    EXPECT_EQ(list.currentLevel(), 0u);
    EXPECT_EQ(list.find(1), nullptr);
    EXPECT_TRUE(list.insert(1, 1, false));
}

// A list starts with a low header and raises it as its levels grow, to
// the full height: every entry stays found and in order on the way.
TEST(SkipListTest, TheHeaderGrowsWithTheLevelsInUse)
{
    KVXSkipListSeed(7);
    KVXSkipList<uint32_t, uint32_t> list;
    const uint32_t count = 100000;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_TRUE(list.insert(i * 2654435761u, i, false));
        // True for 0, 1, 3, 7 and so on, when the list has just reached a power of two entries.
        // Key 0 was the first one inserted, so it must have stayed linked through each rise of the
        // header up to then.
        if ((i & (i + 1)) == 0) {
            ASSERT_TRUE(list.find(0)) << i;
        }
    }
    EXPECT_GT(list.currentLevel(), 15u);
    std::unique_ptr<KVXSkipList<uint32_t, uint32_t>::ConstIterator> walk(list.constIterator());
    uint32_t seen = 0, last = 0;
    for (; walk->valid(); walk->next(), ++seen) {
        // Strict growth rules out both disorder and a key met twice; the first entry has nothing
        // before it.
        ASSERT_TRUE(seen == 0 || walk->key() > last);
        last = walk->key();
        ASSERT_EQ(walk->value() * 2654435761u, walk->key());
    }
    EXPECT_EQ(seen, count);
    // Takes out a third of the entries, spread over the key range, so the links have to close over
    // many gaps.
    for (uint32_t i = 0; i < count; i += 3)
        ASSERT_TRUE(list.erase(i * 2654435761u));
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(list.find(i * 2654435761u) != nullptr, i % 3 != 0) << i;
    list.clear();
    EXPECT_TRUE(list.insert(5, 5, false));
    EXPECT_EQ(*list.find(5), 5u);
}

TEST(SkipListTest, LevelRuleHalvesEachStep)
{
    KVXSkipListSeed(12345);
    const int draws = 1 << 17;
    std::vector<int> histogram(33, 0);
    uint16_t highestRandom = 0;
    for (int i = 0; i < draws; ++i) {
        // The raw draw has 15 bits: 0 to 32767, and a highest value near the limit shows that the
        // range is used.
        uint16_t r = KVXSkipListRandom();
        highestRandom = std::max(highestRandom, r);
        histogram[KVXSkipListRandomLevel(31)]++;
    }
    EXPECT_LE(highestRandom, 32767);
    EXPECT_GT(highestRandom, 32000);
    EXPECT_EQ(histogram[0], 0);
    EXPECT_EQ(histogram[32], 0);
    // Level 1 half the time, level 2 a quarter, level 3 an eighth.
    EXPECT_NEAR(histogram[1] / double(draws), 0.5, 0.01);
    EXPECT_NEAR(histogram[2] / double(draws), 0.25, 0.01);
    EXPECT_NEAR(histogram[3] / double(draws), 0.125, 0.01);

    // The level never passes the maximum level by more than one.
    for (uint16_t maximum : {0, 1, 5}) {
        uint16_t highest = 0;
        for (int i = 0; i < 20000; ++i)
            highest = std::max(highest, KVXSkipListRandomLevel(maximum));
        // Equality, so the top level must be reached as well as kept to. For a maximum of 5 a draw
        // gets to level 6 once in 32, which 20000 draws are bound to meet in practice.
        EXPECT_EQ(highest, maximum + 1) << maximum;
    }
}

TEST(SkipListTest, FailedInsertLeavesTheListUnchanged)
{
    KVXSkipList<FragileKey, int> list;
    for (int i = 0; i < 50; ++i)
        list.insert(FragileKey(i * 2), i, false);
    // The temporary key is built from an int, which is not a copy, so the throw comes from the
    // copy made inside insert.
    FragileKey::copiesLeft = 0;
    EXPECT_THROW(list.insert(FragileKey(7), 7, false), std::runtime_error);
    // The counter is static; left at 0 it would make later copies throw too, as in the insert at
    // the end.
    FragileKey::copiesLeft = -1;
    EXPECT_EQ(list.size(), 50u);
    EXPECT_EQ(list.find(FragileKey(7)), nullptr);
    for (int i = 0; i < 50; ++i)
        ASSERT_NE(list.find(FragileKey(i * 2)), nullptr);
    EXPECT_TRUE(list.insert(FragileKey(7), 7, false));
    EXPECT_EQ(list.key(4).value, 7);
}

TEST(SortedListTest, HoldsEachElementOnceInOrder)
{
    KVXSortedList<KVXString> set;
    for (const char16_t* e : {u"pear", u"apple", u"pear", u"fig"})
        set.insert(KVXString(e), false);
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(set.contains(KVXString(u"fig")));
    EXPECT_FALSE(set.contains(KVXString(u"plum")));
    std::vector<std::u16string> seen;
    KVXPointer<KVXSortedList<KVXString>::Iterator> it(set.iterator());
    for (; it->valid(); it->next())
        seen.push_back(wide(it->get()));
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"apple", u"fig", u"pear"}));
    EXPECT_KVX_THROW(it->get(), KVXIllegalStateException, u"Cannot get key from iterator");

    KVXPointer<KVXSortedList<KVXString>::ConstIterator> from(set.constIterator(KVXString(u"fig")));
    ASSERT_TRUE(from->valid());
    EXPECT_EQ(wide(from->get()), u"fig");
    EXPECT_TRUE(from->next());
    EXPECT_FALSE(from->next());
    KVXPointer<KVXSortedList<KVXString>::Iterator> absent(set.iterator(KVXString(u"grape")));
    EXPECT_FALSE(absent->valid());

    EXPECT_TRUE(set.erase(KVXString(u"fig")));
    EXPECT_FALSE(set.erase(KVXString(u"fig")));
    set.clear();
    EXPECT_EQ(set.size(), 0u);
}

namespace {

typedef KVXStringKeyChainedSkipList<int> Chained;

// Lists the second key and the value of each entry from where the iterator stands. The iterator is
// left at the end, so a caller must reset it before walking again. The first key does not show in
// the output.
std::vector<std::string> walk(Chained::Iterator* it)
{
    std::vector<std::string> out;
    for (; it->valid(); it->next())
        out.push_back(narrow(wide(it->key())) + "=" + std::to_string(it->value()));
    return out;
}

// The values number the entries in walk order: blue 0, red 1, title 2, width 3. They rise along
// both keys, so a wrong order shows at once.
void fill(Chained& chained)
{
    // Inserted out of order on purpose.
    chained.insert(KVXString(u"size"), KVXString(u"width"), 3, false);
    chained.insert(KVXString(u"colour"), KVXString(u"red"), 1, false);
    chained.insert(KVXString(u"name"), KVXString(u"title"), 2, false);
    chained.insert(KVXString(u"colour"), KVXString(u"blue"), 0, false);
}

} // namespace

TEST(ChainedSkipListTest, TwoLevelMap)
{
    Chained chained;
    fill(chained);
    EXPECT_EQ(chained.size(), 4u);
    EXPECT_EQ(chained.size(KVXString(u"colour")), 2u);
    EXPECT_EQ(chained.size(KVXString(u"absent")), 0u);
    EXPECT_FALSE(chained.insert(KVXString(u"colour"), KVXString(u"red"), 9, false));
    EXPECT_EQ(*chained.find(KVXString(u"colour"), KVXString(u"red")), 1);
    EXPECT_FALSE(chained.insert(KVXString(u"colour"), KVXString(u"red"), 9, true));
    EXPECT_EQ(*chained.find(KVXString(u"colour"), KVXString(u"red")), 9);
    EXPECT_EQ(chained.find(KVXString(u"colour"), KVXString(u"green")), nullptr);
    EXPECT_EQ(chained.find(KVXString(u"absent"), KVXString(u"red")), nullptr);
    EXPECT_FALSE(chained.erase(KVXString(u"absent"), KVXString(u"red")));

    KVXPointer<Chained::Iterator> all(chained.iterator());
    EXPECT_EQ(walk(all.get()), (std::vector<std::string>{"blue=0", "red=9", "title=2", "width=3"}));
    KVXPointer<Chained::Iterator> one(chained.iterator(KVXString(u"colour")));
    EXPECT_EQ(walk(one.get()), (std::vector<std::string>{"blue=0", "red=9"}));
    KVXPointer<Chained::Iterator> from(chained.iterator(KVXString(u"colour"), KVXString(u"red")));
    EXPECT_EQ(walk(from.get()), (std::vector<std::string>{"red=9"}));
    // Two kinds of miss: a held first key with an absent second gives an invalid iterator, while
    // an absent first key gives null. A caller must test the pointer before asking valid.
    KVXPointer<Chained::Iterator> missingSecond(chained.iterator(KVXString(u"colour"), KVXString(u"pink")));
    ASSERT_TRUE(missingSecond);
    EXPECT_FALSE(missingSecond->valid());
    EXPECT_EQ(chained.iterator(KVXString(u"absent")), nullptr);
    EXPECT_EQ(chained.iterator(KVXString(u"absent"), KVXString(u"red")), nullptr);
    const Chained& constant = chained;
    EXPECT_EQ(constant.constIterator(KVXString(u"absent")), nullptr);
    KVXPointer<Chained::ConstIterator> constAll(constant.constIterator());
    int sum = 0;
    for (; constAll->valid(); constAll->next())
        sum += constAll->value();
    EXPECT_EQ(sum, 14);
}

TEST(ChainedSkipListTest, WalkSkipsChainsThatBecameEmpty)
{
    Chained chained;
    fill(chained);
    // name lies between colour and size and loses its only entry, so the walk has to pass from red
    // straight on to width.
    EXPECT_TRUE(chained.erase(KVXString(u"name"), KVXString(u"title")));
    EXPECT_EQ(chained.size(KVXString(u"name")), 0u);
    KVXPointer<Chained::Iterator> all(chained.iterator());
    EXPECT_EQ(walk(all.get()), (std::vector<std::string>{"blue=0", "red=1", "width=3"}));
    // A finished chained iterator throws KVXDoesNotExistException, where the plain list's throws
    // KVXIllegalStateException.
    EXPECT_KVX_THROW(all->key(), KVXDoesNotExistException, u"No more elements");
    EXPECT_KVX_THROW(all->value(), KVXDoesNotExistException, u"No more elements");
    all->reset();
    EXPECT_EQ(walk(all.get()), (std::vector<std::string>{"blue=0", "red=1", "width=3"}));

    // Empty chains at both ends as well.
    EXPECT_TRUE(chained.erase(KVXString(u"colour"), KVXString(u"red")));
    EXPECT_TRUE(chained.erase(KVXString(u"colour"), KVXString(u"blue")));
    chained.insert(KVXString(u"zone"), KVXString(u"z"), 5, false);
    EXPECT_TRUE(chained.erase(KVXString(u"zone"), KVXString(u"z")));
    KVXPointer<Chained::Iterator> sparse(chained.iterator());
    // colour and name are empty by now, so the iterator must already stand on the entry of size
    // when it is made; after that, the empty zone must end the walk.
    EXPECT_TRUE(sparse->key() == u"width");
    EXPECT_EQ(walk(sparse.get()), (std::vector<std::string>{"width=3"}));
}

TEST(ChainedSkipListTest, EraseWholeChainAndClear)
{
    Chained chained;
    fill(chained);
    EXPECT_FALSE(chained.erase(KVXString(u"absent")));
    EXPECT_EQ(chained.size(), 4u);
    EXPECT_TRUE(chained.erase(KVXString(u"colour")));
    EXPECT_EQ(chained.size(), 2u);
    EXPECT_EQ(chained.iterator(KVXString(u"colour")), nullptr);
    chained.clear();
    EXPECT_EQ(chained.size(), 0u);
    KVXPointer<Chained::Iterator> all(chained.iterator());
    EXPECT_FALSE(all->valid());
    EXPECT_TRUE(chained.insert(KVXString(u"colour"), KVXString(u"red"), 1, false));
}

TEST(SkipListTest, AListFilledInOrderWorksAsOneFilledByInserts)
{
    KVXSkipListSeed(3);
    std::vector<std::pair<KVXString, int>> sorted;
    for (int i = 0; i < 3000; ++i) {
        // Three digits in base 20 written as letters, so rising i gives rising keys, the order
        // fillSorted is named for: 1234 is 3, 1, 14 and becomes dbo.
        char16_t key[] = {char16_t(u'a' + i / 400), char16_t(u'a' + i / 20 % 20), char16_t(u'a' + i % 20), 0};
        sorted.emplace_back(KVXString(key), i);
    }
    KVXStringKeySkipList<int> list;
    list.fillSorted(sorted.begin(), sorted.end());
    ASSERT_EQ(list.size(), sorted.size());
    EXPECT_GE(list.currentLevel(), 5u) << "nodes are linked on the levels they drew";
    std::map<std::u16string, int> model;
    for (const auto& entry : sorted)
        model[wide(entry.first)] = entry.second;
    // Later inserts, erases and lookups meet every level of the filled nodes.
    KVXRandom15 random(9);
    for (int step = 0; step < 6000; ++step) {
        // On steps divisible by 3 a z is added, giving a key that was not in the fill and sorts
        // just after its stem; the other steps name filled keys, which may be gone by then.
        const std::u16string key = wide(sorted[size_t(random.next()) % sorted.size()].first) + (step % 3 ? u"" : u"z");
        // Odd steps erase, even steps insert. emplace, like insert without replace, keeps the
        // value of a held key, so the two must return the same answer.
        if (step % 2) {
            EXPECT_EQ(list.erase(KVXString(key.c_str())), model.erase(key) == 1);
        } else {
            EXPECT_EQ(list.insert(KVXString(key.c_str()), step, false), model.emplace(key, step).second);
        }
    }
    std::vector<std::u16string> expected;
    for (const auto& entry : model)
        expected.push_back(entry.first);
    EXPECT_EQ(keysOf(list), expected);
    for (const auto& entry : model)
        ASSERT_EQ(*list.find(KVXString(entry.first.c_str())), entry.second);
    // A list that holds entries is left as it is.
    list.fillSorted(sorted.begin(), sorted.begin() + 1);
    EXPECT_EQ(list.size(), model.size());
}

namespace {

// The list holds what the model holds, in its order, and finds every key
// from 0 to upTo as the model does.
void expectSameAsModel(KVXSkipList<int, int>& list, const std::map<int, int>& model, int upTo)
{
    ASSERT_EQ(list.size(), model.size());
    std::vector<int> keys;
    KVXPointer<KVXSkipList<int, int>::Iterator> it(list.iterator());
    for (; it->valid(); it->next())
        keys.push_back(it->key());
    std::vector<int> expected;
    for (const auto& entry : model)
        expected.push_back(entry.first);
    ASSERT_EQ(keys, expected);
    // Tries each number in the range, so absent keys are asked for as well as held ones.
    for (int key = 0; key <= upTo; ++key) {
        const auto held = model.find(key);
        const int* found = list.find(key);
        ASSERT_EQ(found != nullptr, held != model.end()) << key;
        if (found) {
            ASSERT_EQ(*found, held->second) << key;
        }
    }
}

} // namespace

TEST(SkipListTest, RunsOfAscendingInsertsMixedWithOtherChangesStayOrdered)
{
    // Inserts mostly just after the one before, with jumps back, repeats,
    // erases, a fill and a clear between them; every level must stay linked.
    for (uint64_t seed : {1u, 5u, 11u}) {
        KVXSkipListSeed(seed);
        KVXRandom15 random(seed);
        KVXSkipList<int, int> list;
        std::map<int, int> model;
        int next = 0;
        for (int step = 0; step < 40000; ++step) {
            // Below 5 erases, below 10 jumps back, below 15 inserts with replace, the rest insert
            // without; so about nine steps in ten insert.
            const int roll = random.next() % 100;
            if (step == 15000) {
                list.clear();
                model.clear();
                std::vector<std::pair<int, int>> sorted;
                for (int i = 0; i < 500; ++i)
                    sorted.emplace_back(i * 4, i);
                list.fillSorted(sorted.begin(), sorted.end());
                model.insert(sorted.begin(), sorted.end());
                // The fill ends at 499 * 4 = 1996, so inserts go on just past its last entry.
                next = 2000;
            } else if (roll < 5) {
                // The + 1 keeps the divisor above zero when next is 0. The key may be absent, and
                // then both sides must answer false.
                const int key = random.next() % (next + 1);
                ASSERT_EQ(list.erase(key), model.erase(key) == 1);
            } else if (roll < 10) {
                next = random.next() % (next + 1);
            } else {
                const bool replace = roll < 15;
                const bool added = model.emplace(next, step).second;
                if (replace)
                    model[next] = step;
                ASSERT_EQ(list.insert(next, step, replace), added);
                // Gaps of none to two keys are left, which later runs can fill after a jump back.
                next += 1 + random.next() % 3;
            }
        }
        expectSameAsModel(list, model, next + 3);
    }
}

TEST(SkipListTest, NestsInsertedInnermostFirstStayOrdered)
{
    // Keys given in nests, the highest of each first and then downwards, as
    // children come before their parents; with repeats, erases, jumps back,
    // a list emptied by erases then filled, and a clear.
    for (uint64_t seed : {2u, 7u, 13u}) {
        KVXSkipListSeed(seed);
        KVXRandom15 random(seed);
        KVXSkipList<int, int> list;
        std::map<int, int> model;
        auto insert = [&](int key, int value, bool replace) {
            const bool added = model.emplace(key, value).second;
            if (replace)
                model[key] = value;
            ASSERT_EQ(list.insert(key, value, replace), added) << key;
        };
        int base = 0;
        for (int step = 0; step < 12000; ++step) {
            const int roll = random.next() % 100;
            if (step == 4000 || step == 8000) {
                // Empties the list in two ways, one by one at step 4000 and by clear at 8000,
                // since both must leave it fit for fillSorted.
                if (step == 4000) {
                    for (const auto& entry : model)
                        ASSERT_TRUE(list.erase(entry.first));
                } else {
                    list.clear();
                }
                model.clear();
                std::vector<std::pair<int, int>> sorted;
                for (int i = 0; i < 300; ++i)
                    sorted.emplace_back(i * 10, i);
                list.fillSorted(sorted.begin(), sorted.end());
                model.insert(sorted.begin(), sorted.end());
                // Goes in between the last two filled keys, 2980 and 2990, before base moves on to
                // 3000.
                insert(2985, step, false);
                base = 3000;
            } else if (roll < 5) {
                const int key = random.next() % (base + 1);
                ASSERT_EQ(list.erase(key), model.erase(key) == 1);
            } else if (roll < 10) {
                base = random.next() % (base + 1);
            } else {
                const int depth = 1 + random.next() % 6;
                // Walks down from the highest: base 100 with depth 3 gives 104, 102, 100, and base
                // then moves on by 6 to 8.
                for (int k = depth - 1; k >= 0; --k)
                    insert(base + 2 * k, step, roll < 20);
                base += 2 * depth + random.next() % 3;
            }
        }
        expectSameAsModel(list, model, base + 12);
    }
}

namespace {

// A key that counts its live copies, so every node's key is seen to go
// exactly once however its node goes (the header holds one more).
struct CountedKey {
    static int live;
    int value;
    CountedKey(int v = 0) : value(v) { ++live; }
    CountedKey(const CountedKey& other) : value(other.value) { ++live; }
    ~CountedKey() { --live; }
    CountedKey& operator=(const CountedKey&) = default;
    bool operator==(const CountedKey& other) const { return value == other.value; }
    bool operator<(const CountedKey& other) const { return value < other.value; }
};
int CountedKey::live = 0;

} // namespace

// Short lists and long ones (whose later nodes come from a pool of their
// own) answer alike while entries come and go one by one, keep every value
// where find showed it, and let each key go once.
TEST(SkipListTest, LongListsKeepTheirEntriesAcrossErasesRefillsAndClears)
{
    struct Case {
        int entries;
        int eraseEvery; // 1: all, front first
        bool clearAtEnd;
    };
    const Case cases[] = {{10, 2, false}, {17, 1, true}, {300, 3, false}, {3000, 2, true}, {3000, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        KVXSkipListSeed(uint64_t(c.entries));
        CountedKey::live = 0;
        {
            KVXSkipList<CountedKey, int> list;
            std::map<int, int> model;
            // Addresses of the values as find gave them; they must hold through later inserts and
            // through erases of other entries.
            std::vector<const int*> places;
            for (int i = 0; i < c.entries; ++i) {
                ASSERT_TRUE(list.insert(CountedKey(i * 3), i, false));
                model[i * 3] = i;
                places.push_back(list.find(CountedKey(i * 3)));
            }
            for (int i = 0; i < c.entries; ++i)
                ASSERT_EQ(places[size_t(i)], list.find(CountedKey(i * 3)));
            for (int i = 0; i < c.entries; i += c.eraseEvery) {
                ASSERT_TRUE(list.erase(CountedKey(i * 3)));
                model.erase(i * 3);
            }
            // The temporaries passed to insert and erase are gone by now, so what lives is one key
            // per entry and the header's.
            EXPECT_EQ(CountedKey::live, int(model.size()) + 1);
            // Refill between and over the former keys: rooms given back are
            // taken again, new ones are cut.
            for (int i = 0; i < 2 * c.entries; ++i) {
                // Even i give the former keys and odd i the one after each: 0, 1, 3, 4, 6, 7. Keys
                // still held refuse the insert and keep their value, since replace is false.
                const int key = i * 3 / 2;
                const bool fresh = model.find(key) == model.end();
                ASSERT_EQ(list.insert(CountedKey(key), -i, false), fresh);
                if (fresh)
                    model[key] = -i;
            }
            for (int i = 0; i < c.entries; ++i)
                if (i % c.eraseEvery != 0) {
                    // Only survivors of the erases are read through their old address, as the
                    // entry behind an erased one's address is gone.
                    ASSERT_EQ(places[size_t(i)], list.find(CountedKey(i * 3)));
                    ASSERT_EQ(*places[size_t(i)], i);
                }
            ASSERT_EQ(list.size(), model.size());
            EXPECT_EQ(CountedKey::live, int(model.size()) + 1);
            uint64_t at = 0;
            for (const auto& entry : model) {
                ASSERT_EQ(list.key(at).value, entry.first);
                ASSERT_EQ(list.value(at), entry.second);
                ++at;
            }
            if (c.clearAtEnd) {
                list.clear();
                // Only the header's key is left once the nodes are gone.
                EXPECT_EQ(CountedKey::live, 1);
                for (int i = 0; i < c.entries; ++i)
                    ASSERT_TRUE(list.insert(CountedKey(i), i, false));
                EXPECT_EQ(*list.find(CountedKey(c.entries - 1)), c.entries - 1);
                EXPECT_EQ(CountedKey::live, c.entries + 1);
            }
        }
        // The list went with the inner scope, its header key included. A count above zero would be
        // a node dropped without destroying its key, one below zero a key destroyed twice.
        EXPECT_EQ(CountedKey::live, 0);
    }
}
