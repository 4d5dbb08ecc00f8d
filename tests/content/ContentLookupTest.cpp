// Lookups by id answer what the content's maps hold, kind by kind and in
// findElement's order of kinds, through loads, additions, replacements,
// failed merges, resources read and dropped, and unloads.
#include "ContentDocumentSupport.h"

#include "kvx/package/content/Instance.h"
#include "kvx/package/reader/ContentResourceReader.h"
#include "kvx/package/reader/XMLParseDriver.h"

#include "kvxcore/streams/BufferStream.h"

#include <set>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Gathers the keys as UTF-16 strings, so ids from maps of different value types can share one set,
// sorted and without duplicates. An empty key goes in as an empty string and is not passed to
// wide.
template <typename Value>
std::set<std::u16string> keysOf(const KVXCore::KVXStringKeySkipList<Value>& map)
{
    std::set<std::u16string> keys;
    // constIterator returns a raw pointer, and the unique_ptr takes over deleting it.
    std::unique_ptr<typename KVXCore::KVXStringKeySkipList<Value>::ConstIterator> it(map.constIterator());
    for (; it->valid(); it->next())
        keys.insert(it->key().isEmpty() ? std::u16string() : wide(it->key()));
    return keys;
}

// Turns an absent id into null, so the results can be chained and compared as they are. Value has
// to be a pointer type, since nullptr is one of the answers.
template <typename Value>
Value held(const KVXCore::KVXStringKeySkipList<Value>& map, const KVXString& id)
{
    const Value* found = map.find(id);
    return found ? *found : nullptr;
}

// Every id of every map, and some that none holds, looked up both ways.
void expectLookupsAgree(KVXContent& content, const char* step)
{
    SCOPED_TRACE(step);
    // These two ids stand in no map, so a lookup that has to give null is checked even when all
    // five maps are empty.
    std::set<std::u16string> ids{u"none", u"also none"};
    for (const auto& keys : {keysOf(content.classes()), keysOf(content.features()), keysOf(content.entities()),
                             keysOf(content.objects()), keysOf(content.groups())})
        ids.insert(keys.begin(), keys.end());
    for (const std::u16string& text : ids) {
        const KVXString id(text.c_str());
        // Rebuilds findElement's answer from the maps: objects, groups, entities, features,
        // classes, where the first hit wins. In kDocument "same" stops at the objects, "f" falls
        // through to the features, and "none" stays null.
        KVXContentElement* expected = held(content.objects(), id);
        if (!expected)
            expected = held(content.groups(), id);
        if (!expected)
            expected = held(content.entities(), id);
        if (!expected)
            expected = held(content.features(), id);
        if (!expected)
            expected = held(content.classes(), id);
        EXPECT_EQ(content.findElement(id), expected) << kvxText(id);
        // findClass answers from the class map alone, so "same" gives the class here although
        // findElement gives the object.
        EXPECT_EQ(content.findClass(id), held(content.classes(), id)) << kvxText(id);
    }
}

// The id "same" names one class, feature, entity, object and group, which puts the order of kinds
// to the test. Class "c" is declared twice, and the group "same" refers to "later", a group
// declared after it.
const char kDocument[] =
    "<Content><SharedProperties><Properties id=\"s\" label=\"shared\"/></SharedProperties>"
    "<Classes><Class id=\"same\"/><Class id=\"c\" refs=\"s n\"><Properties id=\"n\"/></Class>"
    "<Class id=\"c\" label=\"again\" classRefs=\"same\"/></Classes>"
    "<Features><Feature id=\"same\" classRefs=\"c same\"/><Feature id=\"f\"/></Features>"
    "<Entities><Entity id=\"same\" entityRefs=\"e\" classRefs=\"c\" featureRefs=\"f same\"/><Entity id=\"e\"/>"
    "</Entities><Objects><Object id=\"o\" entityRef=\"e\" featureRefs=\"same\"><Object id=\"same\" entityRef=\"e\"/>"
    "</Object></Objects><Groups><Group id=\"same\" contentElementRefs=\"same o f c e later\"/>"
    "<Group id=\"later\"/></Groups></Content>";

} // namespace

TEST(ContentLookupTest, LookupsAnswerWhatTheMapsHoldThroughEveryChange)
{
    KVXTestContent test(kDocument);
    KVXContent& content = test.loaded();
    expectLookupsAgree(content, "loaded");
    // An id every kind holds is found as the object first; a class
    // replaced under its id is found as the later one.
    EXPECT_EQ(content.findElement(u"same"), held(content.objects(), KVXString(u"same")));
    EXPECT_EQ(kvxText(content.findClass(u"c")->getLabel()), "again");
    KVXGroup* group = held(content.groups(), KVXString(u"same"));
    // The six ids in contentElementRefs name six different elements. "same" resolves to the
    // object, not to the group that holds the list, and "later" is found although its group
    // follows. ASSERT stops the test before the indexing below would run past a shorter list.
    ASSERT_EQ(group->members().size(), 6u);
    EXPECT_EQ(group->members().elements()[0], held(content.objects(), KVXString(u"same")));
    EXPECT_EQ(group->members().elements()[5], held(content.groups(), KVXString(u"later")));
    // "refs" found the shared set and the nested one.
    EXPECT_EQ(content.findClass(u"c")->referencedContainers().size(), 0u) << "the replaced class read the refs";

    content.addClass(nullptr, u"added");
    // An id must be unique within its kind only. A group may share "o" with an object, and
    // findElement goes on giving the object, while a second feature "f" is refused.
    content.addGroup(u"o");
    EXPECT_KVX_THROW(content.addFeature(nullptr, u"f"), KVXCore::KVXInvalidArgumentException,
                     u"A feature with the provided ID already exists");
    expectLookupsAgree(content, "added");

    // A merge that fails takes back what it made.
    KVXTestContent there("<Content><Classes><Class id=\"new\"/></Classes><Entities><Entity id=\"e\"/>"
                         "<Entity id=\"g\"/></Entities><Objects><Object id=\"p2\" entityRef=\"g\">"
                         "<Object id=\"same\" entityRef=\"e\"/></Object></Objects></Content>",
                         u"B");
    // The object "same" sits under "o" here but under "p2" there, which makes the merge fail. The
    // class "new" and the object "p2" must not be left behind.
    EXPECT_THROW(content.mergeContent(there.content, true), KVXCore::KVXUnexpectedException);
    EXPECT_FALSE(content.findClass(u"new"));
    EXPECT_FALSE(content.findElement(u"p2"));
    expectLookupsAgree(content, "merge refused");

    // Instances of a resource, kept and dropped.
    const std::string resource = "<SectionContent><Instances><Instance id=\"i\" renderableRef=\"same\"/>"
                                 "<Instance id=\"j\" renderableRef=\"f\"/></Instances></SectionContent>";
    KVXContentResourceReader& reader = content;
    // The resource id is in force while the document is parsed and is reset afterwards. The two
    // instances read in between are the ones unloadResource drops under "R".
    reader.setResourceObjectID(u"R");
    KVXCore::KVXBufferInputStream in(resource.data(), resource.size());
    KVXXMLParseDocument(in, reader);
    reader.setResourceObjectID(KVXString());
    ASSERT_EQ(content.instances().size(), 2u);
    // A renderableRef follows the same order of kinds: "same" gives the object, while "f" gives
    // the feature, the one element with that id.
    EXPECT_EQ((*content.instances().find(u"i"))->renderable(), held(content.objects(), KVXString(u"same")));
    EXPECT_EQ((*content.instances().find(u"j"))->renderable(), held(content.features(), KVXString(u"f")));
    content.unloadResource(u"R");
    EXPECT_EQ(content.instances().size(), 0u);

    content.unload();
    expectLookupsAgree(content, "unloaded");
    EXPECT_FALSE(content.findElement(u"same"));
    // Loaded again, it finds everything as before.
    content.load(nullptr, KVXContentReader::kProvideAll);
    expectLookupsAgree(content, "loaded again");
    EXPECT_TRUE(content.findElement(u"later"));
}
