/*
 * Exercises a content as the owner of its classes, features, entities, objects, groups, shared
 * sets and instances. Contents made through a manager start out loaded and can draw new ids, while
 * those made on a package reader wait for an id that names their entry. The tests add elements,
 * link them, read resource documents into the content and unload it again. Throughout, they check
 * that a refused call changes nothing and that links between elements do not outlive either end.
 */
#include "ContentTestSupport.h"
#include "RecordingReaders.h"
#include "tests/package/SectionTestSupport.h"

#include "kvx/package/content/Content.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/package/content/Instance.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// The section-content resource read into the content under the object id.
void readResource(KVXContent& content, const KVXString& objectId, const std::string& document)
{
    // A content is itself a resource reader, and the reference selects that side of it. The id
    // must be set before the parse, because a read without one raises.
    KVXContentResourceReader& reader = content;
    reader.setResourceObjectID(objectId);
    kvxParse(document, reader);
}

} // namespace

// The two constructors start in opposite states. With a manager the content gets an id, an entry
// name and a version at once but has no stream to read. With a package reader it has no entry name
// until the id is set.
TEST(ContentTest, ANewContentIsLoadedAndAReadOneWaitsForItsId)
{
    KVXContentManager manager;
    KVXContent made(&manager, KVXString());
    EXPECT_EQ(made.contentId().chars(), 22u);
    EXPECT_EQ(kvxText(made.href()), kvxText(made.contentId()) + ".content.xml");
    EXPECT_TRUE(made.isLoaded());
    EXPECT_EQ(kvxText(made.version()), "1.0");
    EXPECT_EQ(made.getInputStream(), nullptr);

    KVXTestPackageReader reader;
    // The key matches the name the content will form from the id R, so the stream can be found
    // once the id is known.
    reader.entries[u"R.content.xml"] = "<Content/>";
    KVXContent read(&reader, KVXString());
    EXPECT_FALSE(read.isLoaded());
    EXPECT_TRUE(read.href().isEmpty());
    read.setContentId(u"R");
    EXPECT_EQ(kvxText(read.href()), "R.content.xml");
    // Made once, the entry name stays.
    read.setContentId(u"S");
    EXPECT_EQ(kvxText(read.href()), "R.content.xml");
    std::unique_ptr<KVXCore::KVXInputStream> in(read.getInputStream());
    ASSERT_NE(in, nullptr);
    // "<Content/>" is 10 bytes long, which shows that the stream belongs to the entry stored
    // above.
    EXPECT_EQ(in->available(), 10u);

    // The casts choose the constructor, since a bare nullptr would fit both pointer types.
    EXPECT_KVX_THROW(KVXContent(static_cast<KVXPackageReader*>(nullptr), u"x"), KVXCore::KVXInvalidArgumentException,
                     u"The package reader pointer cannot be NULL in the content constructor.");
    EXPECT_KVX_THROW(KVXContent(static_cast<KVXContentManager*>(nullptr), u"x"),
                     KVXCore::KVXInvalidArgumentException,
                     u"The content manager pointer cannot be NULL in the content constructor.");
}

// The id comes from contentId if there is one, otherwise from the part of href before
// ".content.xml". A missing href is formed from the id in turn. Names count without a prefix or
// with kvx:, not with x:, and the first match wins.
TEST(ContentTest, TheManifestReferenceNamesTheDocument)
{
    KVXTestPackageReader reader;
    // The last case shows that the suffix need not end the name: "a/b.content.xml.old" gives the
    // id "a/b", while the href keeps its full text.
    struct Case {
        KVXAttributeList attributes;
        const char* id;
        const char* href;
    } cases[] = {
        {{"href", "stem.content.xml"}, "stem", "stem.content.xml"},
        {{"href", "stem.content.xml", "contentId", "other"}, "other", "stem.content.xml"},
        {{"kvx:contentId", "K", "x:contentId", "X"}, "K", "K.content.xml"},
        {{"x:contentId", "X", "contentId", "first", "contentId", "second"}, "first", "first.content.xml"},
        {{"kvx:href", "a/b.content.xml.old"}, "a/b", "a/b.content.xml.old"},
    };
    for (Case& c : cases) {
        KVXContent content(&reader, KVXString());
        content.parseAttributeList(c.attributes);
        EXPECT_EQ(kvxText(content.contentId()), c.id) << c.id;
        EXPECT_EQ(kvxText(content.href()), c.href) << c.id;
    }
    KVXContent content(&reader, KVXString());
    // "stem.xml" lacks the ".content.xml" that marks where the id ends, so no id can be taken from
    // it and the content keeps none.
    EXPECT_KVX_THROW(content.parseAttributeList(KVXAttributeList{"href", "stem.xml"}),
                     KVXCore::KVXUnexpectedException, u"The content ID could not be determined");
    EXPECT_TRUE(content.contentId().isEmpty());

    // An id the content has already is kept.
    KVXContent named(&reader, u"X");
    // The id and the entry name may differ: href is taken over even though the id X stays.
    named.parseAttributeList(KVXAttributeList{"href", "other.content.xml"});
    EXPECT_EQ(kvxText(named.contentId()), "X");
    EXPECT_EQ(kvxText(named.href()), "other.content.xml");
    named.parseAttributeList(KVXAttributeList{"href", "X.content.xml"});
    EXPECT_EQ(kvxWritten(named, kKVXXMLManifest),
              "<kvx:Content href=\"X.content.xml\" contentId=\"X\" mime=\"text/xml\"/>");
}

// First builds one linked element of each kind, then repeats every add with a taken id. The
// repeated calls also name a base, parent or entity, so a link made before the id was checked
// would show in the counts at the end.
TEST(ContentTest, AddsLinkWhatTheyAreGivenAndRefuseATakenIdLeavingNothingBehind)
{
    KVXContentManager manager;
    KVXContent& content = *manager.addContent(u"C");
    KVXClass* base = content.addClass(nullptr, u"base");
    KVXClass* derived = content.addClass(base, KVXString());
    ASSERT_NE(derived, nullptr);
    // An empty id asks the content for a new one, as for the content itself.
    EXPECT_EQ(derived->id().chars(), 22u);
    EXPECT_EQ(derived->content(), &content);
    EXPECT_EQ(derived->baseClasses().elements(), std::vector<KVXClass*>{base});
    KVXFeature* feature = content.addFeature(base, u"f");
    EXPECT_EQ(feature->classes().elements(), std::vector<KVXClass*>{base});
    KVXEntity* parent = content.addEntity(nullptr, u"e");
    KVXEntity* child = content.addEntity(parent, u"e2");
    EXPECT_TRUE(parent->hasChildEntity(child));
    EXPECT_TRUE(child->hasParentEntity(parent));
    KVXObject* top = content.addObject(parent, nullptr, u"o");
    KVXObject* below = content.addObject(child, top, u"o2");
    EXPECT_EQ(below->parent(), top);
    EXPECT_EQ(below->entity(), child);
    KVXGroup* group = content.addGroup(u"g");
    EXPECT_EQ(group->content(), &content);

    // Reads the provider's id before and after the refused call. They are equal only if no id was
    // drawn in between, so the entity has to be checked before an id is made.
    const KVXString before = manager.getIDProvider()->uuid(true);
    EXPECT_KVX_THROW(content.addObject(nullptr, top, KVXString()), KVXCore::KVXInvalidArgumentException,
                     u"Cannot create an object without a valid entity");
    EXPECT_EQ(manager.getIDProvider()->uuid(true), before);

    struct Case {
        std::function<void()> add;
        const char16_t* message;
    } cases[] = {
        {[&] { content.addClass(derived, u"base"); }, u"A class with the provided ID already exists"},
        {[&] { content.addFeature(base, u"f"); }, u"A feature with the provided ID already exists"},
        {[&] { content.addEntity(parent, u"e2"); }, u"An entity with the provided ID already exists"},
        {[&] { content.addObject(child, top, u"o2"); }, u"An object with the provided ID already exists"},
        {[&] { content.addGroup(u"g"); }, u"A group with the provided ID already exists"},
    };
    for (Case& c : cases)
        EXPECT_KVX_THROW(c.add(), KVXCore::KVXInvalidArgumentException, c.message);
    EXPECT_EQ(content.classes().size(), 2u);
    EXPECT_EQ(content.features().size(), 1u);
    EXPECT_EQ(content.entities().size(), 2u);
    EXPECT_EQ(content.objects().size(), 2u);
    EXPECT_EQ(content.groups().size(), 1u);
    // The links must be as they were: one base for derived, one child for parent and one for top.
    // A refused element left in these lists would be a pointer to something the content does not
    // hold.
    EXPECT_EQ(derived->baseClasses().size(), 1u);
    EXPECT_EQ(parent->childEntities().size(), 1u);
    EXPECT_EQ(top->children().size(), 1u);
    // The id still leads to the first class, so the refused add did not replace it.
    EXPECT_EQ(content.findClass(u"base"), base);
}

// New ids come from the manager, so an empty id raises the same exception as asking for the
// provider. With an id given, no manager is needed.
TEST(ContentTest, WithoutAManagerOnlyGivenIdsCanBeAdded)
{
    KVXTestPackageReader reader;
    KVXContent content(&reader, u"C");
    EXPECT_KVX_THROW(content.addClass(nullptr, KVXString()), KVXCore::KVXNullPointerException,
                     u"ContentManager was not set for Content");
    EXPECT_KVX_THROW(content.getIDProvider(), KVXCore::KVXNullPointerException,
                     u"ContentManager was not set for Content");
    EXPECT_NE(content.addGroup(u"g"), nullptr);
    EXPECT_NE(content.addSharedPropertySet(u"label", u"s"), nullptr);
}

// An id is unique within its kind, not across kinds, so five elements can share "x". They are
// added from the lowest rank to the highest, and the answer must change after each add: class,
// feature, entity, group, object.
TEST(ContentTest, FindElementLooksAtObjectsFirstAndClassesLast)
{
    KVXContentManager manager;
    KVXContent& content = *manager.addContent();
    KVXClass* c = content.addClass(nullptr, u"x");
    EXPECT_EQ(content.findElement(u"x"), c);
    KVXFeature* f = content.addFeature(nullptr, u"x");
    EXPECT_EQ(content.findElement(u"x"), f);
    KVXEntity* e = content.addEntity(nullptr, u"x");
    EXPECT_EQ(content.findElement(u"x"), e);
    KVXGroup* g = content.addGroup(u"x");
    EXPECT_EQ(content.findElement(u"x"), g);
    KVXObject* o = content.addObject(e, nullptr, u"x");
    EXPECT_EQ(content.findElement(u"x"), o);
    EXPECT_EQ(content.findElement(u"y"), nullptr);
}

// A shared set with a taken id replaces the earlier one instead of raising, unlike the elements.
// The first set must stay alive while the class refers to it.
TEST(ContentTest, AReplacedSharedSetStaysForWhatRefersToIt)
{
    KVXContentManager manager;
    KVXContent& content = *manager.addContent();
    KVXPropertySet* first = content.addSharedPropertySet(u"first", u"s");
    first->addProperty(u"p", u"old", u"c", KVXString(), KVXString());
    KVXClass* c = content.addClass(nullptr, u"c");
    c->referencePropertySet(first);
    KVXPropertySet* second = content.addSharedPropertySet(u"second", u"s");
    EXPECT_NE(second, first);
    // One entry, not two: the id now leads to the second set.
    EXPECT_EQ(content.sharedPropertySets().size(), 1u);
    EXPECT_EQ(*content.sharedPropertySets().find(u"s"), second);
    EXPECT_EQ(second->content(), &content);
    // Looks up the property through the class, whose reference still leads to the first set. The
    // second has no property p, so "old" can come from the first alone.
    EXPECT_EQ(kvxValueOf(c->findProperty(u"p", u"c", false)), "old");
}

// Instances are held in two ways, by id and by the resource they came from, and the two must agree
// when an instance is replaced or a resource unloaded.
TEST(ContentTest, InstancesAreKeptByResourceAndDrawTheirObjectOrFeature)
{
    KVXContentManager manager;
    KVXContent& content = *manager.addContent();
    KVXEntity* entity = content.addEntity(nullptr, u"e");
    KVXObject* object = content.addObject(entity, nullptr, u"both");
    KVXFeature* both = content.addFeature(nullptr, u"both");
    KVXFeature* feature = content.addFeature(nullptr, u"feature");
    (void)both;
    // Four instances, two of them with an id. The reference "both" fits an object and a feature,
    // and the object is chosen.
    readResource(content, u"R",
                 "<SectionContent><Instances><Instance id=\"1\" renderableRef=\"both\"/>"
                 "<Instance id=\"2\" renderableRef=\"feature\"/><Instance renderableRef=\"feature\"/>"
                 "<Instance renderableRef=\"feature\"/></Instances></SectionContent>");
    EXPECT_TRUE(content.isResourceLoaded(u"R"));
    EXPECT_FALSE(content.isResourceLoaded(u"S"));
    // Counts the instances with an id, 1 and 2. The list for the resource further down counts all
    // four.
    ASSERT_EQ(content.instances().size(), 2u);
    EXPECT_EQ((*content.instances().find(u"1"))->renderable(), object);
    EXPECT_EQ((*content.instances().find(u"2"))->renderable(), feature);
    // Instances without an id do not take one another's place.
    EXPECT_EQ(content.instancesByResource().at(u"R").size(), 4u);

    // An id read again takes the place of the earlier instance.
    readResource(content, u"S", "<SectionContent><Instances><Instance id=\"2\" renderableRef=\"both\"/>"
                                "</Instances></SectionContent>");
    EXPECT_EQ((*content.instances().find(u"2"))->renderable(), object);
    // Instance 2 from S also pushed the earlier one out of R's list, which falls from 4 to 3.
    // Otherwise unloading R would reach an instance that had been replaced.
    EXPECT_EQ(content.instancesByResource().at(u"R").size(), 3u);

    // Unloading a resource that was never read does nothing.
    content.unloadResource(u"nothing");
    content.unloadResource(u"R");
    EXPECT_FALSE(content.isResourceLoaded(u"R"));
    // Instance 1 went with R. Instance 2 belongs to S by now and stays.
    EXPECT_EQ(content.instances().size(), 1u);
    EXPECT_TRUE(content.isResourceLoaded(u"S"));

    // Nothing to draw: refused, and the resource is not taken as read.
    EXPECT_KVX_THROW(readResource(content, u"T",
                                  "<SectionContent><Instances><Instance id=\"x\" renderableRef=\"none\"/>"
                                  "<Instance id=\"y\" renderableRef=\"feature\"/></Instances></SectionContent>"),
                     KVXCore::KVXUnexpectedException,
                     u"The renderable element for the instance could not be determined.");
    // The second instance could have been drawn, but one failure is enough for the resource to
    // count as not loaded.
    EXPECT_FALSE(content.isResourceLoaded(u"T"));
    EXPECT_EQ(content.instances().find(u"x"), nullptr);
}

// Unloads a content whose elements are linked in rings and to a second content. The second must
// survive with its own elements and without pointers to the deleted ones.
TEST(ContentTest, UnloadEmptiesEverythingAndUndoesLinksToWhatStays)
{
    KVXContentManager manager;
    KVXContent& content = *manager.addContent();
    KVXContent& other = *manager.addContent();
    KVXEntity* outsideParent = other.addEntity(nullptr, u"op");
    KVXEntity* outsideChild = other.addEntity(nullptr, u"oc");
    KVXObject* outsideObject = other.addObject(outsideParent, nullptr, u"oo");

    // The hub is linked outwards both ways, to a parent and to a child in the other content, so
    // unloading has to undo links in each direction.
    KVXEntity* hub = content.addEntity(outsideParent, u"hub");
    hub->addChildEntity(outsideChild);
    // Each leaf is both child and parent of the hub, which makes 40 rings that no order of
    // deletion from parent to child can resolve. The hub is already the leaf's parent from the
    // add, so the next call repeats a link. Half of the 80 objects hang below an object of the
    // other content, the rest below those.
    for (int i = 0; i < 40; ++i) {
        KVXEntity* leaf = content.addEntity(hub, KVXString());
        hub->addChildEntity(leaf);
        leaf->addChildEntity(hub);
        KVXObject* object = content.addObject(leaf, outsideObject, KVXString());
        content.addObject(leaf, object, KVXString());
    }
    content.addClass(nullptr, u"c");
    content.addFeature(nullptr, u"f");
    content.addGroup(u"g")->addMember(hub);
    content.addSharedPropertySet(u"s", u"s");
    // Replaces the set just added, so unloading also meets a content where an id was used twice.
    content.addSharedPropertySet(u"s", u"s");
    readResource(content, u"R", "<SectionContent><Instances><Instance renderableRef=\"f\"/></Instances>"
                                "</SectionContent>");

    content.unload();
    EXPECT_FALSE(content.isLoaded());
    // The sizes are summed so that a leftover in any of the eight collections fails the check.
    EXPECT_EQ(content.classes().size() + content.features().size() + content.entities().size() +
                  content.objects().size() + content.groups().size() + content.instances().size() +
                  content.sharedPropertySets().size() + content.instancesByResource().size(),
              0u);
    // The three outside elements are still alive, and an entry left here would point to a deleted
    // entity or object.
    EXPECT_TRUE(outsideParent->childEntities().empty());
    EXPECT_TRUE(outsideChild->parentEntities().empty());
    EXPECT_TRUE(outsideObject->children().empty());
    // Undoing the links must not take the other content's entities with it: op and oc are both
    // still there.
    EXPECT_EQ(other.entities().size(), 2u);
}
