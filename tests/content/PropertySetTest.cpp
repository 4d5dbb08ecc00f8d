/*
 * Checks how property sets search, collect, write, read and store what they hold. A set owns the
 * sets added to it and merely points to those it references, so references can share targets or
 * form cycles, and the walks must still end. Lookup of a set by key goes depth first, while lookup
 * of a property goes breadth first and can be stopped by closed sets. The helpers build small
 * trees whose labels and values tell where they sit, so a returned string shows which set
 * answered.
 */
#include "ContentTestSupport.h"

#include "kvx/package/content/Content.h"

#include "kvxcore/strings/UUID.h"

#include <chrono>
#include <regex>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Sets that are only referenced, kept alive for the test.
struct Pool {
    // The sets are held by pointer, so the addresses handed out stay valid when the vector grows.
    std::vector<std::unique_ptr<KVXPropertySet>> sets;
    KVXPropertySet* make(const char* label, const char* id = "", const char* setId = "")
    {
        sets.emplace_back(new KVXPropertySet(label));
        sets.back()->setId(id);
        sets.back()->setSetId(setId);
        return sets.back().get();
    }
};

// The parent owns the new set, so the returned pointer is good for as long as the parent keeps it.
// An empty id or set id leaves that text unset.
KVXPropertySet* owned(KVXPropertySet* parent, const char* label, const char* id = "", const char* setId = "")
{
    KVXPropertySet* set = parent->addPropertySet(KVXString(label));
    set->setId(id);
    set->setSetId(setId);
    return set;
}

// The default category is the same "c" that found() searches, so the two helpers match without
// naming it.
void put(KVXPropertySet* set, const char* name, const char* value, const char* category = "c")
{
    set->addProperty(name, value, category, u"", u"");
}

// A miss comes back as the text "null", which keeps it apart from a property with an empty value.
std::string found(KVXPropertySet& set, const char* name, bool searchClosed = false)
{
    return kvxValueOf(set.findProperty(name, "c", searchClosed));
}

std::string labelOf(KVXPropertySet* set)
{
    return set ? kvxText(set->getLabel()) : "null";
}

} // namespace

// The first attribute named id decides, even when it is empty: in the third case "late" is not
// used. Names that differ in length or case are passed over, and the bytes are read as UTF-8.
TEST(PropertySetTest, TheFirstIdOfADocumentIsTakenAsWritten)
{
    struct Case {
        KVXAttributeList attributes;
        const char* id;
    } cases[] = {
        {{"id", "A-1", "id", "B"}, "A-1"},
        {{"label", "x", "id", "caf\xc3\xa9 \xe2\x82\xac"}, "caf\xc3\xa9 \xe2\x82\xac"},
        {{"id", "", "id", "late"}, ""},
        {{"ids", "a", "i", "b", "Id", "c", "setId", "d"}, ""},
    };
    for (Case& c : cases) {
        KVXPropertySet set(u"s");
        KVXXMLBuildable::tUnresolvedList unresolved;
        set.parseAttributeList(c.attributes, unresolved);
        EXPECT_EQ(kvxText(set.id()), c.id) << c.id;
    }
    // An empty id clears the one a set holds, as setId does.
    KVXPropertySet held(u"s");
    held.setId(u"kept");
    KVXXMLBuildable::tUnresolvedList unresolved;
    held.parseAttributeList(KVXAttributeList{"id", ""}, unresolved);
    EXPECT_EQ(kvxText(held.id()), "");
}

// These refusals must leave the set as it was: the failed close stores neither flag nor set id,
// and the failed adds leave both lists empty.
TEST(PropertySetTest, ClosingAndAddingAreChecked)
{
    KVXPropertySet set(u"s");
    EXPECT_KVX_THROW(set.setClosed(KVXString()), KVXCore::KVXInvalidArgumentException,
                     u"A property set cannot be made closed without providing a Set ID.");
    EXPECT_FALSE(set.isClosed());
    EXPECT_TRUE(set.getSetId().isEmpty());
    set.setClosed(u"S");
    EXPECT_TRUE(set.isClosed());
    EXPECT_EQ(kvxText(set.getSetId()), "S");

    // A base-class container that is not a property set is refused both as an owned and as a
    // referenced one, so it remains the test's own local object.
    KVXPropertyContainer plain;
    EXPECT_KVX_THROW(set.addPropertyContainer(&plain), KVXCore::KVXInvalidArgumentException,
                     u"Property sets only accept property set derived classes as containers to add.");
    EXPECT_KVX_THROW(set.addPropertyContainer(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"Property sets only accept property set derived classes as containers to add.");
    EXPECT_KVX_THROW(set.referencePropertyContainer(&plain), KVXCore::KVXInvalidArgumentException,
                     u"Property sets only accept property set derived classes as containers to reference.");
    EXPECT_TRUE(set.ownedContainers().empty());
    EXPECT_TRUE(set.referencedContainers().empty());
}

// The content pointer is passed down through owned sets at any depth but does not cross a
// reference, because a referenced set may belong to another content.
TEST(PropertySetTest, OwnedTreeFollowsTheContent)
{
    KVXContent first(&kvxContentManager(), u"first");
    KVXContent second(&kvxContentManager(), u"second");
    KVXPropertySet root(u"root");
    KVXPropertySet* child = owned(&root, "child");
    KVXPropertySet* grandchild = owned(child, "grandchild");
    Pool pool;
    KVXPropertySet* referenced = pool.make("referenced");
    root.referencePropertySet(referenced);
    // The null call comes before any content was set, so it covers the case where nothing changes.
    root.setContent(nullptr);
    EXPECT_EQ(root.content(), nullptr);
    root.setContent(&first);
    EXPECT_EQ(grandchild->content(), &first);
    EXPECT_EQ(referenced->content(), nullptr);
    // A set added later takes the content, through either adding operation.
    KVXPropertySet* late = new KVXPropertySet(u"late");
    // The set is added two levels below the root and takes the content from its direct parent. The
    // later change at the root must then reach it as well, which shows that it really joined the
    // tree.
    grandchild->addPropertyContainer(late);
    EXPECT_EQ(late->content(), &first);
    root.setContent(&second);
    EXPECT_EQ(late->content(), &second);
    EXPECT_EQ(owned(&root, "new")->content(), &second);
}

// The root owns a and b, a owns a-below, b references b-referenced, and the root itself references
// one more set. Several of them carry the same set id, and the test removes it from the current
// winner each time, so the next in search order comes forward.
TEST(PropertySetTest, SubSetsAreFoundDepthFirstOwnedBeforeReferenced)
{
    Pool pool;
    KVXPropertySet root(u"root");
    // The root carries the searched id too, so returning it would show at once as a wrong label.
    root.setSetId(u"x");
    KVXPropertySet* a = owned(&root, "a", "ia");
    KVXPropertySet* b = owned(&root, "b", "ib");
    KVXPropertySet* aBelow = owned(a, "a-below", "ia2", "x");
    KVXPropertySet* bReferenced = pool.make("b-referenced", "ibr", "x");
    b->referencePropertySet(bReferenced);
    KVXPropertySet* referenced = pool.make("referenced", "ir", "x");
    root.referencePropertySet(referenced);

    // What lies below an owned set, its references included, comes before
    // the set's own references; the set itself is never a candidate.
    EXPECT_EQ(labelOf(root.getPropertySet(u"x", KVXPropertySet::kKeySetId)), "a-below");
    aBelow->setSetId(u"");
    EXPECT_EQ(labelOf(root.getPropertySet(u"x", KVXPropertySet::kKeySetId)), "b-referenced");
    bReferenced->setSetId(u"");
    EXPECT_EQ(labelOf(root.getPropertySet(u"x", KVXPropertySet::kKeySetId)), "referenced");
    // An owned set is tested before what lies below it and before the root's references, so b now
    // wins over referenced.
    b->setSetId(u"x");
    EXPECT_EQ(labelOf(root.getPropertySet(u"x", KVXPropertySet::kKeySetId)), "b");
    // The closed flag plays no part.
    a->setClosed(u"x");
    EXPECT_EQ(labelOf(root.getPropertySet(u"x", KVXPropertySet::kKeySetId)), "a");

    referenced->setSchemaId(u"schema");
    EXPECT_EQ(labelOf(root.getPropertySet(u"schema", KVXPropertySet::kKeySchemaId)), "referenced");
    EXPECT_EQ(labelOf(root.getPropertySet(u"ibr", KVXPropertySet::kKeyId)), "b-referenced");
    // Key kinds outside the known ones match nothing and give null instead of an exception.
    EXPECT_EQ(labelOf(root.getPropertySet(u"x", 3)), "null");
    EXPECT_EQ(labelOf(root.getPropertySet(u"x", -1)), "null");
    EXPECT_EQ(labelOf(root.getPropertySet(u"none", KVXPropertySet::kKeyId)), "null");
    // The set exists here but holds no such property. The result is the same as for a set that is
    // not found, so a caller cannot tell the two cases apart.
    EXPECT_EQ(kvxValueOf(root.findPropertyInSet(u"ibr", u"p", u"c", KVXPropertySet::kKeyId)), "null");
    put(bReferenced, "p", "in b-referenced");
    EXPECT_EQ(kvxValueOf(root.findPropertyInSet(u"ibr", u"p", u"c", KVXPropertySet::kKeyId)), "in b-referenced");
    EXPECT_EQ(kvxValueOf(root.findPropertyInSet(u"nothing", u"p", u"c", KVXPropertySet::kKeyId)), "null");
}

// Distances from the root matter here: near and closed are at depth 1, below-closed at depth 2 and
// level3 at depth 3. The referenced set hangs off the root by reference and owns one set of its
// own.
TEST(PropertySetTest, FindPropertyWalksOwnedThenReferencedBreadthFirst)
{
    Pool pool;
    KVXPropertySet root(u"root");
    KVXPropertySet* near = owned(&root, "near");
    KVXPropertySet* closed = owned(&root, "closed");
    closed->setClosed(u"S");
    KVXPropertySet* belowClosed = owned(closed, "below-closed");
    KVXPropertySet* deep = owned(owned(near, "level2"), "level3");
    KVXPropertySet* referenced = pool.make("referenced");
    root.referencePropertySet(referenced);
    KVXPropertySet* ownedByReferenced = owned(referenced, "owned-by-referenced");

    // The set's own properties are searched before those of the sets below it.
    put(&root, "own", "root");
    put(near, "own", "near");
    EXPECT_EQ(found(root, "own"), "root");

    // A closed set hides what lies below it, not what it holds itself.
    put(belowClosed, "hidden", "below");
    EXPECT_EQ(found(root, "hidden"), "null");
    EXPECT_EQ(found(root, "hidden", true), "below");
    put(closed, "held", "closed");
    EXPECT_EQ(found(root, "held"), "closed");
    // The set searched is walked whether or not it is closed.
    EXPECT_EQ(found(*closed, "hidden"), "below");

    // Breadth first: a shallower set wins over a deeper one met earlier.
    put(deep, "level", "3");
    // Level3 holds the name at depth 3 and below-closed at depth 2. Without searchClosed the
    // closed set is not entered, so "3" is the one match; with it, depth 2 is reached first and
    // wins, although near was added before closed.
    put(belowClosed, "level", "2 below closed");
    EXPECT_EQ(found(root, "level"), "3");
    EXPECT_EQ(found(root, "level", true), "2 below closed");

    // Reachable through both walks: the owned walk comes first.
    put(deep, "both", "owned");
    put(referenced, "both", "referenced");
    EXPECT_EQ(found(root, "both"), "owned");

    // The referenced walk does not go into a referenced set's owned sets.
    put(ownedByReferenced, "only-owned-by-referenced", "x");
    EXPECT_EQ(found(root, "only-owned-by-referenced"), "null");
    // Collecting does enter sets owned by a referenced set, so "x" appears here although the
    // lookup above misses it. The second "own" and the second "both" are dropped as pairs already
    // taken, and the closed set contributes nothing.
    EXPECT_EQ(kvxValues(root.getAllProperties(false)), "root 3 owned x");

    // Other categories do not match.
    EXPECT_EQ(kvxValueOf(root.findProperty(u"own", u"other", true)), "null");
}

TEST(PropertySetTest, CollectionsKeepTheFirstOfEachPairAndSkipClosedSets)
{
    Pool pool;
    KVXPropertySet empty(u"empty");
    // With nothing to give, the collections return null rather than an empty list, so callers have
    // to test the pointer.
    EXPECT_EQ(kvxValues(empty.getAllProperties(true)), "null");
    EXPECT_EQ(kvxValues(empty.getProperties(u"c", true)), "null");
    EXPECT_EQ(kvxLabels(empty.getAllPropertySets(true)), "null");

    KVXPropertySet root(u"root");
    KVXPropertySet* first = owned(&root, "first");
    KVXPropertySet* second = owned(&root, "second");
    KVXPropertySet* closed = owned(&root, "closed");
    closed->setClosed(u"S");
    KVXPropertySet* referenced = pool.make("referenced");
    root.referencePropertySet(referenced);
    put(first, "same", "first");
    put(second, "same", "second");
    put(second, "b", "second-b");
    put(second, "a", "second-a");
    // This property differs in category, and it is name and category together that decide whether
    // two properties are the same.
    put(second, "x", "other-category", "d");
    put(closed, "only-closed", "closed");
    put(referenced, "same", "referenced");
    put(referenced, "r", "referenced-r");
    // From first comes "same"; second then adds b, a and x in the order they were put but loses
    // its own "same". The referenced set comes last and keeps just r, as its "same" is taken too.
    EXPECT_EQ(kvxValues(root.getAllProperties(false)), "first second-b second-a other-category referenced-r");
    // A closed set met on the way gives nothing, not even its own.
    EXPECT_EQ(kvxValues(root.getAllProperties(true)),
              "first second-b second-a other-category closed referenced-r");
    // One category, in the order of the category index: by name.
    EXPECT_EQ(kvxValues(root.getProperties(u"c", false)), "first second-a second-b referenced-r");
    EXPECT_EQ(kvxValues(root.getProperties(u"d", false)), "other-category");
    EXPECT_EQ(kvxValues(root.getProperties(u"none", false)), "null");

    // The per-call index is shared across calls, so a later call adds only
    // pairs not yet taken.
    KVXPropertySet::PropertyList out;
    KVXPropertySet::SeenIndex seen;
    // The referenced set goes first and takes "same" and r. The root's walk then skips those pairs
    // wherever it meets them, so neither "first" nor "second" appears and r is not repeated.
    referenced->_collectAllProperties(out, seen, false);
    root._collectAllProperties(out, seen, false);
    std::string values;
    for (KVXProperty* p : out)
        values += kvxText(p->value()) + " ";
    EXPECT_EQ(values, "referenced referenced-r second-b second-a other-category ");
}

// Unlike the property collections, this list does not drop repeats: shared is reached through left
// and through right and is listed twice, along with what it owns.
TEST(PropertySetTest, SetCollectionListsEverySetOncePerPath)
{
    Pool pool;
    KVXPropertySet root(u"root");
    KVXPropertySet* left = owned(&root, "left");
    KVXPropertySet* right = pool.make("right");
    root.referencePropertySet(right);
    KVXPropertySet* shared = pool.make("shared");
    left->referencePropertySet(shared);
    right->referencePropertySet(shared);
    owned(shared, "below-shared");
    KVXPropertySet* closed = owned(left, "closed");
    closed->setClosed(u"S");
    owned(closed, "below-closed");
    // Owned before referenced on each level, closed sets listed but not
    // entered unless asked.
    EXPECT_EQ(kvxLabels(root.getAllPropertySets(false)),
              "left right closed shared shared below-shared below-shared");
    EXPECT_EQ(kvxLabels(root.getAllPropertySets(true)),
              "left right closed shared shared below-closed below-shared below-shared");
    // The set it is called on is entered even when closed.
    left->setClosed(u"L");
    // Seen from left there is a single path to shared, so it and the set below it are listed once.
    EXPECT_EQ(kvxLabels(left->getAllPropertySets(false)), "closed shared below-shared");
}

// Two cycles are covered: a set that references itself, and a pair that reference each other. The
// second of the pair also owns a set, so there is something to find beyond the cycle.
TEST(PropertySetTest, WalksEndOnReferenceCycles)
{
    Pool pool;
    KVXPropertySet* self = pool.make("self", "is");
    self->referencePropertySet(self);
    KVXPropertySet* one = pool.make("one", "i1");
    KVXPropertySet* two = pool.make("two", "i2");
    one->referencePropertySet(two);
    two->referencePropertySet(one);
    owned(two, "owned-by-two", "io");
    put(two, "in-two", "two");

    // Searches for something missing are the telling ones, since a hit could end the walk before
    // it comes round to its start.
    for (KVXPropertySet* set : {self, one, two}) {
        for (bool searchClosed : {false, true}) {
            EXPECT_EQ(found(*set, "missing", searchClosed), "null");
            EXPECT_EQ(labelOf(set->getPropertySet(u"missing", KVXPropertySet::kKeyId)), "null");
        }
    }
    // The starting set is not a candidate even when a cycle leads back to it.
    EXPECT_EQ(labelOf(self->getPropertySet(u"is", KVXPropertySet::kKeyId)), "null");
    EXPECT_EQ(labelOf(one->getPropertySet(u"i1", KVXPropertySet::kKeyId)), "null");
    EXPECT_EQ(labelOf(one->getPropertySet(u"io", KVXPropertySet::kKeyId)), "owned-by-two");
    EXPECT_EQ(found(*one, "in-two"), "two");
    EXPECT_EQ(kvxValues(one->getAllProperties(false)), "two");
    EXPECT_EQ(kvxValues(self->getAllProperties(false)), "null");
    // With a cycle below, each set is listed once.
    EXPECT_EQ(kvxLabels(self->getAllPropertySets(false)), "null");
    // The walk from one does not list one again when two points back to it. From two, the owned
    // set comes before the referenced one.
    EXPECT_EQ(kvxLabels(one->getAllPropertySets(false)), "two owned-by-two");
    EXPECT_EQ(kvxLabels(two->getAllPropertySets(true)), "owned-by-two one");
}

// A chain of 24 diamonds needs just 73 sets, but the paths to the deepest set number 2 to the
// power of 24, which is 16,777,216.
TEST(PropertySetTest, PathsThatMultiplyAreRefusedNotListed)
{
    // Each level of the chain doubles the paths to everything below it.
    Pool pool;
    KVXPropertySet* top = pool.make("top");
    KVXPropertySet* level = top;
    for (int i = 0; i < 24; ++i) {
        KVXPropertySet* next = pool.make("next");
        KVXPropertySet* left = pool.make("left");
        KVXPropertySet* right = pool.make("right");
        // Both middle sets lead to the same next set, which is what doubles the paths at each
        // step.
        level->referencePropertySet(left);
        level->referencePropertySet(right);
        left->referencePropertySet(next);
        right->referencePropertySet(next);
        level = next;
    }
    put(level, "deepest", "found");
    // The listing holds one entry per path and so has to give up with an exception. A walk that
    // marks the sets it has visited does not have this growth.
    EXPECT_KVX_THROW(top->getAllPropertySets(false), KVXCore::KVXMemoryException,
                     u"The references reach too many paths to be listed");
    // The lookups visit each set once and answer at once.
    EXPECT_EQ(found(*top, "deepest"), "found");
    EXPECT_EQ(found(*top, "missing"), "null");
    EXPECT_EQ(kvxValues(top->getAllProperties(false)), "found");
}

// Builds an owned tree and a reference chain of 50,000 levels each. A walk that called itself once
// per level could exhaust the stack, so searching, setting the content and freeing the tree all
// have to work without that.
TEST(PropertySetTest, DeepTreesAndLongChainsNeedNoRecursion)
{
    const int depth = 50000;
    Pool pool;
    KVXContent content(&kvxContentManager(), u"c");
    {
        // The inner scope makes the root's destructor run inside the test, while the content and
        // the pooled sets are still alive.
        KVXPropertySet root(u"root");
        KVXPropertySet* set = &root;
        KVXPropertySet* chain = pool.make("chain");
        root.referencePropertySet(chain);
        for (int i = 0; i < depth; ++i) {
            // The variable moves down with each turn, so the tree is one long line and set ends as
            // the deepest one.
            set = owned(set, "nested");
            KVXPropertySet* link = pool.make("link");
            chain->referencePropertySet(link);
            chain = link;
        }
        put(set, "bottom", "owned");
        put(chain, "end", "referenced");
        // The content is set after the tree is built, so a single call has to reach the bottom
        // level.
        root.setContent(&content);
        EXPECT_EQ(set->content(), &content);
        EXPECT_EQ(found(root, "bottom"), "owned");
        EXPECT_EQ(found(root, "end"), "referenced");
        // A miss makes the search pass through the whole owned tree and the whole chain before it
        // can answer.
        EXPECT_EQ(labelOf(root.getPropertySet(u"missing", KVXPropertySet::kKeyId)), "null");
    }
    // Leaving the scope freed the owned tree.
}

// Covers the full element: attributes in a fixed order with their text escaped, then the
// properties, then the owned sets. Referenced sets appear by id alone.
TEST(PropertySetTest, WritesItsElementWithANewIdOnce)
{
    KVXCore::KVXUUID ids;
    Pool pool;
    KVXPropertySet set(u"L & <l>");
    set.setSchemaId(u"schema");
    set.setClosed(u"S");
    set.referencePropertySet(pool.make("a", "a"));
    // This set has no id, and the refs attribute needs one. Writing the referring set therefore
    // stores a new id in the referenced set as well.
    KVXPropertySet* unnamed = pool.make("unnamed");
    set.referencePropertySet(unnamed);
    put(&set, "p", "v");
    owned(&set, "nested", "n1");

    const std::string first = kvxSerialize(set, kKVXXMLContent, &ids);
    ASSERT_EQ(set.id().chars(), 22u);
    ASSERT_EQ(unnamed->id().chars(), 22u);
    const std::string id = kvxText(set.id());
    const std::string unnamedId = kvxText(unnamed->id());
    EXPECT_EQ(first, "<kvx:Properties id=\"" + id +
                         "\" label=\"L &amp; &lt;l&gt;\" schemaId=\"schema\" setId=\"S\" closed=\"true\" refs=\"a " +
                         unnamedId +
                         " \"><kvx:Property name=\"p\" value=\"v\" category=\"c\"/>"
                         "<kvx:Properties id=\"n1\" label=\"nested\"/></kvx:Properties>");
    // The ids drawn the first time are kept, so writing again gives the same bytes.
    EXPECT_EQ(kvxSerialize(set, kKVXXMLContent, &ids), first);
    EXPECT_TRUE(kvxWellFormedForBoth(kvxInDocument(first)));

    // The prefix follows the document form; outside the package forms none.
    struct Case {
        // The flags combine a document form with a variant: content alone gives the kvx prefix,
        // and content with the sheet flag gives another.
        uint32_t flags;
        const char* start;
    } const cases[] = {
        {kKVXXMLContent, "<kvx:Properties "},      {kKVXXMLDescriptor, "<kvx:Properties "},
        {kKVXXMLSectionContent, "<kvx:Properties "}, {kKVXXMLContent | kKVXXMLSheet, "<rIrez:Properties "},
        {0, "<Properties "},                       {kKVXXMLManifest, "<Properties "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvxSerialize(set, c.flags, &ids).rfind(c.start, 0), 0u) << c.flags;

    // With the element started by the caller, only the body is written.
    const std::string body = kvxSerialize(
        [&](KVXXMLSerializer& s) {
            s.startElement(u"Outer");
            // With this flag the set writes neither its start tag nor its attributes, so its id,
            // label and refs do not appear, and ending the element is left to the caller.
            set.serializeXML(s, kKVXXMLContent | kKVXXMLElementStarted);
            s.endElement();
        },
        &ids);
    EXPECT_EQ(body, "<Outer><kvx:Property name=\"p\" value=\"v\" category=\"c\"/>"
                    "<kvx:Properties id=\"n1\" label=\"nested\"/></Outer>");

    // An empty label and unset keys are left out altogether, not written as empty attributes.
    KVXPropertySet plain(u"");
    plain.setId(u"i");
    EXPECT_EQ(kvxSerialize(plain, kKVXXMLContent, &ids), "<kvx:Properties id=\"i\"/>");
}

TEST(PropertySetTest, ReadsItsAttributesExactly)
{
    KVXPropertySet open(u"");
    KVXXMLBuildable::tUnresolvedList none;
    // An empty attribute list is accepted and adds no unresolved entry, whereas a null list is
    // refused.
    open.parseAttributeList(KVXAttributeList{}, none);
    EXPECT_TRUE(none.empty());
    EXPECT_KVX_THROW(open.parseAttributeList(nullptr, none), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");

    // The set starts out closed, so the loop shows both outcomes: the exact text "true" keeps it
    // closed, and the other spellings open it, the trailing space and the empty value included.
    for (const char* value : {"true", "TRUE", "1", "True", "", "true "}) {
        KVXPropertySet set(u"");
        set.setClosed(u"before");
        KVXXMLBuildable::tUnresolvedList unresolved;
        set.parseAttributeList(KVXAttributeList{"closed", value}, unresolved);
        EXPECT_EQ(set.isClosed(), std::string(value) == "true") << value;
    }

    KVXPropertySet set(u"");
    KVXXMLBuildable::tUnresolvedList unresolved;
    // Mixes names that must be passed over (prefixed, different case, unknown) with repeated ones,
    // where the first value is kept.
    set.parseAttributeList(KVXAttributeList{"kvx:id", "prefixed", "id", "first", "id", "second", "label",
                                            "caf\xc3\xa9", "schemaId", "sc", "setId", "st", "refs", "a  b ",
                                            "refs", "later", "Refs", "case", "other", "x"},
                           unresolved);
    EXPECT_EQ(kvxText(set.id()), "first");
    EXPECT_EQ(wide(set.getLabel()), u"caf\u00e9");
    EXPECT_EQ(kvxText(set.getSchemaId()), "sc");
    EXPECT_EQ(kvxText(set.getSetId()), "st");
    // The reference text is stored untouched, double space and trailing space included; splitting
    // it into ids is not done at this stage.
    EXPECT_EQ(kvxUnresolved(unresolved), "0:a  b ");
}

// Each attribute is told from the set's own names by its first unit: names
// that share it, or are cut short or run on, set nothing; the exact name
// still does, and an element's own reference names with the same first
// unit keep their kinds.
TEST(PropertySetTest, NamesNearTheOwnOnesAreNotTakenForThem)
{
    struct Case {
        const char* name;
        // A function pointer lets one loop read a different part of the result for each name. The
        // lambdas capture nothing, which is what allows the conversion.
        std::string (*read)(KVXPropertySet&, const KVXXMLBuildable::tUnresolvedList&);
        // Names that are cut short, run on, differ in case or belong to another attribute with the
        // same first letter.
        std::vector<const char*> near;
    };
    const Case cases[] = {
        {"id", [](KVXPropertySet& s, const KVXXMLBuildable::tUnresolvedList&) { return kvxText(s.id()); },
         {"i", "idx", "iD", "ids", "d"}},
        {"label", [](KVXPropertySet& s, const KVXXMLBuildable::tUnresolvedList&) { return kvxText(s.getLabel()); },
         {"l", "labe", "labels", "lAbel"}},
        {"schemaId",
         [](KVXPropertySet& s, const KVXXMLBuildable::tUnresolvedList&) { return kvxText(s.getSchemaId()); },
         {"s", "schema", "schemaIdx", "schemaid", "setId"}},
        {"setId", [](KVXPropertySet& s, const KVXXMLBuildable::tUnresolvedList&) { return kvxText(s.getSetId()); },
         {"s", "set", "setI", "setIdx", "schemaId"}},
        {"closed",
         [](KVXPropertySet& s, const KVXXMLBuildable::tUnresolvedList&) {
             // The flag is turned into text so that it can be compared like the other values;
             // "open" stands for a set left alone.
             return std::string(s.isClosed() ? "true" : "open");
         },
         {"c", "close", "closedd", "classRefs"}},
        {"refs", [](KVXPropertySet&, const KVXXMLBuildable::tUnresolvedList& u) { return kvxUnresolved(u); },
         {"r", "ref", "refsx", "Refs"}},
    };
    for (const Case& c : cases) {
        // A closed flag shows a change with "true" alone, so that name needs its own value. An
        // unresolved entry carries its kind in front, hence "0:right" for refs.
        const std::string right = std::string(c.name) == "closed" ? "true" : "right";
        const std::string expected = std::string(c.name) == "refs" ? "0:right" : right;
        for (const char* near : c.near) {
            SCOPED_TRACE(std::string(c.name) + " after " + near);
            KVXPropertySet alone(u"");
            KVXXMLBuildable::tUnresolvedList none;
            // The value is "true" because a near name mistaken for closed would then close the set
            // and be noticed.
            alone.parseAttributeList(KVXAttributeList{near, "true"}, none);
            const std::string untouched = c.read(alone, none);
            EXPECT_TRUE(untouched.empty() || untouched == "open") << untouched;

            KVXPropertySet set(u"");
            KVXXMLBuildable::tUnresolvedList unresolved;
            // The near name comes first on purpose. Since the first value of a name is kept,
            // taking it by mistake would block the right one and leave "wrong".
            set.parseAttributeList(KVXAttributeList{near, "wrong", c.name, right.c_str()}, unresolved);
            EXPECT_EQ(c.read(set, unresolved), expected);
        }
    }

    KVXEntity entity(u"", nullptr);
    KVXXMLBuildable::tUnresolvedList unresolved;
    // On an entity, classRefs and closed start with the same letter and both have to be
    // recognised, while "classRefsx" and "fe" are dropped. The refs entry leads the result, and
    // the entity's own kinds follow in attribute order as 2, 3 and 1.
    entity.parseAttributeList(KVXAttributeList{"classRefsx", "no", "closed", "true", "classRefs", "c1", "refs", "r1",
                                               "featureRefs", "f1", "entityRefs", "e1", "fe", "no"},
                              unresolved);
    EXPECT_TRUE(entity.isClosed());
    EXPECT_EQ(kvxUnresolved(unresolved), "0:r1|2:c1|3:f1|1:e1");
}

// The combinations leave out different texts in turn, so a value stored or read in the place of
// another would show up.
TEST(PropertySetTest, LabelAndKeysAreHeldApartFromEachOther)
{
    // Each text set alone, together, and set then emptied again: the others keep theirs.
    struct Case {
        const char* label;
        const char* schemaId;
        const char* setId;
    } const cases[] = {
        {"", "", ""}, {"l", "", ""}, {"", "sc", ""}, {"", "", "st"}, {"l", "sc", "st"}, {"l", "", "st"},
    };
    for (const Case& c : cases) {
        // The label is given either in the constructor or after both keys are set, so it has to be
        // stored correctly whether or not the keys are already there.
        for (bool labelFirst : {true, false}) {
            KVXPropertySet set(labelFirst ? KVXString(c.label) : KVXString());
            set.setSetId(c.setId);
            set.setSchemaId(c.schemaId);
            if (!labelFirst)
                set.setLabel(c.label);
            const std::string where = std::string(c.label) + "/" + c.schemaId + "/" + c.setId;
            EXPECT_EQ(kvxText(set.getLabel()), c.label) << where;
            EXPECT_EQ(kvxText(set.getSchemaId()), c.schemaId) << where;
            EXPECT_EQ(kvxText(set.getSetId()), c.setId) << where;

            KVXPropertySet other(u"other");
            other.setClosed(u"taken");
            // This replaces the keys but not the label: the set id becomes "taken", and the schema
            // id ends up empty because the other set has none.
            set.takeSetIdentity(other);
            EXPECT_EQ(kvxText(set.getLabel()), c.label) << where;
            EXPECT_TRUE(set.getSchemaId().isEmpty()) << where;
            EXPECT_EQ(kvxText(set.getSetId()), "taken") << where;

            KVXXMLBuildable::tUnresolvedList unresolved;
            // An attribute that is present but empty clears the label, while setId is absent and
            // so keeps "taken".
            set.parseAttributeList(KVXAttributeList{"label", "", "schemaId", "again"}, unresolved);
            EXPECT_TRUE(set.getLabel().isEmpty()) << where;
            EXPECT_EQ(kvxText(set.getSchemaId()), "again") << where;
            EXPECT_EQ(kvxText(set.getSetId()), "taken") << where;
            // Setting the label again after it was cleared must not disturb the schema id.
            set.setLabel(u"back");
            EXPECT_EQ(kvxText(set.getLabel()), "back") << where;
            EXPECT_EQ(kvxText(set.getSchemaId()), "again") << where;
        }
    }
}

TEST(PropertySetTest, HeldListsKeepTheirOrderPastTheFirstEntry)
{
    // Lists of every length up to past the first growth, each losing its first and then its last entry.
    for (size_t count = 0; count <= 5; ++count) {
        Pool pool;
        KVXPropertySet set(u"s");
        std::string ids;
        for (size_t i = 0; i < count; ++i) {
            const std::string id = std::to_string(i);
            ids += id + " ";
            put(&set, id.c_str(), id.c_str());
            // Owned ids start with o and referenced ids with r, so an entry that lands in the
            // wrong list can be recognised.
            owned(&set, "owned", ("o" + id).c_str());
            set.referencePropertySet(pool.make("referenced", ("r" + id).c_str()));
        }
        auto names = [](const KVXPropertyContainer::HeldProperties& list) {
            std::string out;
            for (KVXProperty* p : list)
                out += kvxText(p->name()) + " ";
            return out;
        };
        auto held = [](const KVXPropertyContainer::HeldContainers& list, char kind) {
            std::string out;
            // The kind letter is cut off, and a wrong one leaves a mark: "o1" found in the
            // referenced list would read "1? " and fail the comparison.
            for (KVXPropertyContainer* c : list)
                out += kvxText(c->id()).substr(1) + (kvxText(c->id())[0] == kind ? " " : "? ");
            return out;
        };
        EXPECT_EQ(names(set.propertiesInOrder()), ids) << count;
        EXPECT_EQ(held(set.ownedContainers(), 'o'), ids) << count;
        EXPECT_EQ(held(set.referencedContainers(), 'r'), ids) << count;
        // Removing both a first and a last entry needs at least two; the shorter lists have been
        // checked by now.
        if (count < 2)
            continue;
        set.removeProperty(set.propertiesInOrder()[0], true);
        // The referenced list loses its last entry, while the properties and owned sets lose their
        // first, so both ends are covered.
        EXPECT_TRUE(set.removePropertyContainer(set.referencedContainers()[count - 1]));
        // Removing an owned set just unlinks it, so the test takes ownership here to have it
        // freed.
        std::unique_ptr<KVXPropertyContainer> first(set.ownedContainers()[0]);
        EXPECT_TRUE(set.removePropertyContainer(first.get()));
        // With count 3, ids is "0 1 2 ". Cutting after the first space gives rest as "1 2 ". For
        // front, the search for a space starts before the final one and finds the one after 1,
        // which gives "0 1 ".
        const std::string rest = ids.substr(ids.find(' ') + 1);
        const std::string front = ids.substr(0, ids.rfind(' ', ids.size() - 2) + 1);
        EXPECT_EQ(names(set.propertiesInOrder()), rest) << count;
        EXPECT_EQ(held(set.ownedContainers(), 'o'), rest) << count;
        EXPECT_EQ(held(set.referencedContainers(), 'r'), front) << count;
        EXPECT_EQ(set.propertyCount(), count - 1) << count;
    }
}
