// The index of views and nodes by id: what it answers as objects are
// entered, entered again under another id, deleted in any order, and as
// indexes go before the objects they list.
#include "tests/presentation/PresentationTestSupport.h"

#include "kvx/presentation/ContentPresentationNode.h"
#include "kvx/presentation/ContentPresentationView.h"
#include "kvx/presentation/utility/PresentationIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

KVXString text(const std::string& narrow)
{
    return KVXString(narrow.c_str());
}

// The index as a list of what was entered: an id answers the newest entry
// under it of a node still held; the node list is every entry of a node
// still held, in order.
struct Model {
    struct Entered {
        KVXContentPresentationNode* node;
        std::string id;
    };
    std::vector<Entered> entered;

    KVXContentPresentationNode* answer(const std::string& id) const
    {
        for (auto it = entered.rbegin(); it != entered.rend(); ++it)
            if (it->id == id)
                return it->node;
        return nullptr;
    }
    std::string listed() const
    {
        std::string out;
        for (const Entered& e : entered)
            out += (out.empty() ? "" : " ") + kvxText(e.node->id());
        return out;
    }
    void gone(KVXContentPresentationNode* node)
    {
        entered.erase(std::remove_if(entered.begin(), entered.end(), [&](const Entered& e) { return e.node == node; }),
                      entered.end());
    }
};

} // namespace

TEST(PresentationIndex, AnswersTheNewestHeldEntryOfEveryIdThroughAnyDeletions)
{
    std::mt19937 random(59);
    const char* const ids[] = {"a", "b", "c", "d", "e"};
    std::vector<std::unique_ptr<KVXContentPresentationNode>> held;
    KVXPresentationIndex index;
    Model model;
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        for (const char* id : ids)
            ASSERT_EQ(index.node(text(id)), model.answer(id)) << id;
        ASSERT_EQ(index.nodeCount(), model.entered.size());
        ASSERT_EQ(kvxIds(index.nodes()), model.listed());
    };
    for (int round = 0; round < 400; ++round) {
        const unsigned what = random() % 10;
        if (what < 5 || held.empty()) {
            const std::string id = ids[random() % 5];
            held.emplace_back(new KVXContentPresentationNode(KVXString(), text(id)));
            index.enterNode(held.back().get());
            model.entered.push_back({held.back().get(), id});
            check("entered");
        } else if (what < 7) {
            // Entered again, perhaps under another id: found under both.
            KVXContentPresentationNode* node = held[random() % held.size()].get();
            const std::string id = ids[random() % 5];
            node->setID(text(id));
            index.enterNode(node);
            model.entered.push_back({node, id});
            check("entered again");
        } else {
            const size_t at = random() % held.size();
            KVXContentPresentationNode* node = held[at].get();
            model.gone(node);
            held.erase(held.begin() + std::ptrdiff_t(at));
            check("deleted");
        }
    }
}

// A node an index lists, deleted, leaves it; an index that goes first lets
// go of every object, so deleting them later touches nothing freed.
TEST(PresentationIndex, ObjectsAndIndexesGoInEitherOrder)
{
    std::unique_ptr<KVXContentPresentationNode> node(new KVXContentPresentationNode(KVXString(), u"n"));
    std::unique_ptr<KVXContentPresentationView> view(new KVXContentPresentationView(KVXString(), u"v"));
    {
        KVXPresentationIndex first, second;
        first.enterNode(node.get());
        second.enterNode(node.get());
        second.enterNode(node.get());
        first.enterView(view.get());
        second.enterView(view.get());
        KVXContentPresentationNode* other = new KVXContentPresentationNode(KVXString(), u"n");
        first.enterNode(other);
        second.enterNode(other);
        EXPECT_EQ(first.node(u"n"), other);
        delete other;
        EXPECT_EQ(first.node(u"n"), node.get());
        EXPECT_EQ(second.node(u"n"), node.get());
        EXPECT_EQ(kvxIds(second.nodes()), "n n");
        view.reset();
        EXPECT_FALSE(first.view(u"v"));
        EXPECT_FALSE(second.view(u"v"));
        second.clear();
        EXPECT_FALSE(second.node(u"n"));
        EXPECT_EQ(first.node(u"n"), node.get());
        second.enterNode(node.get());
        EXPECT_EQ(second.node(u"n"), node.get());
    }
    // Both indexes are gone; the node outlives them.
    node.reset();
}

// Many nodes entered and most of them deleted: the list keeps the rest in
// their order, however often it is compacted.
TEST(PresentationIndex, TheListKeepsItsOrderAsItShrinks)
{
    KVXPresentationIndex index;
    std::vector<std::unique_ptr<KVXContentPresentationNode>> nodes;
    for (int i = 0; i < 1000; ++i) {
        nodes.emplace_back(new KVXContentPresentationNode(KVXString(), text("n" + std::to_string(i))));
        index.enterNode(nodes.back().get());
    }
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        if (i % 7 == 3)
            expected += (expected.empty() ? "" : " ") + ("n" + std::to_string(i));
        else
            nodes[size_t(i)].reset();
    }
    EXPECT_EQ(kvxIds(index.nodes()), expected);
    EXPECT_EQ(index.nodeCount(), 143u);
    EXPECT_EQ(index.node(u"n3"), nodes[3].get());
    EXPECT_FALSE(index.node(u"n4"));
}

// Entries well past the largest block: every one is found and listed in
// order, those freed are used again, and an index cleared or gone lets go
// of every object it held, the last entry made included.
TEST(PresentationIndex, EveryEntryOfALargeIndexIsHeldAndLetGo)
{
    const int count = 3000;
    std::vector<std::unique_ptr<KVXContentPresentationNode>> nodes;
    auto make = [&](int i) {
        nodes.emplace_back(new KVXContentPresentationNode(KVXString(), text("n" + std::to_string(i))));
        return nodes.back().get();
    };
    for (int round = 0; round < 2; ++round) {
        nodes.clear();
        KVXPresentationIndex index;
        for (int i = 0; i < count; ++i)
            index.enterNode(make(i));
        for (int i = 0; i < count; i += 3)
            nodes[size_t(i)].reset();
        for (int i = count; i < count + count / 3; ++i)
            index.enterNode(make(i));
        std::string expected;
        for (const auto& node : nodes)
            if (node)
                expected += (expected.empty() ? "" : " ") + kvxText(node->id());
        ASSERT_EQ(kvxIds(index.nodes()), expected);
        for (int i = 0; i < count + count / 3; ++i) {
            KVXContentPresentationNode* held = nodes[size_t(i)].get();
            ASSERT_EQ(index.node(text("n" + std::to_string(i))), held) << i;
        }
        // The first round clears the index; the second lets it go out of
        // scope. Either way the nodes are deleted after it.
        if (round == 0) {
            index.clear();
            EXPECT_EQ(index.nodeCount(), 0u);
            EXPECT_FALSE(index.node(u"n1"));
            index.enterNode(nodes[1].get());
            EXPECT_EQ(index.node(u"n1"), nodes[1].get());
        }
    }
    nodes.clear();
}
