/*
 * Checks the container templates and their helpers: comparison functors, ordered and sorted
 * vectors, the iterators over them, and the owning pointer. Small helpers turn vectors and
 * iterators into std::vector<int>, so whole contents can be compared at once. Several tests depend
 * on whether an iterator holds a copy, points into the caller's data or stores addresses, which
 * decides what it shows after the source changes. Types with static counters make failed copies
 * and destructor runs visible.
 */
#include "TestSupport.h"

#include "kvxcore/containers/Functors.h"
#include "kvxcore/base/Pointer.h"
#include "kvxcore/containers/Vector.h"

#include <vector>

using namespace KVXCore;

namespace {

// Walks from the current position, without a reset, and takes the iterator by reference so the
// caller can go on to test it in its exhausted state.
template <typename Iterator>
std::vector<int> drain(Iterator& it)
{
    std::vector<int> out;
    for (; it.valid(); it.next())
        out.push_back(it.get());
    return out;
}

template <typename Vector>
std::vector<int> contents(const Vector& v)
{
    return std::vector<int>(v.elements().begin(), v.elements().end());
}

KVXOrderedVector<int> ordered(std::initializer_list<int> values)
{
    KVXOrderedVector<int> v;
    for (int x : values)
        v.append(x);
    return v;
}

} // namespace

TEST(FunctorTest, PointerAndIntegerKeys)
{
    tKVXCompareLess<const void*> less;
    tKVXCompareEqual<const void*> equal;
    // The two addresses differ only above bit 31, so a comparison cut down to 32 bits would take
    // them for the same key. They are compared but not dereferenced.
    const void* low = reinterpret_cast<const void*>(uintptr_t(0x1000));
    const void* high = reinterpret_cast<const void*>((uintptr_t(7) << 32) | 0x1000);
    EXPECT_FALSE(equal(low, high)); // equal low 32 bits, distinct objects
    EXPECT_TRUE(less(low, high));
    EXPECT_FALSE(less(high, low));
    EXPECT_TRUE(equal(high, high));

    tKVXCompareLess<int> intLess;
    // As an unsigned 32-bit value -1 is 0xFFFFFFFF, so negative keys sort after the positive ones.
    EXPECT_TRUE(intLess(1, 2));
    EXPECT_TRUE(intLess(2, -1)); // integers compare unsigned
    tKVXCompareLess<unsigned int> unsignedLess;
    EXPECT_TRUE(unsignedLess(0u, 0xFFFFFFFFu));
}

TEST(FunctorTest, TextKeys)
{
    struct Case {
        const KVXWChar* left;
        const KVXWChar* right;
        bool less;
        bool equal;
    } cases[] = {
        {u"Z", u"a", true, false}, // upper-case Z before every lower-case letter
        {u"a", u"Z", false, false},
        {u"ab", u"abc", true, false},
        {u"abc", u"abc", false, true},
        {u"", u"a", true, false},
        {nullptr, u"", false, true}, // null counts as the empty text
        {u"\xFFFF", u"\u0100", false, false},
    };
    // Text is ordered by unsigned code units: 0xFFFF comes after 0x0100, where a signed 16-bit
    // comparison would see -1 and put it first.
    tKVXWCharCompareLess wideLess;
    tKVXWCharCompareEqual wideEqual;
    for (const Case& c : cases) {
        EXPECT_EQ(wideLess(c.left, c.right), c.less) << narrow(wide(c.left)) << " < " << narrow(wide(c.right));
        EXPECT_EQ(wideEqual(c.left, c.right), c.equal) << narrow(wide(c.left)) << " == " << narrow(wide(c.right));
        // The same through the base: text, not pointer, comparison.
        const tKVXCompareLess<const KVXWChar*>& base = wideLess;
        EXPECT_EQ(base(c.left, c.right), c.less);

        // The null row builds a KVXString from null as well, and that too must equal the empty
        // text.
        KVXString left(c.left), right(c.right);
        EXPECT_EQ(tKVXCompareLess<KVXString>()(left, right), c.less);
        EXPECT_EQ(tKVXCompareEqual<KVXString>()(left, right), c.equal);
    }
    // Two distinct buffers with the same text are equal keys.
    std::u16string a = u"same", b = u"same";
    EXPECT_TRUE(wideEqual(a.c_str(), b.c_str()));
    // The value for "no key" differs by key type: a null pointer for raw text, an empty string for
    // KVXString.
    EXPECT_EQ(tKVXDefinedEmpty<const KVXWChar*>()(), nullptr);
    EXPECT_TRUE(tKVXStringDefinedEmpty()().isEmpty());
}

TEST(OrderedVectorTest, RangeErrors)
{
    KVXOrderedVector<int> empty;
    const KVXOrderedVector<int>& constant = empty;
    EXPECT_KVX_THROW(empty.front(), KVXUnexpectedException, u"The vector has no elements");
    EXPECT_KVX_THROW(constant.back(), KVXUnexpectedException, u"The vector has no elements");
    KVXOrderedVector<int> v = ordered({1, 2});
    EXPECT_KVX_THROW(v[2], KVXUnexpectedException, u"Vector index is past the end of range");
    EXPECT_KVX_THROW(v.eraseAt(2), KVXUnexpectedException, u"Vector index is past the end of range");
    // The value comes first and the index second, so this asks for 9 at index 3 of a two-element
    // vector. With int elements, swapped arguments would still compile.
    EXPECT_KVX_THROW(v.insertAt(9, 3), KVXUnexpectedException, u"The insertion index is larger than the vector size");
    // The refused calls must leave the contents untouched.
    EXPECT_EQ(contents(v), (std::vector<int>{1, 2}));
}

TEST(OrderedVectorTest, Editing)
{
    // An index equal to the size is allowed and appends, as the last row shows with index 3 on
    // three elements.
    struct Case {
        uint32_t index;
        std::vector<int> expected;
    } inserts[] = {{0, {9, 1, 2, 3}}, {1, {1, 9, 2, 3}}, {3, {1, 2, 3, 9}}};
    for (const Case& c : inserts) {
        KVXOrderedVector<int> v = ordered({1, 2, 3});
        v.insertAt(9, c.index);
        EXPECT_EQ(contents(v), c.expected) << c.index;
    }
    KVXOrderedVector<int> v = ordered({5, 1, 5, 2, 5});
    v.push_back(7);
    EXPECT_EQ(v.front(), 5);
    EXPECT_EQ(v.back(), 7);
    EXPECT_EQ(v.count(5), 3u);
    // A start value that no search here could return shows whether the index was written; the
    // failed search for 4 must leave the earlier 3 in place.
    uint32_t index = 99;
    EXPECT_TRUE(v.findFirst(2, index));
    EXPECT_EQ(index, 3u);
    EXPECT_FALSE(v.findFirst(4, index));
    EXPECT_EQ(index, 3u);

    // The 42 put in beforehand checks that findAll replaces the old contents instead of adding to
    // them. A search that finds nothing empties the list as well.
    KVXOrderedVector<unsigned int> positions;
    positions.append(42);
    EXPECT_EQ(v.findAll(5, positions), 3u);
    EXPECT_EQ(std::vector<unsigned int>(positions.elements().begin(), positions.elements().end()),
              (std::vector<unsigned int>{0, 2, 4}));
    EXPECT_EQ(v.findAll(4, positions), 0u);
    EXPECT_TRUE(positions.empty());

    v.eraseAt(0);
    EXPECT_EQ(contents(v), (std::vector<int>{1, 5, 2, 5, 7}));
    // eraseAt removes one position, but erase removes every equal element, so 1 5 2 5 7 becomes 1
    // 2 7. The result tells whether anything was removed.
    EXPECT_TRUE(v.erase(5));
    EXPECT_EQ(contents(v), (std::vector<int>{1, 2, 7}));
    EXPECT_FALSE(v.erase(5));
    v[1] = 20;
    EXPECT_EQ(contents(v), (std::vector<int>{1, 20, 7}));
}

TEST(OrderedVectorTest, CopyAssignAndCompare)
{
    KVXOrderedVector<KVXString> a, b;
    a.append(KVXString(u"x"));
    a.append(KVXString(u"y"));
    b = a;
    EXPECT_TRUE(a == b);
    // Going through a reference puts the same object on both sides of the assignment; clearing the
    // target before copying would lose both elements.
    KVXOrderedVector<KVXString>& same = b;
    b = same; // self-assignment changes nothing
    EXPECT_EQ(b.size(), 2u);
    b.eraseAt(1);
    EXPECT_FALSE(a == b);
    // The sizes match again here, so the difference has to be found in the elements, z against y.
    b.append(KVXString(u"z"));
    EXPECT_FALSE(a == b);
    KVXOrderedVector<KVXString> c(a);
    EXPECT_TRUE(c == a);

    // Ordered and sorted vectors with the same elements compare equal.
    KVXSortedVector<KVXString> sorted(false);
    sorted.insert(KVXString(u"y"));
    sorted.insert(KVXString(u"x"));
    // The elements went in as y, x and were sorted to x, y. The cast picks the comparison of the
    // common base, as the two vector types differ.
    EXPECT_TRUE(static_cast<KVXVector<KVXString>&>(sorted) == a);
}

TEST(VectorIteratorTest, KeepsItsCopy)
{
    KVXOrderedVector<int> v = ordered({1, 2, 3});
    // The vector hands out new iterators that the caller must delete, which the KVXPointer does.
    // Each holds its own copy, so clearing the vector and adding 99 afterwards does not show in
    // the walk.
    KVXPointer<KVXVectorIterator<int>> it(v.iterator());
    KVXPointer<KVXVectorConstIterator<int>> constant(v.constIterator());
    v.clear();
    v.append(99);
    EXPECT_EQ(drain(*it), (std::vector<int>{1, 2, 3}));
    // At the end, next() reports false without raising, while get() raises; reset() makes the same
    // copy readable again.
    EXPECT_FALSE(it->next());
    EXPECT_KVX_THROW(it->get(), KVXDoesNotExistException, u"No more elements");
    it->reset();
    EXPECT_EQ(it->get(), 1);
    EXPECT_EQ(drain(*constant), (std::vector<int>{1, 2, 3}));
    EXPECT_KVX_THROW(constant->get(), KVXDoesNotExistException, u"No more elements");

    // The braces matter: with empty parentheses instead, this line would declare a function.
    KVXVectorIterator<int> empty(std::vector<int>{});
    EXPECT_FALSE(empty.valid());
    EXPECT_FALSE(empty.next());
    KVXVectorIterator<KVXString, KVXTK_STL_Allocator<KVXString>> strings(std::vector<KVXString>{KVXString(u"s")});
    EXPECT_TRUE(strings.get() == u"s");
}

TEST(VectorIteratorTest, StringVectorIteratorWalksInPlace)
{
    std::vector<KVXString> refs{KVXString(u"a"), KVXString(u"b")};
    // This iterator keeps the address of the vector, so the vector must outlive it. The push_back
    // may move the elements to new storage, yet the walk still has to show both the changed and
    // the added string.
    KVXStringVectorIterator<> it(&refs);
    refs[1] = u"changed";
    refs.push_back(KVXString(u"c"));
    std::vector<std::u16string> seen;
    for (; it.valid(); it.next())
        seen.push_back(wide(it.get()));
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"a", u"changed", u"c"}));
    EXPECT_KVX_THROW(it.get(), KVXDoesNotExistException, u"No more elements");
    // A null vector counts as an empty one.
    KVXStringVectorIterator<> none(nullptr);
    EXPECT_FALSE(none.valid());
}

TEST(SortedVectorTest, DuplicatesRule)
{
    struct Case {
        bool allowDuplicates;
        std::vector<int> expected;
        uint32_t countOfFive;
    } cases[] = {{false, {1, 3, 5, 8}, 1}, {true, {1, 3, 5, 5, 5, 8}, 3}};
    for (const Case& c : cases) {
        KVXSortedVector<int> v(c.allowDuplicates);
        for (int x : {5, 3, 8, 5, 1, 5})
            v.insert(x);
        EXPECT_EQ(contents(v), c.expected);
        EXPECT_EQ(v.count(5), c.countOfFive);
        EXPECT_EQ(v.count(4), 0u);
        uint32_t index = 99;
        // With duplicates the contents are 1 3 5 5 5 8, and the search must return index 2, the
        // start of the run of fives, not one from its middle.
        EXPECT_TRUE(v.findFirst(5, index));
        EXPECT_EQ(index, 2u); // the first of several equal ones
        // The misses cover a gap between elements, a value above the last and one below the first;
        // none of them may touch the index.
        EXPECT_FALSE(v.findFirst(4, index));
        EXPECT_FALSE(v.findFirst(9, index));
        EXPECT_FALSE(v.findFirst(0, index));
        EXPECT_EQ(index, 2u);
        EXPECT_EQ(v.front(), 1);
        EXPECT_EQ(v.back(), 8);
    }
    KVXSortedVector<int> empty(false);
    EXPECT_KVX_THROW(empty.back(), KVXUnexpectedException, u"The vector has no elements");
    EXPECT_KVX_THROW(empty[0], KVXUnexpectedException, u"Vector index is past the end of range");
}

TEST(SortedVectorTest, NewDuplicateGoesBeforeTheOld)
{
    // Equal under the ordering (same first letter), told apart by the text.
    struct FirstLetterLess {
        virtual bool operator()(const KVXString& l, const KVXString& r) const
        {
            return static_cast<const KVXWChar*>(l)[0] < static_cast<const KVXWChar*>(r)[0];
        }
        virtual ~FirstLetterLess() = default;
    };
    KVXSortedVector<KVXString, FirstLetterLess> v(true);
    v.insert(KVXString(u"b-old"));
    v.insert(KVXString(u"a"));
    v.insert(KVXString(u"b-new"));
    EXPECT_TRUE(v[1] == u"b-new");
    EXPECT_TRUE(v[2] == u"b-old");
    // Without duplicates, an insert that finds an equal element is ignored, so the first one
    // stored stays.
    KVXSortedVector<KVXString, FirstLetterLess> unique(false);
    unique.insert(KVXString(u"b-old"));
    unique.insert(KVXString(u"b-new"));
    EXPECT_EQ(unique.size(), 1u);
    EXPECT_TRUE(unique[0] == u"b-old");
}

TEST(SortedVectorTest, PointerElementsByAddress)
{
    // Addresses within one array rise with the index, so the sorted order must match the array
    // order. The second insert of the first object is dropped as a duplicate.
    int objects[3] = {};
    KVXSortedVector<int*> v(false);
    v.insert(&objects[2]);
    v.insert(&objects[0]);
    v.insert(&objects[1]);
    v.insert(&objects[0]);
    ASSERT_EQ(v.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(v[i], &objects[i]);
    KVXPointer<KVXVectorConstIterator<int*>> it(v.constIterator());
    EXPECT_EQ(it->get(), &objects[0]);
}

TEST(CachingIteratorTest, GrowsAndRestarts)
{
    KVXCachingIterator<int> it(2);
    EXPECT_FALSE(it.valid());
    EXPECT_KVX_THROW(it.get(), KVXDoesNotExistException, u"No element");
    // Forty elements are far more than the 2 given to the constructor, so the storage has to grow
    // along the way while keeping order.
    for (int i = 0; i < 40; ++i)
        it.add(i);
    EXPECT_EQ(it.count(), 40u);
    std::vector<int> seen = drain(it);
    ASSERT_EQ(seen.size(), 40u);
    EXPECT_EQ(seen.back(), 39);
    EXPECT_FALSE(it.next());
    // Adding to an exhausted iterator puts it back on its first element.
    it.add(40);
    ASSERT_TRUE(it.valid());
    EXPECT_EQ(it.get(), 0);
    it.next();
    it.reset();
    EXPECT_EQ(it.get(), 0);

    KVXCachingIterator<int> empty;
    empty.reset();
    EXPECT_FALSE(empty.valid());
    // An increment of zero must still leave room for growth, or the adds would have nowhere to go.
    KVXCachingIterator<int> noIncrement(0);
    for (int i = 0; i < 5; ++i)
        noIncrement.add(i);
    EXPECT_EQ(drain(noIncrement), (std::vector<int>{0, 1, 2, 3, 4}));
}

namespace {

struct FragileCopy {
    static int copiesLeft; // -1: unlimited
    int value = 0;
    FragileCopy() = default;
    explicit FragileCopy(int v) : value(v) {}
    FragileCopy(const FragileCopy& other) = default;
    // Counts assignments only; copy construction stays free and cannot fail. The check comes
    // before any change, so a failed assignment leaves the target as it was.
    FragileCopy& operator=(const FragileCopy& other)
    {
        if (copiesLeft == 0)
            throw std::runtime_error("copy failed");
        if (copiesLeft > 0)
            --copiesLeft;
        value = other.value;
        return *this;
    }
};
int FragileCopy::copiesLeft = -1;

} // namespace

TEST(CachingIteratorTest, FailedAddLeavesItAsItWas)
{
    KVXCachingIterator<FragileCopy> it(1);
    it.add(FragileCopy(1));
    // The second add must grow the buffer; the copy of the new element fails.
    FragileCopy::copiesLeft = 1;
    // The one copy left is spent on carrying element 1 into the larger buffer, and the copy of
    // element 2 then throws.
    EXPECT_THROW(it.add(FragileCopy(2)), std::runtime_error);
    // The limit is static and shared by all objects, so it must be lifted before the iterator is
    // used again.
    FragileCopy::copiesLeft = -1;
    EXPECT_EQ(it.count(), 1u);
    EXPECT_EQ(it.get().value, 1);
    // Besides the count and the current element, the position must have survived: no second
    // element may appear after the failed add.
    EXPECT_FALSE(it.next());
    it.add(FragileCopy(3));
    it.reset();
    std::vector<int> seen;
    for (; it.valid(); it.next())
        seen.push_back(it.get().value);
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
}

TEST(BasicIteratorTest, HoldsAddresses)
{
    int a = 1, b = 2;
    // Elements are held by address, so a and b must outlive the iterator. The later change of b to
    // 20 shows in the walk, and writing through get() changes a itself.
    KVXBasicIteratorImpl<int> it;
    EXPECT_KVX_THROW(it.get(), KVXDoesNotExistException, u"No element");
    it.add(a);
    it.add(b);
    b = 20;
    EXPECT_EQ(drain(it), (std::vector<int>{1, 20}));
    it.reset();
    it.get() = 10;
    EXPECT_EQ(a, 10);
}

namespace {

struct Counted {
    static int alive;
    Counted() { ++alive; }
    // The destructor is virtual so that deleting a derived object through a Counted pointer also
    // runs the derived destructor, which the second counter checks.
    virtual ~Counted() { --alive; }
};
int Counted::alive = 0;

struct DerivedCounted : Counted {
    static int derivedAlive;
    DerivedCounted() { ++derivedAlive; }
    ~DerivedCounted() override { --derivedAlive; }
};
int DerivedCounted::derivedAlive = 0;

} // namespace

TEST(PointerTest, GuardsObjectsAndArrays)
{
    {
        KVXPointer<Counted> nothing;
        EXPECT_FALSE(nothing);
    }
    {
        KVXPointer<Counted> one(new DerivedCounted());
        // The second argument marks an array, which has to be released with delete[]. One derived
        // object and three array elements make the four alive below.
        KVXPointer<Counted> many(new Counted[3], true);
        EXPECT_EQ(Counted::alive, 4);
        EXPECT_TRUE(many.isArray());
    }
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(DerivedCounted::derivedAlive, 0); // through the virtual destructor

    try {
        // Leaving the block through the exception must delete the object, without any explicit
        // cleanup in the handler.
        KVXPointer<Counted> guarded(new Counted());
        KVX_THROW(KVXIOException, u"File read error", "test");
    } catch (const KVXException&) {
    }
    EXPECT_EQ(Counted::alive, 0);

    Counted* kept;
    {
        KVXPointer<Counted> handed(new Counted());
        // After release() the pointer holds null and the caller owns the object, so the end of the
        // block must not delete it.
        kept = handed.release();
        EXPECT_EQ(handed.get(), nullptr);
    }
    EXPECT_EQ(Counted::alive, 1);
    KVXPointer<Counted> again(kept);
    // The new object is built before reset() deletes the old one, so the count goes from 1 to 2
    // and back to 1.
    again.reset(new Counted());
    EXPECT_EQ(Counted::alive, 1);
    again.reset();
    EXPECT_EQ(Counted::alive, 0);

    KVXPointer<KVXWChar> buffer(new KVXWChar[8](), true);
    buffer.get()[0] = u'x';
    EXPECT_EQ(*buffer, u'x');
}
