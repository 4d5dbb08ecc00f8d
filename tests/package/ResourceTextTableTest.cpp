#include "kvx/package/utility/ResourceTextTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using KVXToolkit::KVXResource;
using KVXToolkit::KVXResourceTextTable;

namespace {

// Stand-ins: the table only keeps the pointers.
KVXResource* token(size_t n)
{
    return reinterpret_cast<KVXResource*>(uintptr_t(n + 1) * 16);
}

} // namespace

TEST(ResourceTextTableTest, AgreesWithAMapThroughInsertsReplacesAndErases)
{
    // Texts held apart from the table, as resources hold theirs; few enough
    // that inserts and erases keep meeting the same ones, also after growth.
    std::vector<std::u16string> texts;
    for (int i = 0; i < 300; ++i)
        texts.push_back(u"com.quorvex.kvx.rIrez_0\\r" + std::u16string(1, char16_t(u'a' + i % 26)) +
                        std::u16string(size_t(i / 26), u'x'));
    texts.push_back(u"");
    KVXResourceTextTable table;
    std::map<std::u16string, KVXResource*> model;
    std::mt19937 random(5);
    for (size_t step = 0; step < 20000; ++step) {
        const std::u16string& text = texts[random() % texts.size()];
        const bool replace = random() % 2;
        switch (random() % 3) {
        case 0: {
            auto found = model.find(text);
            const bool isNew = found == model.end();
            EXPECT_EQ(table.insert(text.c_str(), token(step), replace), isNew);
            if (isNew || replace)
                model[text] = token(step);
            break;
        }
        case 1:
            table.erase(text.c_str());
            model.erase(text);
            break;
        default:
            break;
        }
        ASSERT_EQ(table.size(), model.size()) << step;
        for (const std::u16string& probe : {text, texts[step % texts.size()]}) {
            KVXResource** found = table.find(probe.c_str());
            auto expected = model.find(probe);
            ASSERT_EQ(found != nullptr, expected != model.end()) << step;
            if (found) {
                EXPECT_EQ(*found, expected->second);
            }
        }
    }
    // A null text is the empty one, and clearing forgets everything.
    EXPECT_EQ(table.find(nullptr) != nullptr, model.count(u"") != 0);
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(texts[0].c_str()), nullptr);
    EXPECT_TRUE(table.insert(texts[0].c_str(), token(1), false));
}

TEST(ResourceTextTableTest, ATextEndsAtItsFirstZeroWhateverTheBound)
{
    // A string's count of units bounds the read; a zero unit before it ends
    // the text all the same, in the first word or in a later one.
    const std::u16string held[] = {u"abc", u"com.quorvex.kvx.rIrez_0\\r1.y2d", u"abcdefgh", u""};
    KVXResourceTextTable table;
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(table.insert(held[i].c_str(), token(i), false));
    for (size_t i = 0; i < 4; ++i) {
        for (size_t cut : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(5), size_t(9)}) {
            std::u16string longer = held[i] + u'\0' + std::u16string(cut, u'z');
            EXPECT_EQ(KVXResourceTextTable::Hash(longer.c_str(), longer.size()),
                      KVXResourceTextTable::Hash(held[i].c_str()))
                << i << " " << cut;
            KVXResource** found = table.find(longer.c_str(), longer.size());
            ASSERT_NE(found, nullptr) << i << " " << cut;
            EXPECT_EQ(*found, token(i));
        }
        // A bound short of the text is a shorter text.
        if (!held[i].empty()) {
            EXPECT_EQ(table.find(held[i].c_str(), held[i].size() - 1), nullptr) << i;
        }
    }
    EXPECT_FALSE(table.insert(u"abc\0x", 5, token(9), false));
    table.erase(std::u16string(u"abcdefgh\0", 9).c_str(), 9);
    EXPECT_EQ(table.find(u"abcdefgh"), nullptr);
    EXPECT_EQ(table.size(), 3u);
}

TEST(ResourceTextTableTest, TextsOfOneLengthWhoseHashesAgreeInTheirLowBitsStayApart)
{
    // These two agree in the low 32 bits of their hashes: only their units
    // tell them apart, also once a third one sits between them in the probe.
    const std::u16string first = u"r0027783.y2d", second = u"r0110477.y2d";
    ASSERT_EQ(uint32_t(KVXResourceTextTable::Hash(first.c_str())),
              uint32_t(KVXResourceTextTable::Hash(second.c_str())));
    KVXResourceTextTable table;
    EXPECT_TRUE(table.insert(first.c_str(), token(1), false));
    EXPECT_EQ(table.find(second.c_str()), nullptr);
    EXPECT_TRUE(table.insert(u"r0027783.y2", token(3), false));
    EXPECT_TRUE(table.insert(second.c_str(), token(2), false));
    EXPECT_EQ(table.size(), 3u);
    ASSERT_NE(table.find(first.c_str()), nullptr);
    EXPECT_EQ(*table.find(first.c_str()), token(1));
    ASSERT_NE(table.find(second.c_str()), nullptr);
    EXPECT_EQ(*table.find(second.c_str()), token(2));
    table.erase(first.c_str());
    EXPECT_EQ(table.find(first.c_str()), nullptr);
    ASSERT_NE(table.find(second.c_str()), nullptr);
    EXPECT_EQ(*table.find(second.c_str()), token(2));
    EXPECT_FALSE(table.insert(second.c_str(), token(4), true));
    EXPECT_EQ(*table.find(second.c_str()), token(4));
}
