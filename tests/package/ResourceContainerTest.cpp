/*
 * Exercises a resource container from outside: lookup by href, object id, role and MIME type, the
 * order of its walks, who deletes what, and the XML it writes. Tests build resources on the heap
 * with make and pass them to addResource, whose flags say in turn whether the container owns the
 * resource, whether it replaces the holder of the same href, and whether the replaced one is
 * deleted. The iterators that come back go through drain or pairs, which delete them, while
 * DeletionProbe records which resources are gone. Later tests repeat this at larger counts and
 * with removals in mixed order.
 */
#include "PackageTestSupport.h"

#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/utility/ResourceContainer.h"

#include "kvxcore/strings/UUID.h"

#include <algorithm>
#include <memory>
#include <regex>
#include <set>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Observes resources to learn which of them are deleted.
class DeletionProbe : public KVXCore::KVXOwner {
public:
    // Addresses only, kept after the objects are gone. The allocator may give a deleted address to
    // a later resource, so a test that goes on allocating must erase the entry before it asks gone
    // about the new one.
    std::set<const KVXCore::KVXOwnable*> deleted;
    // Observing takes no ownership. The probe has to be alive when the watched resource is
    // deleted, which is why tests that check a teardown declare it outside the container's block.
    void watch(KVXResource* r) { r->observe(this); }
    void ownableDeleted(KVXCore::KVXOwnable* o) override { deleted.insert(o); }
    // Looks up the pointer's value in the set and reads nothing from the resource, as the question
    // is mostly asked after its deletion.
    bool gone(const KVXResource* r) const { return deleted.count(r) != 0; }
};

// Builds a resource that belongs to the caller until it is added with ownership. The argument
// order differs from the constructor's: role, href, object id, MIME type here, against role, MIME
// type, href there.
KVXResource* make(const char16_t* role, const char16_t* href, const char16_t* objectId = u"",
                  const char16_t* mime = u"text/xml")
{
    auto* r = new KVXResource(KVXString(), role, mime, href);
    r->setObjectId(objectId);
    return r;
}

// Collects from where the iterator stands, without a reset, and then deletes it. A null iterator
// gives an empty vector, so a query with no result may return either null or an empty iterator.
std::vector<KVXResource*> drain(KVXCore::KVXIterator<KVXResource*>* it)
{
    std::vector<KVXResource*> out;
    for (; it && it->valid(); it->next())
        out.push_back(it->get());
    delete it;
    return out;
}

// Same as drain for iterators with a key, but the iterator must not be null. Keys are copied into
// strings of their own, so the result outlives both the iterator and the container's entries.
std::vector<std::pair<std::u16string, KVXResource*>> pairs(KVXResourceContainer::ResourceKVIterator* it)
{
    std::vector<std::pair<std::u16string, KVXResource*>> out;
    for (; it->valid(); it->next())
        out.emplace_back(wide(it->key()), it->value());
    delete it;
    return out;
}

std::vector<std::pair<std::u16string, KVXResource*>> byRole(KVXResourceContainer& c)
{
    return pairs(c.allResourcesByRole());
}

} // namespace

// An empty href is filled in during addResource, because the href is the key of the main index.
// The resource can then be found under the value it was given.
TEST(ResourceContainerTest, HrefGivenWhenMissing)
{
    KVXResourceContainer c;
    KVXResource* r = make(u"preview", u"");
    EXPECT_EQ(c.addResource(r, true, false, false, nullptr), nullptr);
    EXPECT_EQ(r->href().chars(), 22u);
    EXPECT_EQ(c.findResourceByHREF(r->href()), r);
    EXPECT_EQ(r->owner(), &c);
    EXPECT_EQ(c.resourceCount(), 1u);
    // Adding null does nothing even with all flags set: it returns null and the count stays at 1.
    EXPECT_EQ(c.addResource(nullptr, true, true, true, nullptr), nullptr);
    EXPECT_EQ(c.resourceCount(), 1u);
}

// Replacement goes by href alone: a and b differ in role and object id, yet b takes the place of
// a, which leaves all indexes at once.
TEST(ResourceContainerTest, ReplaceByHref)
{
    DeletionProbe probe;
    KVXResourceContainer c;
    KVXResource* a = make(u"preview", u"h", u"A");
    KVXResource* b = make(u"thumbnail", u"h", u"B");
    probe.watch(a);
    c.addResource(a, true, false, false, nullptr);
    // Replaced and deleted: the result is not to be used.
    EXPECT_EQ(c.addResource(b, true, true, true, nullptr), a);
    EXPECT_TRUE(probe.gone(a));
    EXPECT_EQ(c.findResourceByHREF(u"h"), b);
    // The new resource has the object id B, so the entry for A is not overwritten by it. It has to
    // be removed along with a.
    EXPECT_EQ(c.findResourceByObjectID(u"A"), nullptr);
    EXPECT_EQ(byRole(c), (std::vector<std::pair<std::u16string, KVXResource*>>{{u"thumbnail", b}}));

    // Replaced and handed back, no longer owned.
    KVXResource* d = make(u"preview", u"h");
    // With the fourth argument false the replaced resource is returned alive and without an owner,
    // so the caller must delete it; the unique_ptr does that here.
    EXPECT_EQ(c.addResource(d, true, true, false, nullptr), b);
    std::unique_ptr<KVXResource> back(b);
    EXPECT_EQ(b->owner(), nullptr);
    EXPECT_EQ(c.findResourceByObjectID(u"B"), nullptr);
    EXPECT_EQ(c.resourceCount(), 1u);
}

// Covers resources that share an href or an object id. One of them is named by the index, the
// others are held behind it, and removal must tell the two apart.
TEST(ResourceContainerTest, SharedHrefAndObjectId)
{
    // Declared outside the inner block so that it still observes when the container's destructor
    // deletes what is left.
    DeletionProbe probe;
    {
        KVXResourceContainer c;
        KVXResource* a = make(u"preview", u"h", u"id");
        KVXResource* b = make(u"preview", u"h", u"id");
        KVXResource* e = make(u"preview", u"other", u"id");
        for (KVXResource* r : {a, b, e}) {
            probe.watch(r);
            c.addResource(r, true, false, false, nullptr);
        }
        // Without replace the first keeps both indexes; every index of role lists all.
        EXPECT_EQ(c.findResourceByHREF(u"h"), a);
        EXPECT_EQ(c.findResourceByObjectID(u"id"), a);
        EXPECT_EQ(drain(c.resourcesOfRole(u"preview")), (std::vector<KVXResource*>{a, b, e}));
        // The count is of distinct hrefs, not of resources: a and b share "h" and e has "other",
        // which makes 2 although the role lists 3.
        EXPECT_EQ(c.resourceCount(), 2u);

        // Removing the one the indexes do not name leaves the other's entries.
        EXPECT_EQ(c.removeResource(b, false), b);
        // Removed with false, b is no longer the container's. The unique_ptr holds it until it is
        // added again.
        std::unique_ptr<KVXResource> bBack(b);
        EXPECT_EQ(c.findResourceByHREF(u"h"), a);
        EXPECT_EQ(c.findResourceByObjectID(u"id"), a);
        EXPECT_FALSE(c.holdsResource(b));

        // Removing the named one lets the earliest other holder take its place.
        EXPECT_EQ(c.removeResource(a, true), nullptr);
        EXPECT_TRUE(probe.gone(a));
        // With b already out, nobody else holds "h", so the href has no successor. The object id
        // "id" is still held by e, which moves up in that index.
        EXPECT_EQ(c.findResourceByHREF(u"h"), nullptr);
        EXPECT_EQ(c.findResourceByObjectID(u"id"), e);
        // Ownership has to leave the unique_ptr before the container takes b back, or both would
        // delete it.
        bBack.release();
        c.addResource(b, true, false, false, nullptr);
        EXPECT_EQ(c.findResourceByHREF(u"h"), b);
        // Now b is first for "h" but only second for "id", as e moved up while b was away. Each
        // index keeps its own order of holders.
        EXPECT_EQ(c.findResourceByObjectID(u"id"), e);
    }
    // Every owned resource goes with the container, shadowed ones included.
    EXPECT_EQ(probe.deleted.size(), 3u);
}

// Removal needs the very object, not an equal one. An object that is not held but has a held href
// throws, while an unknown href or null simply returns null.
TEST(ResourceContainerTest, RemoveResource)
{
    KVXResourceContainer c;
    KVXResource* a = make(u"preview", u"h");
    c.addResource(a, true, false, false, nullptr);
    KVXResource stranger(KVXString(), u"preview", u"text/xml", u"h");
    EXPECT_KVX_THROW(c.removeResource(&stranger, false), KVXCore::KVXTypeMismatchException,
                     u"Resource with matching HREF was found but was not the same object");
    KVXResource unknown(KVXString(), u"preview", u"text/xml", u"nowhere");
    // The flag that asks for deletion applies only to a resource that was found. This one lives on
    // the stack, so deleting it would be an error.
    EXPECT_EQ(c.removeResource(&unknown, true), nullptr);
    EXPECT_EQ(c.removeResource(nullptr, true), nullptr);
    EXPECT_EQ(c.findResourceByHREF(u"h"), a);
}

// Removes whole role groups. Depending on the flag the resources come back in a list for the
// caller to delete, or are deleted by the container, which then returns null.
TEST(ResourceContainerTest, RemoveByRole)
{
    DeletionProbe probe;
    KVXResourceContainer c;
    KVXResource* d1 = make(u"descriptor", u"d1");
    KVXResource* d2 = make(u"descriptor", u"d2");
    KVXResource* p = make(u"preview", u"p");
    for (KVXResource* r : {d1, p, d2}) {
        probe.watch(r);
        c.addResource(r, true, false, false, nullptr);
    }
    // No held role sorts at or after "zzz", and the answer is null. The role "a" below is just as
    // absent but sorts before the others, and gets an empty list, so callers must be ready for
    // both.
    EXPECT_EQ(c.removeResourcesByRole(u"zzz", false), nullptr);
    // A role sorting before others that no resource has: an empty list.
    KVXCore::KVXIterator<KVXResource*>* none = c.removeResourcesByRole(u"a", false);
    ASSERT_NE(none, nullptr);
    none->reset();
    EXPECT_FALSE(none->valid());
    delete none;

    KVXCore::KVXIterator<KVXResource*>* removed = c.removeResourcesByRole(u"descriptor", false);
    ASSERT_NE(removed, nullptr);
    // The list is handed over standing past its end. Without the reset that follows, drain would
    // see no elements.
    EXPECT_FALSE(removed->valid());
    removed->reset();
    std::vector<KVXResource*> got = drain(removed);
    EXPECT_EQ(got, (std::vector<KVXResource*>{d1, d2}));
    for (KVXResource* r : got) {
        // The container has given up ownership, so deleting these here does not collide with its
        // teardown. The iterator was deleted by drain and did not take the resources with it.
        EXPECT_EQ(r->owner(), nullptr);
        delete r;
    }
    EXPECT_EQ(c.findResourceByHREF(u"d1"), nullptr);
    EXPECT_EQ(c.resourceCount(), 1u);

    EXPECT_EQ(c.removeResourcesByRole(u"preview", true), nullptr);
    EXPECT_TRUE(probe.gone(p));
    EXPECT_EQ(c.resourceCount(), 0u);
    EXPECT_TRUE(byRole(c).empty());
}

// Fixes the order of each walk: keys by code unit, and resources under one key in the order they
// were added. Also checks how iterators behave at their end.
TEST(ResourceContainerTest, RoleAndHrefOrder)
{
    KVXResourceContainer c;
    KVXResource* t1 = make(u"thumbnail", u"b");
    KVXResource* n = make(u"NMX markup", u"c", u"", u"image/png");
    KVXResource* t2 = make(u"thumbnail", u"a");
    KVXResource* d = make(u"descriptor", u"B");
    for (KVXResource* r : {t1, n, t2, d})
        c.addResource(r, true, false, false, nullptr);
    // Roles by code unit (capitals first), insertion order within a role.
    EXPECT_EQ(byRole(c), (std::vector<std::pair<std::u16string, KVXResource*>>{
                             {u"NMX markup", n}, {u"descriptor", d}, {u"thumbnail", t1}, {u"thumbnail", t2}}));
    EXPECT_EQ(drain(c.resourcesOfRole(u"thumbnail")), (std::vector<KVXResource*>{t1, t2}));
    // A role must match in full. "thumb" is the beginning of "thumbnail" and finds nothing.
    EXPECT_TRUE(drain(c.resourcesOfRole(u"thumb")).empty());

    std::vector<std::u16string> hrefs;
    KVXResourceContainer::ResourceList::Iterator* it = c.getResourcesByHREF();
    for (; it->valid(); it->next())
        hrefs.push_back(wide(it->key()));
    delete it;
    // By code unit "B" (0x42) comes before "a" (0x61), so there is no case folding or locale
    // order.
    EXPECT_EQ(hrefs, (std::vector<std::u16string>{u"B", u"a", u"b", u"c"}));

    EXPECT_EQ(pairs(c.allResourcesByMimeType()),
              (std::vector<std::pair<std::u16string, KVXResource*>>{
                  {u"image/png", n}, {u"text/xml", t1}, {u"text/xml", t2}, {u"text/xml", d}}));
    EXPECT_EQ(drain(c.resourcesOfMimeType(u"text/xml")), (std::vector<KVXResource*>{t1, t2, d}));
    // Takes out the middle one of the three under text/xml; its neighbours t1 and d must stay
    // linked in the same order.
    c.removeResource(t2, true);
    EXPECT_EQ(drain(c.resourcesOfMimeType(u"text/xml")), (std::vector<KVXResource*>{t1, d}));
    EXPECT_TRUE(drain(c.resourcesOfMimeType(u"text/plain")).empty());

    KVXResourceContainer::ResourceIterator* one = c.resourcesOfRole(u"descriptor");
    EXPECT_EQ(one->get(), d);
    // The iterator has a single element, so the first next moves past the end. Repeating next
    // there is harmless, get throws, and reset makes the element readable again.
    EXPECT_FALSE(one->next());
    EXPECT_FALSE(one->next());
    EXPECT_KVX_THROW(one->get(), KVXCore::KVXDoesNotExistException, u"No more elements");
    one->reset();
    EXPECT_EQ(one->get(), d);
    delete one;
    KVXResourceContainer::ResourceKVIterator* all = c.allResourcesByRole();
    // Runs to the end on the result of next alone. The body is empty because only the state past
    // the last entry matters, where both key and value throw.
    while (all->next()) {
    }
    EXPECT_KVX_THROW(all->key(), KVXCore::KVXDoesNotExistException, u"No more elements");
    EXPECT_KVX_THROW(all->value(), KVXCore::KVXDoesNotExistException, u"No more elements");
    delete all;
}

// Resources added with the first flag false are observed, not owned. The container must drop them
// when others delete them, and must leave them alive when it goes itself.
TEST(ResourceContainerTest, ObservedResources)
{
    // Outlives the container, so that its observers can be counted after the container's
    // destruction.
    std::unique_ptr<KVXResource> kept(make(u"preview", u"k", u"K"));
    {
        KVXResourceContainer c;
        c.addResource(kept.get(), false, false, false, nullptr);
        EXPECT_EQ(kept->owner(), nullptr);
        EXPECT_TRUE(kept->isObservedBy(&c));

        // An observed resource deleted elsewhere leaves every index.
        KVXResource* gone = make(u"preview", u"g", u"G");
        c.addResource(gone, false, false, false, nullptr);
        // Deleted with no call to the container; the notice it gets as an observer is what clears
        // the href, object id and role entries.
        delete gone;
        EXPECT_EQ(c.findResourceByHREF(u"g"), nullptr);
        EXPECT_EQ(c.findResourceByObjectID(u"G"), nullptr);
        EXPECT_EQ(drain(c.resourcesOfRole(u"preview")), (std::vector<KVXResource*>{kept.get()}));

        // Also one that shares its href with a held resource.
        KVXResource* shadow = make(u"preview", u"k");
        c.addResource(shadow, false, false, false, nullptr);
        delete shadow;
        EXPECT_EQ(c.findResourceByHREF(u"k"), kept.get());
        EXPECT_EQ(c.resourceCount(), 1u);
    }
    // The container let go of what it did not own.
    EXPECT_EQ(kept->observerCount(), 0u);
}

// The form written with 0x10 and an id generator. Writing also changes the resources: they receive
// object ids, internal hrefs and the object ids of their parents.
TEST(ResourceContainerTest, ManifestForm)
{
    KVXCore::KVXUUID ids;
    KVXResourceContainer c;
    // The name becomes the folder in front of the written hrefs. The descriptor's href contains it
    // already and is written as it stands.
    c.setName(u"Sheet1");
    KVXResource* parent = make(u"preview", u"p", u"", u"image/png");
    KVXResource* child = make(u"thumbnail", u"c", u"", u"image/png");
    KVXResource* descriptor = make(u"descriptor", u"Sheet1\\descriptor.xml");
    c.addResource(parent, true, false, false, nullptr);
    c.addResource(child, true, false, false, parent);
    c.addResource(descriptor, true, false, false, nullptr);

    std::string first = kvxSerialize(c.resourceSerializer(), 0x10, &ids);
    // Entries come in role order, so the descriptor is first although it was added last. Four
    // backslashes in the literal are two in the pattern and match one in the text. The two groups
    // capture the generated names.
    std::regex form("<kvx:Toc>"
                    "<kvx:Resource role=\"descriptor\" mime=\"text/xml\" href=\"Sheet1\\\\descriptor.xml\"/>"
                    "<kvx:Resource role=\"preview\" mime=\"image/png\" href=\"Sheet1\\\\([A-Za-z0-9+_]{22})\\.png\"/>"
                    "<kvx:Resource role=\"thumbnail\" mime=\"image/png\" href=\"Sheet1\\\\([A-Za-z0-9+_]{22})\\.png\"/>"
                    "</kvx:Toc>");
    std::smatch m;
    // Must stop the test on failure, since the captures are read below.
    ASSERT_TRUE(std::regex_match(first, m, form)) << first;
    // On the first writing the entry's name is the object id itself, so one generated text serves
    // both uses.
    EXPECT_EQ(wide(parent->objectId()), wide(KVXString(m[1].str().c_str())));
    EXPECT_EQ(wide(child->objectId()), wide(KVXString(m[2].str().c_str())));
    // The child's link comes from the parent passed to addResource, and is turned into an id here
    // because the parent had none before.
    EXPECT_EQ(wide(child->parentObjectId()), wide(parent->objectId()));
    EXPECT_TRUE(descriptor->objectId().isEmpty());
    EXPECT_TRUE(descriptor->internalHref().isEmpty());
    // Ids given on the way are not indexed.
    EXPECT_EQ(c.findResourceByObjectID(parent->objectId()), nullptr);

    // Each writing names the entries anew; the object ids stay.
    std::u16string objectId = wide(parent->objectId());
    std::u16string internal = wide(parent->internalHref());
    // Serves to show which values are stable: internalHref is generated again with each writing,
    // while objectId is kept once it is set, as references such as the child's parent id depend on
    // it.
    std::string second = kvxSerialize(c.resourceSerializer(), 0x10, &ids);
    EXPECT_TRUE(std::regex_match(second, form)) << second;
    EXPECT_NE(wide(parent->internalHref()), internal);
    EXPECT_EQ(wide(parent->objectId()), objectId);

    KVXResourceContainer empty;
    EXPECT_EQ(kvxSerialize(empty.resourceSerializer(), 0x10, &ids), "<kvx:Toc/>");
}

// The form written with 0x41, which leaves out descriptors and uses the resources' own hrefs. With
// nothing to list it writes no element at all, unlike the 0x10 form, which gives an empty kvx:Toc.
TEST(ResourceContainerTest, DescriptorForm)
{
    KVXResourceContainer c;
    EXPECT_EQ(kvxSerialize(c.resourceSerializer(), 0x41), "");
    c.addResource(make(u"descriptor", u"d"), true, false, false, nullptr);
    // The only resource held is a descriptor, so the list counts as empty. The next call shows
    // that the same resource does appear in the other form.
    EXPECT_EQ(kvxSerialize(c.resourceSerializer(), 0x41), "");
    EXPECT_EQ(kvxSerialize(c.resourceSerializer(), 0x10), "<kvx:Toc><kvx:Resource role=\"descriptor\" mime=\"text/xml\" "
                                                  "href=\"d\"/></kvx:Toc>");
    auto* g = new KVXGraphicResource(KVXString(), u"2d streaming graphics", u"application/x-y2d", KVXString(),
                                     KVXString(), KVXString(), KVXString());
    g->setHref(u"g");
    c.addResource(g, true, false, false, nullptr);
    c.addResource(make(u"thumbnail", u"t", u"T", u"image/png"), true, false, false, nullptr);
    // "2d streaming graphics" sorts before "thumbnail", so the graphic comes first. Its sixteen
    // transform values are the identity matrix, although no transform was set.
    std::string doc = kvxSerialize(c.resourceSerializer(), 0x41);
    EXPECT_EQ(doc, "<rIrez:Resources>"
                   "<rIrez:GraphicResource role=\"2d streaming graphics\" mime=\"application/x-y2d\" href=\"g\" "
                   "transform=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\"/>"
                   "<rIrez:Resource role=\"thumbnail\" mime=\"image/png\" href=\"t\" objectId=\"T\"/>"
                   "</rIrez:Resources>");
    EXPECT_EQ(kvxSerialize(c.resourceSerializer(), 0x80), "");

    // What is written is well-formed for an independent reader.
    KVXTestTempDir dir;
    // The fragment uses the prefix rIrez without declaring it. The root element around it supplies
    // a declaration, without which a namespace-aware reader would complain.
    kvxWriteFile(dir.file("resources.xml"),
                 "<root xmlns:rIrez=\"urn:x\">" + doc + "</root>");
    std::string command = "xmllint --noout " + dir.file("resources.xml") + " 2>&1";
    // Needs xmllint on the path; if the shell cannot find it, the status is not 0 and the check
    // fails too.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// Replacing affects only the resource the index names. Here n takes the place of a, while b, which
// was behind a, stays held behind n.
TEST(ResourceContainerTest, ReplacingAnHrefThatOthersShareKeepsThemBehindTheNewOne)
{
    // Two resources of one href, the second held behind the first.
    KVXResource* a = make(u"preview", u"h");
    KVXResource* b = make(u"preview", u"h");
    KVXResource* n = make(u"thumbnail", u"h");
    KVXResourceContainer c;
    c.addResource(a, true, false, false, nullptr);
    c.addResource(b, true, false, false, nullptr);
    DeletionProbe probe;
    probe.watch(a);
    EXPECT_EQ(c.addResource(n, true, true, true, nullptr), a);
    EXPECT_TRUE(probe.gone(a));
    EXPECT_EQ(c.findResourceByHREF(u"h"), n);
    // Two resources are held, b and n, but they share one href, and the count goes by hrefs.
    EXPECT_EQ(c.resourceCount(), 1u);
    EXPECT_EQ(byRole(c), (std::vector<std::pair<std::u16string, KVXResource*>>{{u"preview", b}, {u"thumbnail", n}}));
    // The one left behind takes the entry when the new one goes.
    EXPECT_EQ(c.removeResource(n, true), nullptr);
    EXPECT_EQ(c.findResourceByHREF(u"h"), b);
    // Replacing again, many times, leaves exactly the latest.
    KVXResource* last = nullptr;
    // The first round replaces b, and each later one the resource of the round before. Roles
    // alternate, so each replacement empties one role group and opens another; a stale entry would
    // show up in byRole.
    for (int i = 0; i < 40; ++i) {
        last = make(i % 2 ? u"preview" : u"font", u"h");
        c.addResource(last, true, true, true, nullptr);
    }
    EXPECT_EQ(c.findResourceByHREF(u"h"), last);
    EXPECT_EQ(byRole(c).size(), 1u);
}

// Teardown must cope with a destructor that deletes another held resource. The container has to
// notice that deletion and not touch the second one afterwards.
TEST(ResourceContainerTest, AResourceThatTakesAnotherWithItIsNotTouchedAgainAtTeardown)
{
    // Deleting the first resource deletes one the container only observes.
    struct Taking : KVXResource {
        Taking(KVXResource* taken) : KVXResource(KVXString(), u"preview", u"text/xml", u"first"), taken(taken) {}
        // The real owner of taken is this object, which is why the test adds it to the container
        // without ownership. Two owners would delete it twice.
        ~Taking() override { delete taken; }
        KVXResource* taken;
    };
    DeletionProbe probe;
    KVXResource* observed = make(u"preview", u"second");
    probe.watch(observed);
    {
        KVXResourceContainer c;
        c.addResource(new Taking(observed), true, false, false, nullptr);
        c.addResource(observed, false, false, false, nullptr);
    }
    EXPECT_TRUE(probe.gone(observed));
}

// Checks the href walk on both sides of its first use: changes made before any walk must show in
// it, and changes made after it must be kept in order.
TEST(ResourceContainerTest, TheHrefOrderHoldsBeforeAndAfterItIsFirstWalked)
{
    auto hrefs = [](KVXResourceContainer& c) {
        std::vector<std::u16string> out;
        std::unique_ptr<KVXResourceContainer::ResourceList::Iterator> it(c.getResourcesByHREF());
        // Reads the href from the resource and not from the key, so a wrong or outdated pointer in
        // the index would be noticed.
        for (; it->valid(); it->next())
            out.push_back(wide(it->value()->href()));
        return out;
    };
    KVXResourceContainer c;
    for (const char16_t* href : {u"m", u"b", u"x", u"a"})
        c.addResource(make(u"preview", href), true, false, false, nullptr);
    c.addResource(make(u"font", u"b"), true, true, true, nullptr);
    c.removeResource(c.findResourceByHREF(u"x"), true);
    // Of m, b, x and a, the b was replaced by another resource with the same href and x was
    // removed, which leaves three.
    EXPECT_EQ(hrefs(c), (std::vector<std::u16string>{u"a", u"b", u"m"}));
    // Kept up from then on.
    c.addResource(make(u"preview", u"c"), true, false, false, nullptr);
    KVXResource* replacing = make(u"font", u"m");
    c.addResource(replacing, true, true, true, nullptr);
    c.removeResource(c.findResourceByHREF(u"a"), true);
    EXPECT_EQ(hrefs(c), (std::vector<std::u16string>{u"b", u"c", u"m"}));
    std::unique_ptr<KVXResourceContainer::ResourceList::Iterator> last(c.getResourcesByHREF());
    // Two steps lead to the third entry, "m". It must name the replacing resource and not the
    // deleted one that had the same href.
    for (int i = 0; i < 2; ++i)
        last->next();
    EXPECT_EQ(last->value(), replacing);
    EXPECT_EQ(c.resourceCount(), 3u);

    // Hrefs of one folder, some the beginning of others, in code-unit order.
    std::vector<std::u16string> folder = {u"s\\r10",    u"s\\r9", u"s\\r1",      u"s\\r100", u"s\\r1000a",
                                          u"s\\r1000", u"s",       u"s\\r1000\u00e9", u"s\\r\uffff", u"s\\"};
    KVXResourceContainer d;
    for (const std::u16string& href : folder)
        d.addResource(make(u"preview", href.c_str()), true, false, false, nullptr);
    std::sort(folder.begin(), folder.end());
    EXPECT_EQ(hrefs(d), folder);
}

// A role or MIME type group disappears with its last resource. Adding the same text again must
// create a new group at the sorted place and not reuse the one that is gone.
TEST(ResourceContainerTest, ARoleWhoseLastResourceLeftIsEnteredAfresh)
{
    // Additions run in texts shared with the one before; a text whose group
    // went with its last resource starts a new group, in its place by order.
    KVXResourceContainer c;
    KVXResource* a = make(u"x", u"a");
    c.addResource(a, true, false, false, nullptr);
    c.removeResource(a, true);
    EXPECT_TRUE(byRole(c).empty());
    KVXResource* b = make(u"x", u"b", u"", u"image/png");
    KVXResource* d = make(u"w", u"d");
    KVXResource* e = make(u"x", u"e", u"", u"image/png");
    for (KVXResource* r : {b, d, e})
        c.addResource(r, true, false, false, nullptr);
    using Pairs = std::vector<std::pair<std::u16string, KVXResource*>>;
    // The role "w" comes first although b with "x" was added before it, and e joins the group that
    // b opened.
    EXPECT_EQ(byRole(c), (Pairs{{u"w", d}, {u"x", b}, {u"x", e}}));
    EXPECT_EQ(pairs(c.allResourcesByMimeType()), (Pairs{{u"image/png", b}, {u"image/png", e}, {u"text/xml", d}}));
    // Also empties the image/png group, since both b and e are in it. Any list returned is deleted
    // here; delete on null does nothing.
    delete c.removeResourcesByRole(u"x", true);
    KVXResource* f = make(u"x", u"f");
    c.addResource(f, true, false, false, nullptr);
    EXPECT_EQ(byRole(c), (Pairs{{u"w", d}, {u"x", f}}));
    EXPECT_EQ(pairs(c.allResourcesByMimeType()), (Pairs{{u"text/xml", d}, {u"text/xml", f}}));
}

// Removes many resources from the middle, adds new ones, and checks after that lookup, order and
// deletion are still exact for each resource.
TEST(ResourceContainerTest, ResourcesLeavingInAnyOrderLeaveTheOthersFound)
{
    // Enough resources that entries share and shift places in the held index
    // as others leave around them, and, for the larger counts, that they
    // spread over blocks of every size; those added afterwards take the
    // places the others left.
    for (int count : {600, 1024, 2600}) {
        SCOPED_TRACE(count);
        // Counts deletions, as a new resource may take a deleted one's address.
        struct : DeletionProbe {
            // Hides the loop's count inside this struct. The set alone could not show a double
            // deletion or a reused address, as it holds each address once.
            size_t count = 0;
            void ownableDeleted(KVXCore::KVXOwnable* o) override
            {
                DeletionProbe::ownableDeleted(o);
                ++count;
            }
        } probe;
        std::vector<KVXResource*> left;
        std::vector<KVXResource*> all;
        {
            KVXResourceContainer c;
            auto add = [&](const std::u16string& href) {
                all.push_back(make(u"preview", href.c_str()));
                // A new resource may sit at the address of a deleted one. Without the erase, gone
                // would report it as deleted while it is alive.
                probe.deleted.erase(all.back());
                probe.watch(all.back());
                c.addResource(all.back(), true, false, false, nullptr);
                return all.back();
            };
            std::vector<KVXResource*> held;
            for (int i = 0; i < count; ++i) {
                const std::string digits = std::to_string(i);
                held.push_back(add(u"r" + std::u16string(digits.begin(), digits.end())));
            }
            for (size_t i = 0; i < held.size(); ++i) {
                // An uneven pattern, so that gaps of different sizes arise: of the first 21 it
                // removes 0, 1, 4, 7, 10, 13, 14, 16 and 19 and keeps 12.
                if (i % 3 == 1 || i % 7 == 0) {
                    // Copied first, because the resource is deleted by the next call and its href
                    // is still needed for the lookup after it.
                    const KVXString href = held[i]->href();
                    EXPECT_EQ(c.removeResource(held[i], true), nullptr);
                    EXPECT_TRUE(probe.gone(held[i]));
                    EXPECT_EQ(c.findResourceByHREF(href), nullptr);
                } else {
                    left.push_back(held[i]);
                }
            }
            for (int i = 0; i < count / 2; ++i) {
                const std::string digits = std::to_string(i);
                left.push_back(add(u"n" + std::u16string(digits.begin(), digits.end())));
            }
            EXPECT_EQ(c.resourceCount(), left.size());
            for (KVXResource* r : left) {
                EXPECT_TRUE(c.holdsResource(r));
                EXPECT_EQ(c.findResourceByHREF(r->href()), r);
            }
            // The survivors come first in their old order and the new ones after them, even if the
            // new ones take over places that became free.
            EXPECT_EQ(drain(c.resourcesOfRole(u"preview")), left);
            KVXResource stranger(KVXString(), u"preview", u"text/xml", u"nowhere");
            EXPECT_FALSE(c.holdsResource(&stranger));
            for (KVXResource* r : left)
                EXPECT_FALSE(probe.gone(r));
        }
        // The teardown deletes each one still held, once.
        EXPECT_EQ(probe.count, all.size());
        for (KVXResource* r : left)
            EXPECT_TRUE(probe.gone(r));
    }
}

// Changes role and MIME type behind the container's back. Walks and removals must go by the group
// a resource was entered in, not by its present text.
TEST(ResourceContainerTest, AResourceWhoseRoleOrMimeTypeChangesWhileHeldIsStillWalkedAndLeaves)
{
    // The texts must stay while held; one changed all the same leaves the
    // groups it was entered in intact: it is walked there and leaves them.
    using Pairs = std::vector<std::pair<std::u16string, KVXResource*>>;
    KVXResourceContainer c;
    std::vector<KVXResource*> held;
    for (int i = 0; i < 12; ++i) {
        const std::u16string href = u"r" + std::u16string(1, char16_t(u'a' + i));
        held.push_back(make(i < 4 ? u"a" : i < 8 ? u"b" : u"c", href.c_str(), u"", i % 2 ? u"m1" : u"m2"));
        c.addResource(held.back(), true, false, false, nullptr);
    }
    // Taken before the changes, to serve as the expected answer after them. Keys are copies, so a
    // later setRole does not alter them.
    const Pairs roles = byRole(c), mimes = pairs(c.allResourcesByMimeType());
    // The first of its group, the last of another under a held text, one within.
    held[0]->setRole(u"z");
    held[7]->setRole(u"a");
    held[9]->setRole(u"q");
    held[11]->setMimeType(u"m2");
    held[0]->setMimeType(u"zz");
    // Although held[0] now says "z", it is still walked under "a": the key belongs to the group.
    EXPECT_EQ(byRole(c), roles);
    EXPECT_EQ(pairs(c.allResourcesByMimeType()), mimes);
    for (int i : {0, 7, 9, 11})
        EXPECT_EQ(c.removeResource(held[i], false), held[i]);
    // Filters a snapshot by pointer, so the expected order is the old one with four entries
    // missing. For roles this leaves 1, 2, 3 under "a", 4, 5, 6 under "b" and 8, 10 under "c".
    auto left = [&](const Pairs& all) {
        Pairs out;
        for (const auto& p : all)
            if (p.second != held[0] && p.second != held[7] && p.second != held[9] && p.second != held[11])
                out.push_back(p);
        return out;
    };
    EXPECT_EQ(byRole(c), left(roles));
    EXPECT_EQ(pairs(c.allResourcesByMimeType()), left(mimes));
    // They came back unowned from removeResource, and are deleted only after the comparisons with
    // their pointers are done.
    for (int i : {0, 7, 9, 11})
        delete held[i];
}

namespace {

// What a container of the resources must answer: roles and MIME types in
// code-unit order, the order added within each.
struct Expected {
    // In the order of the addResource calls, which both methods below rely on. The pointers are
    // not owned.
    std::vector<KVXResource*> added;
    std::vector<std::pair<std::u16string, KVXResource*>> by(bool mime) const
    {
        std::vector<std::pair<std::u16string, KVXResource*>> out;
        for (KVXResource* r : added)
            out.emplace_back(wide(mime ? r->mimeType() : r->role()), r);
        // The sort must be stable, since resources with equal keys have to stay in the order they
        // were added.
        std::stable_sort(out.begin(), out.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        return out;
    }
    std::vector<KVXResource*> ofRole(const std::u16string& role) const
    {
        std::vector<KVXResource*> out;
        for (KVXResource* r : added)
            if (wide(r->role()) == role)
                out.push_back(r);
        return out;
    }
};

// Compares each kind of query with the plain model. The argument count is the number of resources
// first added, not the number held now, because the form of the container depends on it.
void expectAnswers(KVXResourceContainer& c, const Expected& e, size_t count)
{
    SCOPED_TRACE(count);
    EXPECT_EQ(c.resourceCount(), e.added.size());
    EXPECT_EQ(byRole(c), e.by(false));
    EXPECT_EQ(pairs(c.allResourcesByMimeType()), e.by(true));
    for (const char16_t* role : {u"b", u"a", u"c", u"absent"}) {
        const std::vector<KVXResource*> ofRole = e.ofRole(role);
        EXPECT_EQ(drain(c.resourcesOfRole(role)), ofRole);
        // Must agree with the first element of the role's walk, and be null where the role has
        // none.
        EXPECT_EQ(c.firstResourceOfRole(role), ofRole.empty() ? nullptr : ofRole.front());
    }
    for (KVXResource* r : e.added) {
        // Lookup with a hash is then tried with whatever the resource has. Up to 8 added that is
        // 0, which must still find it. After 9 were added the hash stays, even when only 4 are
        // left.
        EXPECT_EQ(c.findResourceByHREF(r->href()), r);
        // Past the small form the hash is kept, and finds the same.
        EXPECT_EQ(r->hrefHash() != 0, count > 8);
        EXPECT_EQ(c.findResourceByHREF(r->href(), r->hrefHash()), r);
        EXPECT_TRUE(c.holdsResource(r));
        if (!r->objectId().isEmpty()) {
            EXPECT_EQ(c.findResourceByObjectID(r->objectId()), r);
        }
    }
    EXPECT_EQ(c.findResourceByHREF(u"absent"), nullptr);
    EXPECT_EQ(c.findResourceByObjectID(u"absent"), nullptr);
}

} // namespace

// Runs the same queries on both sides of the limit: 8 is the last count in the small form and 9
// the first past it.
TEST(ResourceContainerTest, FewOrManyResourcesGiveTheSameAnswers)
{
    // A few are held apart from the indexes the many need; each answer must
    // be the same either way, and after some leave.
    for (size_t count : {1, 3, 8, 9, 40}) {
        KVXResourceContainer c;
        Expected e;
        const char16_t* roles[] = {u"b", u"a", u"c", u"a"};
        const char16_t* mimes[] = {u"text/xml", u"image/png", u"application/x-y2d"};
        for (size_t i = 0; i < count; ++i) {
            const std::u16string href = u"h" + std::u16string(i + 1, u'x');
            // Only each third resource gets an object id, so the index of ids holds fewer entries
            // than the one of hrefs.
            const std::u16string id = i % 3 == 0 ? u"o" + std::u16string(i + 1, u'y') : u"";
            KVXResource* r = make(roles[i % 4], href.c_str(), id.c_str(), mimes[i % 3]);
            // The replace flag alternates, but since all hrefs differ there is nothing to replace
            // and the flag must make no difference.
            c.addResource(r, true, i % 2 == 0, true, nullptr);
            e.added.push_back(r);
        }
        expectAnswers(c, e, count);
        // Every other one leaves, the first and the last among them.
        for (size_t i = 0; i < e.added.size(); i += 2) {
            KVXResource* gone = e.added[i];
            const std::u16string href = wide(gone->href());
            // Read before the removal deletes the resource. The lookup below uses it to check that
            // the entry is gone by its hash as well.
            const uint32_t hash = gone->hrefHash();
            EXPECT_EQ(c.removeResource(gone, true), nullptr);
            EXPECT_EQ(c.findResourceByHREF(KVXString(href.c_str())), nullptr);
            EXPECT_EQ(c.findResourceByHREF(KVXString(href.c_str()), hash), nullptr);
        }
        Expected left;
        for (size_t i = 1; i < e.added.size(); i += 2)
            left.added.push_back(e.added[i]);
        // Passes the original count, as removals do not bring the container back to its small
        // form.
        expectAnswers(c, left, count);
    }
}

// An iterator must survive additions made during its walk, including the change of the container's
// form once it holds more than 8.
TEST(ResourceContainerTest, AWalkGoesOnWhileResourcesAreAddedAndTheContainerGrows)
{
    // Resources added behind the one a walk stands on are walked, also when
    // the additions take the container past its few; the key stays the text.
    KVXResourceContainer c;
    c.addResource(make(u"a", u"first"), true, false, false, nullptr);
    KVXResource* z = make(u"z", u"last");
    c.addResource(z, true, false, false, nullptr);
    std::vector<std::pair<std::u16string, std::u16string>> walked;
    std::unique_ptr<KVXResourceContainer::ResourceKVIterator> all(c.allResourcesByRole());
    ASSERT_TRUE(all);
    for (int added = 0; all->valid(); all->next()) {
        walked.emplace_back(wide(all->key()), wide(all->value()->href()));
        // Adds all 12 while the walk stands on its first entry; later stops have walked.size()
        // above 1 and add nothing. Even numbers go to "m" and odd ones to "a", six each.
        for (; added < 12 && walked.size() == 1; ++added) {
            const std::u16string href = u"more" + std::u16string(added + 1, u'm');
            c.addResource(make(added % 2 ? u"a" : u"m", href.c_str()), true, false, false, nullptr);
        }
    }
    // The walk gives "first", six more of "a", six of "m", then "last": 1 + 6 + 6 + 1 = 14. Index
    // 1 is the addition with number 1, whose href is "more" followed by two m, and "m" begins at
    // index 7.
    ASSERT_EQ(walked.size(), 14u);
    EXPECT_EQ(walked[0], std::make_pair(std::u16string(u"a"), std::u16string(u"first")));
    EXPECT_EQ(walked[1], std::make_pair(std::u16string(u"a"), std::u16string(u"moremm")));
    EXPECT_EQ(walked[7].first, u"m");
    EXPECT_EQ(walked[13], std::make_pair(std::u16string(u"z"), std::u16string(u"last")));
    EXPECT_THROW(all->value(), KVXCore::KVXDoesNotExistException);
}

// A link between child and parent lasts only while both are held. When either leaves, the link is
// gone and returns only if the child is added again with a parent.
TEST(ResourceContainerTest, AChildIsWrittenUnderTheParentItWasLinkedToWhileBothAreHeld)
{
    // Resources: parents 0 and 1, children 2 and 3 of parent 0, child 4 of
    // parent 1. Each step hands one back (r), or adds one again with a parent
    // (a parent index, or -1 for none); the manifest form then names, for
    // every child held, the parent it is linked to.
    struct Step {
        char op; // r: remove, a: add
        int resource;
        // Read only for additions; removals carry a 0 that has no effect.
        int parent;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Entries 0 and 1 belong to the parents and are not checked.
        int parentOf[5]; // -1: none named
    } cases[] = {
        {"as added", {}, {-1, -1, 0, 0, 1}},
        {"a child comes back alone", {{'r', 2, 0}, {'a', 2, -1}}, {-1, -1, -1, 0, 1}},
        {"a child comes back under the other parent", {{'r', 2, 0}, {'a', 2, 1}}, {-1, -1, 1, 0, 1}},
        {"a child added again keeps its first parent", {{'a', 3, 1}}, {-1, -1, 0, 0, 1}},
        {"the parent leaves and comes back", {{'r', 0, 0}, {'a', 0, -1}}, {-1, -1, -1, -1, 1}},
        {"the parent leaves, then a child", {{'r', 0, 0}, {'r', 3, 0}, {'a', 3, 1}}, {-1, -1, -1, 1, 1}},
        {"the parent leaves, a child still held is added under the other", {{'r', 0, 0}, {'a', 2, 1}},
         {-1, -1, 1, -1, 1}},
        {"a child leaves, then its parent, and both come back",
         {{'r', 2, 0}, {'r', 0, 0}, {'a', 0, -1}, {'a', 2, 0}},
         {-1, -1, 0, -1, 1}},
        {"the other parent leaves, its child goes elsewhere", {{'r', 1, 0}, {'r', 4, 0}, {'a', 4, 0}},
         {-1, -1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        KVXCore::KVXUUID ids;
        KVXResourceContainer container;
        container.setName(u"S");
        const char16_t* hrefs[] = {u"p0", u"p1", u"c2", u"c3", u"c4"};
        const int firstParent[] = {-1, -1, 0, 0, 1};
        KVXResource* r[5];
        // Tracks who owns each resource: those out of the container at the end must be deleted
        // here, the others go with it.
        bool held[5];
        for (int i = 0; i < 5; ++i) {
            r[i] = make(i < 2 ? u"preview" : u"thumbnail", hrefs[i], u"", u"image/png");
            // The parents have the lower indexes, so the parent's pointer is already set when a
            // child needs it.
            container.addResource(r[i], true, false, false, firstParent[i] < 0 ? nullptr : r[firstParent[i]]);
            held[i] = true;
        }
        for (const Step& step : c.steps) {
            KVXResource* resource = r[step.resource];
            if (step.op == 'r') {
                ASSERT_EQ(container.removeResource(resource, false), resource) << c.name;
                held[step.resource] = false;
            } else {
                // May also be called for a resource that is still held. A child whose parent is
                // held keeps its first link, while one whose parent has left takes the new one.
                container.addResource(resource, true, false, false, step.parent < 0 ? nullptr : r[step.parent]);
                held[step.resource] = true;
            }
        }
        // The text is not used. The call is made because writing assigns the object ids and fills
        // in each child's parent id, which are read next.
        kvxSerialize(container.resourceSerializer(), 0x10, &ids);
        for (int i = 2; i < 5; ++i) {
            if (!held[i])
                continue;
            const std::u16string expected = c.parentOf[i] < 0 ? u"" : wide(r[c.parentOf[i]]->objectId());
            EXPECT_EQ(wide(r[i]->parentObjectId()), expected) << c.name << ", child " << i;
            // If the parent had no id, an empty expected value would equal a child without a link
            // and the check would prove nothing.
            if (c.parentOf[i] >= 0) {
                EXPECT_FALSE(expected.empty()) << c.name;
            }
        }
        for (int i = 0; i < 5; ++i)
            if (!held[i])
                delete r[i];
    }
}

// The container must look up a returning resource by its present href. Anything remembered for the
// old one, such as a kept hash, may not lead to it any more.
TEST(ResourceContainerTest, AResourceGivenANewHrefBetweenAdditionsIsFoundByItsNewHrefAlone)
{
    // The href changes while the resource is out of the container, after
    // the container has looked it up, held it and let it go under the old one.
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing. The three ways are
        // setting the href, parsing it from attributes, and emptying it so that addResource
        // generates one.
        void (*rename)(KVXResource&);
    };
    const Case cases[] = {
        {"set", [](KVXResource& r) { r.setHref(u"renamed"); }},
        {"read", [](KVXResource& r) { r.parseAttributeList(KVXAttributeList{"href", "renamed"}); }},
        {"given by the container", [](KVXResource& r) { r.setHref(KVXString()); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        KVXResourceContainer c;
        // Twelve resources take the container past the 8 up to which no hash is kept, so r5 has a
        // hash when it is taken out.
        for (int i = 0; i < 12; ++i) {
            const std::string digits = std::to_string(i);
            const std::u16string href = u"r" + std::u16string(digits.begin(), digits.end());
            c.addResource(make(u"preview", href.c_str()), true, false, false, nullptr);
        }
        KVXResource* r = c.findResourceByHREF(u"r5");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(c.removeResource(r, false), r);
        k.rename(*r);
        // Replacement is allowed, but a null result shows that the new href was not already held
        // by another resource.
        EXPECT_EQ(c.addResource(r, true, true, true, nullptr), nullptr);
        // Read after the addition, because in the last case the href exists only from then on.
        const KVXString href = r->href();
        EXPECT_NE(href, KVXString(u"r5"));
        EXPECT_EQ(c.findResourceByHREF(href), r);
        EXPECT_EQ(c.findResourceByHREF(u"r5"), nullptr);
        // Taken back under its new href, and gone from every index.
        EXPECT_EQ(c.removeResource(r, false), r);
        EXPECT_EQ(c.findResourceByHREF(href), nullptr);
        EXPECT_EQ(c.resourceCount(), 11u);
        // Goes back to the old href, which must be free again; the lookup under the previous one
        // must then fail in its turn.
        r->setHref(u"r5");
        EXPECT_EQ(c.addResource(r, true, true, true, nullptr), nullptr);
        EXPECT_EQ(c.findResourceByHREF(u"r5"), r);
        EXPECT_EQ(c.findResourceByHREF(href), nullptr);
    }
}
