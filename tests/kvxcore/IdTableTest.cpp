#include "TestSupport.h"

#include "kvxcore/containers/IdTable.h"

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <type_traits>

using namespace KVXCore;

namespace {

KVXString key(unsigned n)
{
    // Short keys, long ones (held on the heap by the string) and the empty key.
    if (n == 0)
        return KVXString();
    std::u16string text = u"k" + std::u16string(n % 23 == 0 ? 40 : 1, u'x');
    for (; n; n /= 10)
        text += char16_t(u'0' + n % 10);
    return KVXString(text.c_str());
}

// The units as a string, zero units kept (through their UTF-8).
KVXString text(const std::u16string& units)
{
    std::string bytes;
    for (char16_t unit : units) {
        if (unit < 0x80) {
            bytes += char(unit);
        } else {
            bytes += char(0xC0 | (unit >> 6));
            bytes += char(0x80 | (unit & 0x3F));
        }
    }
    KVXString s;
    s.assign(bytes.data(), bytes.size());
    return s;
}

template <typename Layout>
class IdTable : public ::testing::Test {};
typedef ::testing::Types<KVXIdSlots::Plain, KVXIdSlots::ShortKeysInSlot> Layouts;
struct LayoutName {
    template <typename Layout>
    static std::string GetName(int)
    {
        return std::is_same<Layout, KVXIdSlots::Plain>::value ? "Plain" : "ShortKeysInSlot";
    }
};
TYPED_TEST_SUITE(IdTable, Layouts, LayoutName);

} // namespace

// Against a standard map: inserts, finds, erases and erasures in bulk in a
// random order, through every growth of the table and the reuse of erased
// slots, for keys of each shape.
TYPED_TEST(IdTable, FindsWhatAStandardMapFinds)
{
    const std::function<KVXString(std::mt19937&)> shapes[] = {
        [](std::mt19937& random) { return key(random() % 3000); },
        // Short numbered ids, some past eight units, some with a wide unit.
        [](std::mt19937& random) {
            std::u16string id = u"id";
            for (char c : std::to_string(random() % 3000))
                id += char16_t(c);
            if (random() % 5 == 0)
                id += u"-long-tail";
            if (random() % 7 == 0)
                id += u'\u0100';
            return text(id);
        },
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(&shape - shapes);
        KVXIdTable<int, TypeParam> table;
        std::map<std::u16string, int> model;
        std::mt19937 random(59);
        for (int round = 0; round < 20000; ++round) {
            const KVXString k = shape(random);
            const std::u16string text = k.isEmpty() ? std::u16string() : wide(k);
            const unsigned what = random() % 10;
            if (what < 5) {
                table[k] = round;
                model[text] = round;
            } else if (what < 8) {
                EXPECT_EQ(table.erase(k), model.erase(text) == 1) << round;
            } else if (what == 8 && round % 1000 == 0) {
                table.eraseIf([](int value) { return value % 3 == 0; });
                for (auto it = model.begin(); it != model.end();)
                    it = it->second % 3 == 0 ? model.erase(it) : std::next(it);
            }
            const int* found = table.find(k);
            // A key hashed once finds the same entry.
            const auto probe = KVXIdTable<int, TypeParam>::probeOf(k);
            table.prefetch(probe);
            ASSERT_EQ(table.find(probe), found) << round;
            auto expected = model.find(text);
            ASSERT_EQ(found != nullptr, expected != model.end()) << round;
            if (found) {
                ASSERT_EQ(*found, expected->second) << round;
            }
            ASSERT_EQ(table.size(), model.size());
        }
        for (const auto& entry : model) {
            const int* found = table.find(KVXString(entry.first.c_str()));
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(*found, entry.second);
        }
        size_t visited = 0;
        table.forEach([&](int) { ++visited; });
        EXPECT_EQ(visited, model.size());
        table.clear();
        EXPECT_TRUE(table.empty());
        EXPECT_EQ(table.find(key(7)), nullptr);
        table.prefetch(KVXIdTable<int, TypeParam>::probeOf(key(7)));
        EXPECT_EQ(table.find(KVXIdTable<int, TypeParam>::probeOf(key(7))), nullptr);
    }
}

// A value taken through operator[] is made with V() and kept by the key's
// own copy, whatever becomes of the string it came from.
TYPED_TEST(IdTable, KeepsItsOwnCopyOfEachKey)
{
    KVXIdTable<std::unique_ptr<int>, TypeParam> table;
    std::unique_ptr<KVXString> id(new KVXString(u"a longer id than fits inline"));
    EXPECT_FALSE(table[*id]);
    table[*id].reset(new int(5));
    *id = u"changed";
    EXPECT_EQ(table.find(*id), nullptr);
    id.reset();
    ASSERT_TRUE(table.find(KVXString(u"a longer id than fits inline")));
    EXPECT_EQ(**table.find(KVXString(u"a longer id than fits inline")), 5);
    table.reserve(1000);
    EXPECT_EQ(**table.find(KVXString(u"a longer id than fits inline")), 5);
}

TYPED_TEST(IdTable, AFixedAsciiKeyIsRefusedAsTheWideAccessorRefusesIt)
{
    KVXIdTable<int, TypeParam> table;
    std::unique_ptr<KVXString> fixed(KVXString::BuildFixedASCIIString("abc"));
    EXPECT_KVX_THROW(table[*fixed], KVXNotImplementedException,
                     u"This method is not available for fixed ASCII strings.");
    EXPECT_TRUE(table.empty());
}

// Keys of one byte a unit beside keys of two: the same letters below 0x80,
// from 0x80 to 0xFF and above, so a key stored in one form is found by its
// own text only, through growth, erasure and the rehash that drops the gone.
TYPED_TEST(IdTable, KeysBeyondASCIIAreFoundAsTheyWereGiven)
{
    const char16_t tails[] = {u'a', u'\u00e9', u'\u01e9', u'\u00ff', u'\u0100', u'\u4e2d', u'\xd83d'};
    KVXIdTable<int, TypeParam> table;
    std::map<std::u16string, int> model;
    std::mt19937 random(64);
    for (int round = 0; round < 6000; ++round) {
        std::u16string text = u"id";
        for (unsigned n = random() % 700; n; n /= 7)
            text += tails[n % 7];
        if (random() % 5 == 0)
            text += std::u16string(30, tails[random() % 7]); // one held on the heap
        const KVXString k(text.c_str());
        if (random() % 4 != 0) {
            table[k] = round;
            model[text] = round;
        } else {
            EXPECT_EQ(table.erase(k), model.erase(text) == 1) << round;
        }
    }
    ASSERT_EQ(table.size(), model.size());
    for (const auto& entry : model) {
        const int* found = table.find(KVXString(entry.first.c_str()));
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, entry.second);
    }
    // Nothing is found under a text that differs only above the low byte.
    for (const auto& entry : model) {
        std::u16string other = entry.first;
        for (char16_t& unit : other)
            unit = char16_t(unit ^ 0x100);
        if (model.count(other) == 0) {
            EXPECT_EQ(table.find(KVXString(other.c_str())), nullptr);
        }
    }
}

TYPED_TEST(IdTable, KeepsEveryIdApartAcrossTheSlotAndTheBlock)
{
    // Ids that differ only where a slot or a narrow key could blur them: at and about
    // eight units, in the low byte of a wide unit, by a zero unit, by length.
    const std::u16string ids[] = {
        u"",          u"a",         std::u16string(u"a\0", 2), u"abcdefgh", u"abcdefghi", u"abcdefg",
        u"\u0161",    u"a\u0161",   u"\u0100",                 std::u16string(u"\0b", 2), u"ac10",      u"ac1",
        u"abcdefgH",  u"ac01",      u"\u00ff\u00ff",           u"12345678", std::u16string(u"1234567\0", 8),
        u"0123456789abcdef0123456789abcdef01234"};
    KVXIdTable<int, TypeParam> table;
    std::map<std::u16string, int> model;
    int next = 1;
    for (const auto& id : ids) {
        ASSERT_EQ(table.find(text(id)), nullptr) << int(id.size());
        table[text(id)] = next;
        model[id] = next++;
    }
    EXPECT_EQ(table.size(), model.size());
    for (const auto& entry : model) {
        const int* found = table.find(text(entry.first));
        ASSERT_NE(found, nullptr) << int(entry.first.size());
        EXPECT_EQ(*found, entry.second);
    }
    // Every second id goes; the others stay, and the gone ones come back.
    for (size_t i = 0; i < sizeof ids / sizeof ids[0]; i += 2)
        EXPECT_TRUE(table.erase(text(ids[i])));
    for (size_t i = 0; i < sizeof ids / sizeof ids[0]; ++i) {
        const int* found = table.find(text(ids[i]));
        EXPECT_EQ(found != nullptr, i % 2 == 1) << i;
        EXPECT_EQ(table.erase(text(ids[i])), i % 2 == 1) << i;
        table[text(ids[i])] = int(100 + i);
    }
    for (size_t i = 0; i < sizeof ids / sizeof ids[0]; ++i)
        EXPECT_EQ(*table.find(text(ids[i])), int(100 + i)) << i;
    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find(text(u"a")), nullptr);
}
