// The content's id table against a standard map: ids held in a slot and in
// the key block, erased and taken again, through rehashes.
#include "kvx/package/utility/ContentIdIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

using KVXCore::KVXString;
using KVXToolkit::KVXContentIdTable;

namespace {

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

} // namespace

TEST(ContentIdTableTest, KeepsEveryIdApartAcrossTheSlotAndTheBlock)
{
    // Ids that differ only where the slot form could blur them: at and about
    // eight units, in the low byte of a wide unit, by a zero unit, by length.
    const std::u16string ids[] = {
        u"",          u"a",         std::u16string(u"a\0", 2), u"abcdefgh", u"abcdefghi", u"abcdefg",
        u"\u0161",    u"a\u0161",   u"\u0100",                 std::u16string(u"\0b", 2), u"ac10",      u"ac1",
        u"abcdefgH",  u"ac01",      u"\u00ff\u00ff",           u"12345678", std::u16string(u"1234567\0", 8),
        u"0123456789abcdef0123456789abcdef01234"};
    KVXContentIdTable<int> table;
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

TEST(ContentIdTableTest, AnswersLikeAMapUnderInsertsAndErases)
{
    std::mt19937 random(7);
    KVXContentIdTable<int> table;
    std::map<std::u16string, int> model;
    for (int step = 0; step < 20000; ++step) {
        // Short numbered ids, some past eight units, some with a wide unit.
        std::u16string id = u"id";
        for (char c : std::to_string(random() % 3000))
            id += char16_t(c);
        if (random() % 5 == 0)
            id += u"-long-tail";
        if (random() % 7 == 0)
            id += u'\u0100';
        const KVXString key = text(id);
        switch (random() % 3) {
        case 0:
        case 1:
            table[key] = step;
            model[id] = step;
            break;
        default:
            EXPECT_EQ(table.erase(key), model.erase(id) == 1);
            break;
        }
        if (step % 1000 == 0) {
            ASSERT_EQ(table.size(), model.size());
            for (const auto& entry : model)
                ASSERT_EQ(*table.find(text(entry.first)), entry.second);
        }
    }
    ASSERT_EQ(table.size(), model.size());
    for (const auto& entry : model) {
        const int* found = table.find(text(entry.first));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, entry.second);
    }
}
