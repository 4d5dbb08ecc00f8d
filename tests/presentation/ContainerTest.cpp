/*
 * Runs one set of rules over four element containers: replacement by id, order, ownership,
 * iteration and writing. A Kind structure per container maps its own method names to add, get and
 * remove, so each typed test is written once. The fixture logs deletions and maps element
 * addresses to names, which lets a test compare a container's content as a string such as "x3 y".
 * The last test checks long lists against a plain vector through random adds, removals and
 * renames.
 */
#include "tests/presentation/PresentationTestSupport.h"

#include <algorithm>
#include <random>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// What differs between the four containers, for the tests they share.
struct PresentationKind {
    typedef KVXContentPresentationContainer Container;
    typedef KVXContentPresentation Element;
    static void add(Container& c, Element* e) { c.addPresentation(e); }
    static KVXCore::KVXIterator<Element*>* get(Container& c) { return c.getPresentations(); }
    static void remove(Container& c, Element* e, bool d) { c.removePresentation(e, d); }
    // Compared exactly with the exception raised for a null element, as is the qualified function
    // name in kAdd.
    static constexpr const char16_t* kNullMessage = u"A non-null presentation must be provided";
    static constexpr const char* kAdd = "KVXToolkit::KVXContentPresentationContainer::addPresentation";
    // The whole output for a container holding one element with the id x and nothing else set.
    static constexpr const char* kWritten = "<Presentations><Presentation id=\"x\"/></Presentations>";
};

struct ViewKind {
    typedef KVXContentPresentationViewContainer Container;
    typedef KVXContentPresentationView Element;
    static void add(Container& c, Element* e) { c.addView(e); }
    static KVXCore::KVXIterator<Element*>* get(Container& c) { return c.getViews(); }
    static void remove(Container& c, Element* e, bool d) { c.removeView(e, d); }
    static constexpr const char16_t* kNullMessage = u"A non-null view must be provided";
    static constexpr const char* kAdd = "KVXToolkit::KVXContentPresentationViewContainer::addView";
    static constexpr const char* kWritten = "<Views><View id=\"x\"/></Views>";
};

// The wrapper element, the message and the function name differ, but the rules are the same as for
// the other kinds.
struct PropertyReferenceKind {
    typedef KVXPropertyReferenceContainer Container;
    typedef KVXPropertyReference Element;
    static void add(Container& c, Element* e) { c.addPropertyReference(e); }
    static KVXCore::KVXIterator<Element*>* get(Container& c) { return c.getPropertyReferences(); }
    static void remove(Container& c, Element* e, bool d) { c.removePropertyReference(e, d); }
    static constexpr const char16_t* kNullMessage = u"A non-null property reference must be provided";
    static constexpr const char* kAdd = "KVXToolkit::KVXPropertyReferenceContainer::addPropertyReference";
    static constexpr const char* kWritten = "<PropertyReferences><PropertyReference id=\"x\"/></PropertyReferences>";
};

struct NodeKind {
    typedef KVXContentPresentationNodeContainer Container;
    typedef KVXContentPresentationNode Element;
    static void add(Container& c, Element* e) { c.addNode(e); }
    static KVXCore::KVXIterator<Element*>* get(Container& c) { return c.getNodes(); }
    static void remove(Container& c, Element* e, bool d) { c.removeNode(e, d); }
    static constexpr const char16_t* kNullMessage = u"A non-null node must be provided";
    static constexpr const char* kAdd = "KVXToolkit::KVXContentPresentationNodeContainer::addNode";
    static constexpr const char* kWritten = "<Nodes><Node id=\"x\"/></Nodes>";
};

// The log and the name map are members while containers are locals of the test body. Containers
// are therefore destroyed first, and elements deleted with them can still reach the log.
template <typename Kind>
class ContainerTest : public ::testing::Test {
protected:
    typedef typename Kind::Container Container;
    typedef typename Kind::Element Element;
    typedef KVXLogged<Element> Logged;

    // Returns a bare pointer that nobody owns yet. Adding it to a container hands it over.
    Logged* make(const std::string& name, const char16_t* id = u"") { return new Logged(log, name, KVXString(id)); }
    // Joins the names in list order with single spaces. A missing iterator gives the same empty
    // string as an empty list. The iterator belongs to the caller, hence the unique_ptr.
    std::string names(Container& container)
    {
        std::unique_ptr<KVXCore::KVXIterator<Element*>> walk(Kind::get(container));
        std::string out;
        for (; walk && walk->valid(); walk->next())
            out += (out.empty() ? "" : " ") + held[walk->get()];
        return out;
    }
    // Assigns rather than inserts, because a new element may get the address of a deleted one, and
    // its name must then replace the old entry.
    Logged* track(Logged* element, const std::string& name)
    {
        held[element] = name;
        return element;
    }
    Logged* element(const std::string& name, const char16_t* id = u"") { return track(make(name, id), name); }

    KVXDeletions log;
    // The addresses serve only as keys. Entries of deleted elements stay behind, so a key must not
    // be dereferenced.
    std::map<Element*, std::string> held;
};

typedef ::testing::Types<PresentationKind, ViewKind, PropertyReferenceKind, NodeKind> Kinds;
TYPED_TEST_SUITE(ContainerTest, Kinds);

// The third element shares the id x with the first, so it takes position 0 instead of being
// appended. Only the replaced element is deleted.
TYPED_TEST(ContainerTest, ANewcomerTakesThePlaceOfTheElementWithItsId)
{
    typename TypeParam::Container container;
    TypeParam::add(container, this->element("x1", u"x"));
    TypeParam::add(container, this->element("y", u"y"));
    TypeParam::add(container, this->element("x3", u"x"));
    EXPECT_EQ(this->names(container), "x3 y");
    EXPECT_EQ(this->log.names, std::vector<std::string>{"x1"});
}

// An empty id matches nothing, not even another empty id. Otherwise b would replace a, and c would
// replace b.
TYPED_TEST(ContainerTest, ElementsWithoutIdsAreAllKeptInOrder)
{
    typename TypeParam::Container container;
    for (const char* name : {"a", "b", "c"})
        TypeParam::add(container, this->element(name));
    EXPECT_EQ(this->names(container), "a b c");
    EXPECT_TRUE(this->log.names.empty());
}

// The iterator is taken while the list is "a". The later add and removal show in a fresh walk but
// not in this one.
TYPED_TEST(ContainerTest, AnIteratorKeepsTheListAsItWasWhenTaken)
{
    typename TypeParam::Container container;
    auto* a = this->element("a", u"a");
    TypeParam::add(container, a);
    std::unique_ptr<KVXCore::KVXIterator<typename TypeParam::Element*>> before(TypeParam::get(container));
    TypeParam::add(container, this->element("b", u"b"));
    // Removed without deletion, because the older iterator still hands out this pointer. From here
    // the test owns the element and deletes it at the end.
    TypeParam::remove(container, a, false);
    std::string seen;
    for (; before->valid(); before->next())
        seen += this->held[before->get()];
    EXPECT_EQ(seen, "a");
    EXPECT_EQ(this->names(container), "b");
    delete a;
}

TYPED_TEST(ContainerTest, ANullElementIsRefusedWithTheContainersMessage)
{
    typename TypeParam::Container container;
    try {
        TypeParam::add(container, nullptr);
        // Reached only if add returns normally, so a container that accepts null fails here.
        FAIL() << "nothing raised";
    } catch (const KVXCore::KVXInvalidArgumentException& e) {
        EXPECT_EQ(wide(e.message()), std::u16string(TypeParam::kNullMessage));
        EXPECT_STREQ(e.function(), TypeParam::kAdd);
    }
    // A refused add must not leave an empty entry in the list.
    EXPECT_EQ(container.elementCount(), 0u);
}

TYPED_TEST(ContainerTest, RemoveDeletesOnlyWhatTheListHeld)
{
    typename TypeParam::Container mine, other;
    auto* kept = this->element("kept", u"k");
    auto* elsewhere = this->element("elsewhere", u"e");
    TypeParam::add(mine, kept);
    TypeParam::add(other, elsewhere);

    // The element is in the other container, so the request to delete it has no effect: it stays
    // alive, listed and linked to its holder.
    TypeParam::remove(mine, elsewhere, true);
    EXPECT_FALSE(this->log.has("elsewhere"));
    EXPECT_EQ(this->names(other), "elsewhere");
    EXPECT_EQ(elsewhere->_containerLink(), &other);

    // Without deletion the element survives and loses its link, and ownership returns to the test,
    // which adds it again below.
    TypeParam::remove(mine, kept, false);
    EXPECT_FALSE(this->log.has("kept"));
    EXPECT_EQ(kept->_containerLink(), nullptr);
    EXPECT_EQ(mine.elementCount(), 0u);

    TypeParam::add(mine, kept);
    TypeParam::remove(mine, kept, true);
    EXPECT_TRUE(this->log.has("kept"));
    // Removing null is accepted quietly, unlike adding it.
    TypeParam::remove(mine, nullptr, true);
}

// The second add of the named element finds its own id in the list. It must not be treated as a
// replacement of itself, which would delete the object being added. The order doesn't change
// either.
TYPED_TEST(ContainerTest, AddingAnElementHeldAlreadyKeepsItOnce)
{
    typename TypeParam::Container container;
    auto* named = this->element("named", u"n");
    auto* unnamed = this->element("unnamed");
    TypeParam::add(container, named);
    TypeParam::add(container, unnamed);
    TypeParam::add(container, named);
    TypeParam::add(container, unnamed);
    EXPECT_EQ(this->names(container), "named unnamed");
    EXPECT_TRUE(this->log.names.empty());
}

// Adding to a second container takes the element out of the first, so only one container ever owns
// it and it is deleted once.
TYPED_TEST(ContainerTest, AnElementMovesFromTheContainerThatHeldIt)
{
    typename TypeParam::Container first, second;
    auto* moved = this->element("moved", u"m");
    TypeParam::add(first, moved);
    TypeParam::add(second, moved);
    EXPECT_EQ(first.elementCount(), 0u);
    EXPECT_EQ(this->names(second), "moved");
    EXPECT_EQ(moved->_containerLink(), &second);
}

TYPED_TEST(ContainerTest, TheIdIndexFollowsIdsChangedWhileHeld)
{
    typename TypeParam::Container container;
    auto* renamed = this->element("renamed", u"a");
    auto* unnamed = this->element("unnamed");
    TypeParam::add(container, renamed);
    TypeParam::add(container, unnamed);
    // After this the id a is free and b is taken, so the next element with the id a is appended as
    // third instead of replacing this one.
    renamed->setID(u"b");
    TypeParam::add(container, this->element("a2", u"a"));
    EXPECT_EQ(this->names(container), "renamed unnamed a2");

    // The id a write gives an element without one.
    KVXCore::KVXUUID ids;
    // Serializing is called for its side effect here: it changes the id of a held element without
    // going through setID in the test.
    const std::string written = kvxSerialize(container.containerSerializer(), kKVXXMLPresentation, &ids);
    ASSERT_FALSE(unnamed->id().isEmpty()) << written;
    // Both newcomers meet ids that were acquired while held. b2 takes position 0 from the renamed
    // element, u2 takes position 1 from the once unnamed one, and a2 stays third.
    TypeParam::add(container, this->element("b2", u"b"));
    TypeParam::add(container, this->element("u2", unnamed->id()));
    EXPECT_EQ(this->names(container), "b2 u2 a2");
    EXPECT_TRUE(this->log.has("renamed"));
    EXPECT_TRUE(this->log.has("unnamed"));
}

TYPED_TEST(ContainerTest, AnElementDeletedWhileHeldLeavesItsContainer)
{
    typename TypeParam::Container container;
    auto* gone = this->element("gone", u"g");
    TypeParam::add(container, gone);
    TypeParam::add(container, this->element("stays", u"s"));
    // Deletes the element behind the container's back. The list must drop it, or the container
    // would later delete it again.
    delete gone;
    EXPECT_EQ(this->names(container), "stays");
    // The id must be gone along with the element: g2 is appended after "stays" and not put at the
    // deleted element's old place.
    TypeParam::add(container, this->element("g2", u"g"));
    EXPECT_EQ(this->names(container), "stays g2");
}

TYPED_TEST(ContainerTest, WritesAWrapperOnlyInThePresentationDocumentAndNeverAnEmptyOne)
{
    typename TypeParam::Container container;
    // An empty container writes nothing under any combination of the two flags, not even an empty
    // wrapper.
    for (uint32_t flags : {0u, uint32_t(kKVXXMLPresentation), uint32_t(kKVXXMLDescriptor),
                           uint32_t(kKVXXMLPresentation | kKVXXMLDescriptor)})
        EXPECT_EQ(kvxWritten(container.containerSerializer(), flags), "") << flags;
    TypeParam::add(container, this->element("x", u"x"));
    EXPECT_EQ(kvxWritten(container.containerSerializer(), kKVXXMLPresentation), TypeParam::kWritten);
    const std::string prefixed = kvxWritten(container.containerSerializer(), kKVXXMLPresentation | kKVXXMLDescriptor);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // of the output.
    EXPECT_EQ(prefixed.rfind("<kvx:", 0), 0u) << prefixed;
}

} // namespace

// Short lists are searched in place and long ones indexed: past either
// size, a newcomer takes the place of the first element of its id, also
// of ids changed while held, and removals keep the rest in order.
TYPED_TEST(ContainerTest, LongListsKeepTheRulesOfShortOnes)
{
    typename TypeParam::Container container;
    // The expected list in order, each element with the id it currently has. It changes in step
    // with the container.
    std::vector<std::pair<typename TypeParam::Element*, std::u16string>> model;
    // The fixed seed gives the same sequence on every run, so a failing round can be reproduced.
    std::mt19937 random(59);
    // Multiples of 9, which are 0, 9, 18, 27, 36 and 45 among the numbers used, give no id. The
    // others give a letter code: 1 becomes "iB".
    auto idOf = [](unsigned n) {
        return n % 9 == 0 ? std::u16string() : u"i" + std::u16string(1, char16_t(u'A' + n));
    };
    auto expected = [&] {
        std::string out;
        for (const auto& held : model)
            out += (out.empty() ? "" : " ") + this->held[held.first];
        return out;
    };
    for (int round = 0; round < 600; ++round) {
        // Of ten outcomes, 0 to 5 add, 6 and 7 remove and 8 and 9 rename. An empty list can only
        // be added to.
        const unsigned what = random() % 10;
        if (what < 6 || model.empty()) {
            const std::u16string id = idOf(random() % 50);
            auto* e = this->element("e" + std::to_string(round), id.c_str());
            TypeParam::add(container, e);
            // Finds the first element with the same id, as several may share one after a rename.
            // An empty id finds nothing and leads to an append.
            auto same = std::find_if(model.begin(), model.end(),
                                     [&](const auto& held) { return !id.empty() && held.second == id; });
            if (same != model.end())
                *same = {e, id};
            else
                model.emplace_back(e, id);
        } else if (what < 8) {
            const size_t at = random() % model.size();
            // The container deletes the element here. The model still holds its address and drops
            // it on the next line without using it.
            TypeParam::remove(container, model[at].first, true);
            model.erase(model.begin() + std::ptrdiff_t(at));
        } else {
            // Renaming doesn't check for ids already in use, so it can create duplicates in the
            // list. A later newcomer with that id must replace just the first of them.
            const size_t at = random() % model.size();
            const std::u16string id = u"i" + std::u16string(1, char16_t(u'A' + random() % 50));
            model[at].first->setID(id.c_str());
            model[at].second = id;
        }
        // Compared after every step, so the test stops at the first difference and prints its
        // round.
        ASSERT_EQ(this->names(container), expected()) << round;
    }
}
