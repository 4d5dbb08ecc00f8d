#include "kvx/package/utility/ResourceTextTable.h"

#include "kvx/package/resources/Resource.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using KVXToolkit::KVXResource;
using KVXToolkit::KVXResourceTextTable;
typedef KVXResourceTextTable::Keyed Keyed;

namespace {

// Resources that hold a text as the table keys them (href or object id):
// the table reads a held entry's text from its resource.
class Holders {
public:
    explicit Holders(Keyed keyed = Keyed::href) : _keyed(keyed) {}
    KVXResource* operator()(const std::u16string& text)
    {
        _made.emplace_back(new KVXResource(nullptr));
        const KVXCore::KVXString held(text.c_str());
        if (_keyed == Keyed::href)
            _made.back()->setHref(held);
        else
            _made.back()->setObjectId(held);
        return _made.back().get();
    }

private:
    Keyed _keyed;
    std::vector<std::unique_ptr<KVXResource>> _made;
};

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
    for (Keyed keyed : {Keyed::href, Keyed::objectId}) {
        Holders holder(keyed);
        KVXResourceTextTable table(keyed);
        std::map<std::u16string, KVXResource*> model;
        std::mt19937 random(5);
        for (size_t step = 0; step < 20000; ++step) {
            const std::u16string& text = texts[random() % texts.size()];
            const bool replace = random() % 2;
            switch (random() % 4) {
            case 0: {
                auto found = model.find(text);
                const bool isNew = found == model.end();
                KVXResource* resource = holder(text);
                EXPECT_EQ(table.insert(text.c_str(), resource, replace), isNew);
                if (isNew || replace)
                    model[text] = resource;
                break;
            }
            case 1:
                table.erase(text.c_str());
                model.erase(text);
                break;
            case 2: {
                // Erased only while it names that resource: the one held or another.
                auto found = model.find(text);
                KVXResource* named = found != model.end() && random() % 2 ? found->second : holder(text);
                const bool held = found != model.end() && found->second == named;
                EXPECT_EQ(table.erase(KVXResourceTextTable::KeyOf(text.c_str(), text.size()), named), held) << step;
                if (held)
                    model.erase(found);
                break;
            }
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
        EXPECT_TRUE(table.insert(texts[0].c_str(), holder(texts[0]), false));
    }
}

TEST(ResourceTextTableTest, ATextEndsAtItsFirstZeroWhateverTheBound)
{
    // A string's count of units bounds the read; a zero unit before it ends
    // the text all the same, in the first word or in a later one.
    const std::u16string held[] = {u"abc", u"com.quorvex.kvx.rIrez_0\\r1.y2d", u"abcdefgh", u""};
    Holders holder;
    KVXResource* holders[4];
    KVXResourceTextTable table(Keyed::href);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(table.insert(held[i].c_str(), holders[i] = holder(held[i]), false));
    for (size_t i = 0; i < 4; ++i) {
        for (size_t cut : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(5), size_t(9)}) {
            std::u16string longer = held[i] + u'\0' + std::u16string(cut, u'z');
            EXPECT_EQ(KVXResourceTextTable::Hash(longer.c_str(), longer.size()),
                      KVXResourceTextTable::Hash(held[i].c_str()))
                << i << " " << cut;
            KVXResource** found = table.find(longer.c_str(), longer.size());
            ASSERT_NE(found, nullptr) << i << " " << cut;
            EXPECT_EQ(*found, holders[i]);
        }
        // A bound short of the text is a shorter text.
        if (!held[i].empty()) {
            EXPECT_EQ(table.find(held[i].c_str(), held[i].size() - 1), nullptr) << i;
        }
    }
    EXPECT_FALSE(table.insert(u"abc\0x", 5, holder(u"abc"), false));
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
    Holders holder;
    KVXResource* const firstHolder = holder(first);
    KVXResource* const secondHolder = holder(second);
    KVXResourceTextTable table(Keyed::href);
    EXPECT_TRUE(table.insert(first.c_str(), firstHolder, false));
    EXPECT_EQ(table.find(second.c_str()), nullptr);
    EXPECT_TRUE(table.insert(u"r0027783.y2", holder(u"r0027783.y2"), false));
    EXPECT_TRUE(table.insert(second.c_str(), secondHolder, false));
    EXPECT_EQ(table.size(), 3u);
    ASSERT_NE(table.find(first.c_str()), nullptr);
    EXPECT_EQ(*table.find(first.c_str()), firstHolder);
    ASSERT_NE(table.find(second.c_str()), nullptr);
    EXPECT_EQ(*table.find(second.c_str()), secondHolder);
    table.erase(first.c_str());
    EXPECT_EQ(table.find(first.c_str()), nullptr);
    ASSERT_NE(table.find(second.c_str()), nullptr);
    EXPECT_EQ(*table.find(second.c_str()), secondHolder);
    KVXResource* const replacing = holder(second);
    EXPECT_FALSE(table.insert(second.c_str(), replacing, true));
    EXPECT_EQ(*table.find(second.c_str()), replacing);
}
