/*
 * Merges one content into another and checks what is copied, what is matched and what is refused.
 * Elements are matched by id within their kind: those without a match are made anew, matched ones
 * take in what they lack, and references are turned to the receiving content's own elements. The
 * flag keepExisting settles whose value stays when both sides have one. A merge that cannot place
 * an object or map a reference throws KVXUnexpectedException and leaves the receiving content as
 * it was, which is checked by comparing its written document before and after.
 */
#include "ContentDocumentSupport.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Gives "value/units" for a property of category "c", or "none" without a set or property. A
// property without units ends in the slash, as in "only theirs/". The qualified call runs
// KVXPropertyContainer's own findProperty, with no virtual dispatch.
std::string valueIn(KVXPropertySet* set, const char16_t* name)
{
    KVXProperty* p = set ? set->KVXPropertyContainer::findProperty(name, u"c") : nullptr;
    return p ? kvxText(p->value()) + "/" + kvxText(p->units()) : "none";
}

// Keeps the order of the list, so the tests can tell elements that were there before from those
// appended by a merge.
std::string idsOf(const std::vector<KVXContentElement*>& elements)
{
    std::string out;
    for (KVXContentElement* e : elements)
        out += (out.empty() ? "" : " ") + kvxText(e->id());
    return out;
}

} // namespace

TEST(ContentMergeTest, IntoANewContentEverythingIsCopied)
{
    const std::string original = kvxHandWrittenContent(3);
    KVXTestContent other(original);
    KVXContentManager manager;
    KVXContent* merged = manager.addContent(u"M");
    merged->mergeContent(other.content, true);
    // This test does not load the other content itself, but after the merge it has to be loaded.
    EXPECT_TRUE(other.content->isLoaded());
    // Python's expat sees the same elements, properties, sets and references,
    // the elements' own labels and set identities included.
    std::string summary = kvxContentSummary(original);
    // The hand-written document says version 1.1 and the written one 1.0, so the expected summary
    // is changed in that one place. If the text were not found, replace would throw
    // std::out_of_range.
    const std::string from = "\"version\": \"1.1\"", to = "\"version\": \"1.0\"";
    summary.replace(summary.find(from), from.size(), to);
    EXPECT_EQ(kvxContentSummary(kvxContentDocument(*merged)), summary);
    // Merging it again adds nothing.
    const std::string once = kvxContentDocument(*merged);
    // With false the other's values are taken again, but they are the same ones, so the document
    // must not change.
    merged->mergeContent(other.content, false);
    EXPECT_EQ(kvxContentDocument(*merged), once);
}

TEST(ContentMergeTest, KeepExistingDecidesWhoseValueAMatchedPropertyTakes)
{
    // Both sides have "p" with a different value and different units, while "q" exists on the
    // other side alone.
    const char* mine = "<Content><Classes><Class id=\"c\"><Property name=\"p\" value=\"mine\" category=\"c\" "
                       "units=\"mm\"/></Class></Classes></Content>";
    const char* theirs = "<Content><Classes><Class id=\"c\"><Property name=\"p\" value=\"theirs\" category=\"c\" "
                         "units=\"in\"/><Property name=\"q\" value=\"only theirs\" category=\"c\"/></Class>"
                         "</Classes></Content>";
    struct Case {
        bool keepExisting;
        const char* p;
    } cases[] = {{true, "mine/mm"}, {false, "theirs/in"}};
    for (const Case& c : cases) {
        // Both contents are made anew for each case, because the first merge changes the receiving
        // one.
        KVXTestContent here(mine, u"A"), there(theirs, u"B");
        here.loaded().mergeContent(there.content, c.keepExisting);
        EXPECT_EQ(here.content->classes().size(), 1u);
        // Units travel with their value: the result is "mine/mm" or "theirs/in", not a mix such as
        // "mine/in". "q" has no rival here and is taken in both cases.
        EXPECT_EQ(valueIn(here.content->findClass(u"c"), u"p"), c.p);
        EXPECT_EQ(valueIn(here.content->findClass(u"c"), u"q"), "only theirs/");
        EXPECT_EQ(valueIn(there.content->findClass(u"c"), u"p"), "theirs/in") << "the other is only read";
    }
}

TEST(ContentMergeTest, ListsTakeEachElementOnceAndNeverTheElementItself)
{
    KVXTestContent here("<Content><Classes><Class id=\"b\"/><Class id=\"c\" classRefs=\"b\"/></Classes></Content>",
                        u"A");
    KVXTestContent there("<Content><Classes><Class id=\"a\"/><Class id=\"b\"/>"
                         "<Class id=\"c\" classRefs=\"a a b\"/></Classes>"
                         "<Groups><Group id=\"g\" contentElementRefs=\"g a g\"/></Groups></Content>",
                         u"B");
    here.loaded().mergeContent(there.content, false);
    std::vector<KVXContentElement*> bases(here.content->findClass(u"c")->baseClasses().elements().begin(),
                                          here.content->findClass(u"c")->baseClasses().elements().end());
    // "b" was there and keeps its place, then "a" is appended once. The second "a" and the other
    // side's "b" add nothing.
    EXPECT_EQ(idsOf(bases), "b a");
    // The group is new here. Its list "g a g" names itself twice, and both are left out.
    EXPECT_EQ(idsOf((*here.content->groups().find(u"g"))->members().elements()), "a");
}

TEST(ContentMergeTest, NestedSetsAreMatchedByIdAndThoseWithoutOneByWhatTheyAre)
{
    KVXContentManager manager;
    KVXContent* source = manager.addContent(u"S");
    KVXClass* c = source->addClass(nullptr, u"c");
    // This set gets no id, unlike the next one, so the second merge can recognise it only by its
    // content.
    c->addPropertySet(u"unnamed")->addProperty(u"p", u"1", u"c", KVXString(), KVXString());
    KVXPropertySet* named = c->addPropertySet(u"named");
    named->setId(u"n");
    named->setClosed(u"closedSet");
    KVXContent* target = manager.addContent(u"T");
    target->mergeContent(source, false);
    // The repeat is the real test: a set that was not recognised would be added again and make the
    // count below more than two.
    target->mergeContent(source, false);
    KVXClass* copy = target->findClass(u"c");
    ASSERT_EQ(copy->ownedContainers().size(), 2u) << "each merged once, an unnamed one too";
    // Looked up by its id "n". The cast is needed because isClosed and getSetId are called on the
    // property set, and ASSERT guards them against a null result.
    KVXPropertySet* closed = dynamic_cast<KVXPropertySet*>(copy->findPropertyContainer(u"n"));
    ASSERT_NE(closed, nullptr);
    EXPECT_TRUE(closed->isClosed());
    EXPECT_EQ(kvxText(closed->getSetId()), "closedSet");
}

// A nested set that holds nothing of its own yet still takes each set it
// comes to reference once, like one that holds properties.
TEST(ContentMergeTest, AnEmptyNestedSetTakesEachReferencedSetOnce)
{
    KVXContentManager manager;
    KVXContent* source = manager.addContent(u"S");
    KVXPropertySet* shared = source->addSharedPropertySet(u"shared", u"s");
    KVXClass* c = source->addClass(nullptr, u"c");
    KVXPropertySet* nested = c->addPropertySet(u"empty");
    nested->referencePropertySet(shared);
    // The same set is referenced a second time on purpose; the copy must end up with one
    // reference.
    nested->referencePropertySet(shared);
    KVXContent* target = manager.addContent(u"T");
    target->mergeContent(source, false);
    KVXClass* copy = target->findClass(u"c");
    ASSERT_EQ(copy->ownedContainers().size(), 1u);
    const auto& refs = copy->ownedContainers()[0]->referencedContainers();
    ASSERT_EQ(refs.size(), 1u);
    // The reference has to lead to the target's own copy of "s", not to the set in the source.
    EXPECT_EQ(refs[0], *target->sharedPropertySets().find(u"s"));
}

namespace {

// Merges, expecting the failure, and that this content is as it was.
void expectRefusedWithNothingChanged(KVXContent& here, KVXContent& there, bool keepExisting,
                                     const std::u16string& message)
{
    // Loaded first, so both documents compared describe a loaded content and loading cannot show
    // up as a difference.
    if (!here.isLoaded())
        here.load(nullptr, KVXContentReader::kProvideAll);
    const std::string before = kvxContentDocument(here);
    bool raised = false;
    // Caught by hand instead of with EXPECT_THROW, so that the message can be compared too.
    // Without an exception raised stays false and the test fails; one of another type is not
    // caught here.
    try {
        here.mergeContent(&there, keepExisting);
    } catch (const KVXCore::KVXUnexpectedException& e) {
        raised = true;
        EXPECT_EQ(wide(e.message()), message);
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(kvxContentDocument(here), before);
}

} // namespace

TEST(ContentMergeTest, AFailedMergeChangesNothing)
{
    const std::u16string inconsistent = u"Inconsistent object parent-child relationship found during merge.";
    // Kept elsewhere, the child may not move under another parent.
    {
        // "k" is under "p1" here and under "p2" there. The other content also brings a new value
        // for "p", a nested set, a class and an entity, so a merge that stopped halfway could
        // leave any of them behind.
        KVXTestContent here("<Content><Classes><Class id=\"c\"><Property name=\"p\" value=\"old\" category=\"c\"/>"
                            "</Class></Classes><Entities><Entity id=\"e\"/></Entities><Objects>"
                            "<Object id=\"p1\" entityRef=\"e\"><Object id=\"k\" entityRef=\"e\"/></Object>"
                            "</Objects></Content>",
                            u"A");
        KVXTestContent there("<Content><Classes><Class id=\"c\"><Property name=\"p\" value=\"new\" category=\"c\"/>"
                             "<Properties id=\"n\"/></Class><Class id=\"d\"/></Classes><Entities><Entity id=\"e\"/>"
                             "<Entity id=\"f\"/></Entities><Objects><Object id=\"p2\" entityRef=\"f\">"
                             "<Object id=\"k\" entityRef=\"e\"/></Object></Objects></Content>",
                             u"B");
        expectRefusedWithNothingChanged(*here.content, *there.content, true, inconsistent);
    }
    // An object may not take in its own root: the tree would become a loop.
    {
        // Here "t" is a child of "x", there "x" is a child of "t". "x" has no parent here, yet
        // putting it under "t" would make each the ancestor of the other.
        KVXTestContent here("<Content><Entities><Entity id=\"e\"/></Entities><Objects>"
                            "<Object id=\"x\" entityRef=\"e\"><Object id=\"t\" entityRef=\"e\"/></Object>"
                            "</Objects></Content>",
                            u"A");
        KVXTestContent there("<Content><Entities><Entity id=\"e\"/></Entities><Objects>"
                             "<Object id=\"t\" entityRef=\"e\"><Object id=\"x\" entityRef=\"e\"/></Object>"
                             "</Objects></Content>",
                             u"B");
        expectRefusedWithNothingChanged(*here.content, *there.content, false, inconsistent);
    }
    // A set of a third content has no counterpart here.
    {
        KVXContentManager manager;
        KVXContent* here = manager.addContent(u"A");
        here->addClass(nullptr, u"kept");
        KVXContent* third = manager.addContent(u"C");
        KVXContent* there = manager.addContent(u"B");
        // The set "s" belongs to content C. Merging B covers B's own sets, so the new class has a
        // reference that cannot be mapped to anything in A.
        there->addClass(nullptr, u"new")->referencePropertySet(third->addSharedPropertySet(u"s", u"s"));
        expectRefusedWithNothingChanged(*here, *there, false, u"Missing a set to set mapping for merging references");
        // An object drawn from a third content's entity has none either.
        KVXContent* foreign = manager.addContent(u"D");
        // The object is in D but its entity is in C. Neither A nor D holds an entity "elsewhere",
        // so the copy would have nothing to draw on.
        foreign->addObject(third->addEntity(nullptr, u"elsewhere"), nullptr, u"o");
        expectRefusedWithNothingChanged(*here, *foreign, false,
                                        u"Entity corresponding to object was not found in local content.");
    }
}

TEST(ContentMergeTest, WithoutKeepExistingAnObjectWithoutParentIsTakenIn)
{
    // "k" has no parent here and "j" is under "q", while the other content has both under "p".
    KVXTestContent here("<Content><Entities><Entity id=\"e\"/></Entities><Objects><Object id=\"p\" entityRef=\"e\"/>"
                        "<Object id=\"k\" entityRef=\"e\"/><Object id=\"q\" entityRef=\"e\">"
                        "<Object id=\"j\" entityRef=\"e\"/></Object></Objects></Content>",
                        u"A");
    KVXTestContent there("<Content><Entities><Entity id=\"e\"/></Entities><Objects><Object id=\"p\" entityRef=\"e\">"
                         "<Object id=\"k\" entityRef=\"e\"/><Object id=\"j\" entityRef=\"e\"/></Object></Objects>"
                         "</Content>",
                         u"B");
    here.loaded().mergeContent(there.content, false);
    EXPECT_EQ(kvxText((*here.content->objects().find(u"k"))->parent()->id()), "p");
    // Two objects, two outcomes from one merge: "k" moves under "p", but "j" stays with "q", and
    // the difference raises no exception here.
    EXPECT_EQ(kvxText((*here.content->objects().find(u"j"))->parent()->id()), "q") << "keeps the parent it had";
}
