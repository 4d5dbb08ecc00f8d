/*
 * Feeds short XML texts through the parse driver into an object definition model and checks what
 * is kept: the version, property sets, objects and instances. Parsed parts go to a filter first,
 * if one is set, and the model then stores the version, objects and instances that the filter
 * returns. Several tests share one document constant, so a change to it has to be checked against
 * the ids and counts expected in each of them. The other tests bring their own texts for repeated
 * or absent ids, unknown roots and malformed input.
 */
#include "PackageTestSupport.h"

#include "kvx/package/resources/DefinedObject.h"
#include "kvx/package/resources/ObjectDefinition.h"
#include "kvx/package/reader/ObjectDefinitionReader.h"

#include <memory>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Gathers the value texts in list order. A null list gives an empty result, so a missing list
// shows up as a failed comparison and not as a crash.
std::vector<std::u16string> propertyNames(const KVXObjectDefinitionReader::Properties* properties)
{
    std::vector<std::u16string> out;
    if (properties)
        for (const KVXProperty* p : *properties)
            out.push_back(wide(p->value()));
    return out;
}

std::vector<std::u16string> objectIds(const KVXObjectDefinition& model)
{
    std::vector<std::u16string> out;
    // The caller owns the iterator that constIterator() returns, so it is deleted after the walk.
    // Ids come out in the container's own order, which the exact comparisons in the tests depend
    // on.
    KVXObjectDefinition::Objects::ConstIterator* it = model.objects().constIterator();
    for (; it->valid(); it->next())
        out.push_back(wide(it->key()));
    delete it;
    return out;
}

// Records what a filter sees and can put another object in place of one.
class RecordingFilter : public KVXObjectDefinitionReader {
public:
    RecordingFilter() : KVXObjectDefinitionReader(nullptr, kProvideAll) {}
    std::vector<std::string> seen;
    std::u16string substituteFor;

    double provideVersion(double version) override
    {
        seen.push_back("version");
        // Doubling makes the filter's effect visible: 1.5 in the document must reach the model as
        // 3.0.
        return version * 2;
    }
    void provideProperties(const KVXString& id, References* references, Properties* properties) override
    {
        seen.push_back("set " + narrow(wide(id)));
        // The base reader frees both lists, so the id is noted here and the lists are left to it;
        // they must not be used after this call.
        KVXObjectDefinitionReader::provideProperties(id, references, properties);
    }
    KVXDefinedObject* provideObject(KVXDefinedObject* object) override
    {
        seen.push_back("object " + narrow(wide(object->id())));
        if (wide(object->id()) != substituteFor)
            return object;
        // The filter owns the object it receives. Replacing it means deleting the old one here,
        // after its id has been read; the new one belongs to whoever takes the return value.
        delete object;
        return new KVXDefinedObject(u"substitute");
    }
    KVXDefinedObjectInstance* provideInstance(KVXDefinedObjectInstance* instance) override
    {
        seen.push_back("instance " + std::to_string(instance->sequenceNumber()));
        return instance;
    }
};

// The odd details matter to the tests: refs with double and trailing blanks, a reference to b
// before b is defined and one to c that never is, a set without properties, the prefixes rIrez and
// Data, properties that sit in Any and not in Properties, and an instance without an id.
const char kDocument[] =
    "<GlobalObjectDefinition version=\"1.5\">"
    "<Properties id=\"a\" refs=\"b  c \"><Property name=\"n\" value=\"a1\"/></Properties>"
    "<Properties id=\"b\"><Property name=\"n\" value=\"b1\"/><Property name=\"m\" value=\"b2\"/></Properties>"
    "<Properties id=\"lonely\" refs=\"z\"/>"
    "<Objects>"
    "<Object id=\"o1\"><Properties id=\"ignored\" refs=\"a b\"><Property name=\"p\" value=\"1\"/></Properties>"
    "</Object>"
    "<rIrez:Object id=\"o2\"><Any><Property name=\"q\" value=\"2\"/><Deep><Property name=\"x\"/></Deep></Any>"
    "</rIrez:Object>"
    "<Data:Object id=\"o3\"/>"
    "</Objects>"
    "<Instances><Instance id=\"i1\" object=\"o1\" nodes=\"n1 n2\" children=\"c1  c2\"/><Instance object=\"o2\"/>"
    "</Instances>"
    "</GlobalObjectDefinition>";

} // namespace

TEST(ObjectDefinitionTest, ReadsEveryPart)
{
    KVXObjectDefinition model(nullptr);
    kvxParse(kDocument, model);
    EXPECT_EQ(model.version(), 1.5);

    // A forward reference is the record that the later set fills.
    const KVXObjectDefinition::_tPropertySet* a = model.findPropertySet(u"a");
    const KVXObjectDefinition::_tPropertySet* b = model.findPropertySet(u"b");
    const KVXObjectDefinition::_tPropertySet* c = model.findPropertySet(u"c");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(propertyNames(a->properties), (std::vector<std::u16string>{u"a1"}));
    // Double and trailing blanks separate but add no entries, so the refs text of a gives two
    // references.
    ASSERT_EQ(a->references.size(), 2u);
    EXPECT_EQ(a->references[0], b);
    EXPECT_EQ(a->references[1], c);
    EXPECT_EQ(propertyNames(b->properties), (std::vector<std::u16string>{u"b1", u"b2"}));
    // c is named in refs but never defined, so its record exists with a null list. Code that
    // follows references has to expect that.
    EXPECT_EQ(c->properties, nullptr);
    // A set without properties leaves no trace, its references included.
    EXPECT_EQ(model.findPropertySet(u"lonely"), nullptr);
    EXPECT_EQ(model.findPropertySet(u"z"), nullptr);
    // a, b and c make three: the set nested in o1 carries an id but is not entered among the
    // model's sets.
    EXPECT_EQ(model.propertySets().size(), 3u);

    // o3 is left out because of its Data prefix, whereas rIrez is accepted for o2.
    EXPECT_EQ(objectIds(model), (std::vector<std::u16string>{u"o1", u"o2"}));
    KVXDefinedObject* o1 = model.findObject(u"o1");
    ASSERT_TRUE(o1);
    EXPECT_EQ(o1->propertyRefs().size(), 2u);
    EXPECT_EQ(wide(o1->propertyRefs()[1]), u"b");
    ASSERT_TRUE(o1->findProperty(u"p", KVXString()));
    EXPECT_EQ(wide(o1->findProperty(u"p", KVXString())->value()), u"1");
    KVXDefinedObject* o2 = model.findObject(u"o2");
    ASSERT_TRUE(o2);
    EXPECT_TRUE(o2->findProperty(u"q", KVXString()));
    // x lies one element deeper, inside Deep, and is not taken as a property of the object.
    EXPECT_FALSE(o2->findProperty(u"x", KVXString()));

    KVXDefinedObjectInstance* i1 = model.findInstance(u"i1");
    ASSERT_TRUE(i1);
    EXPECT_EQ(i1->sequenceNumber(), 1);
    EXPECT_EQ(wide(i1->objectId()), u"o1");
    EXPECT_EQ(wide(i1->nodes()), u"n1 n2");
    ASSERT_EQ(i1->childIds().size(), 2u);
    EXPECT_EQ(wide(i1->childIds()[1]), u"c2");
    EXPECT_EQ(model.instances().size(), 2u);
    EXPECT_EQ(model.instanceCount(), 2);
}

TEST(ObjectDefinitionTest, RootAndVersion)
{
    // The root decides first: with Foo or the Data prefix the document counts for nothing, and
    // version and object count stay 0. An absent version is 0 as well. With both kvx:version and
    // version present the result is 3, from the prefixed one, and a decimal comma is read like a
    // point, so 0,25 gives 0.25.
    struct Case {
        std::string document;
        double version;
        uint32_t objects;
    } const cases[] = {
        {"<Foo version=\"2\"><Objects><Object id=\"x\"/></Objects></Foo>", 0, 0},
        {"<PageObjectDefinition><Objects><Object id=\"x\"/></Objects></PageObjectDefinition>", 0, 1},
        {"<kvx:SpaceObjectDefinition kvx:version=\"3\" version=\"4\"/>", 3, 0},
        {"<zArezi:ObjectDefinition version=\"0,25\"/>", 0.25, 0},
        {"<Data:ObjectDefinition version=\"5\"/>", 0, 0},
    };
    for (const Case& c : cases) {
        KVXObjectDefinition model(nullptr);
        kvxParse(c.document, model);
        EXPECT_EQ(model.version(), c.version) << c.document;
        EXPECT_EQ(model.objects().size(), c.objects) << c.document;
    }
    // A foreign document read first does not silence the next one.
    KVXObjectDefinition model(nullptr);
    // The order of the table matters here: entry 0 is the refused root and entry 1 holds the one
    // object expected below.
    kvxParse(cases[0].document, model);
    kvxParse(cases[1].document, model);
    EXPECT_EQ(model.objects().size(), 1u);
}

TEST(ObjectDefinitionTest, LaterDefinitionsOfAnId)
{
    KVXObjectDefinition model(nullptr);
    kvxParse("<ObjectDefinition>"
             "<Properties id=\"s\" refs=\"t\"><Property name=\"n\" value=\"old\"/></Properties>"
             "<Properties id=\"s\" refs=\"s u\"><Property name=\"n\" value=\"new\"/></Properties>"
             "<Objects><Object id=\"o\"><Properties><Property name=\"v\" value=\"1\"/></Properties></Object>"
             "<Object id=\"o\"><Properties><Property name=\"v\" value=\"2\"/></Properties></Object>"
             "<Object><Properties><Property name=\"v\" value=\"3\"/></Properties></Object></Objects>"
             "<Instances><Instance id=\"i\"/><Instance id=\"i\" nodes=\"later\"/></Instances>"
             "</ObjectDefinition>",
             model);
    // The second set's properties take the place of the first's; its
    // references come after the first's, itself included.
    const KVXObjectDefinition::_tPropertySet* s = model.findPropertySet(u"s");
    ASSERT_TRUE(s);
    EXPECT_EQ(propertyNames(s->properties), (std::vector<std::u16string>{u"new"}));
    ASSERT_EQ(s->references.size(), 3u);
    EXPECT_EQ(s->references[0], model.findPropertySet(u"t"));
    // A set may refer to itself, so a walk along references needs its own guard against going
    // round in circles.
    EXPECT_EQ(s->references[1], s);
    EXPECT_EQ(s->references[2], model.findPropertySet(u"u"));
    // The later object of an id is kept; one without an id is not.
    EXPECT_EQ(objectIds(model), (std::vector<std::u16string>{u"o"}));
    EXPECT_EQ(wide(model.findObject(u"o")->findProperty(u"v", KVXString())->value()), u"2");
    EXPECT_EQ(wide(model.findInstance(u"i")->nodes()), u"later");
    // Each instance read takes a number, also when it replaces an earlier one: the first i had 1,
    // the kept one has 2.
    EXPECT_EQ(model.findInstance(u"i")->sequenceNumber(), 2);
}

TEST(ObjectDefinitionTest, InstanceNumbersAndIds)
{
    KVXObjectDefinition model(nullptr);
    const std::string document = "<ObjectDefinition><Instances><Instance/><Instance id=\"x\"/><Instance/>"
                                 "</Instances></ObjectDefinition>";
    kvxParse(document, model);
    std::vector<int> numbers;
    std::vector<std::u16string> ids;
    KVXObjectDefinition::Instances::ConstIterator* it = model.instances().constIterator();
    for (; it->valid(); it->next()) {
        numbers.push_back(it->value()->sequenceNumber());
        ids.push_back(wide(it->key()));
    }
    delete it;
    // Instances are keyed by id, so equal generated ids would overwrite each other; three entries
    // prove that the two generated ones differ from each other and from x.
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(model.findInstance(u"x")->sequenceNumber(), 2);
    // Instances read without an id get distinct 22-character ids of
    // printable characters only.
    for (const std::u16string& id : ids) {
        if (id == u"x")
            continue;
        EXPECT_EQ(id.size(), 22u);
        for (char16_t ch : id)
            EXPECT_TRUE((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') ||
                        ch == u'+' || ch == u'_');
    }
    // Numbering goes on across documents read into one model.
    kvxParse("<ObjectDefinition><Instances><Instance id=\"y\"/></Instances></ObjectDefinition>", model);
    EXPECT_EQ(model.findInstance(u"y")->sequenceNumber(), 4);
}

TEST(ObjectDefinitionTest, ProviderFlags)
{
    // One bit per kind of part: 0x1 version, 0x2 property sets, 0x4 objects, 0x8 instances. An
    // object's own properties come with 0x4 alone, but its references to sets are kept just when
    // 0x2 is set as well, hence the 0x6 row.
    struct Case {
        uint8_t flags;
        bool version, sets, objects, instances, objectRefs;
    } const cases[] = {
        {0x1, true, false, false, false, false},
        {0x2, false, true, false, false, false},
        {0x4, false, false, true, false, false},
        {0x6, false, true, true, false, true},
        {0x8, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        KVXObjectDefinition model(nullptr);
        model.setProviderFlags(c.flags);
        kvxParse(kDocument, model);
        EXPECT_EQ(model.version() != 0, c.version);
        EXPECT_EQ(model.propertySets().size() != 0, c.sets);
        EXPECT_EQ(model.objects().size() != 0, c.objects);
        EXPECT_EQ(model.instances().size() != 0, c.instances);
        if (c.objects) {
            EXPECT_EQ(model.findObject(u"o1")->propertyRefs().size() != 0, c.objectRefs);
            EXPECT_TRUE(model.findObject(u"o1")->findProperty(u"p", KVXString()));
        }
    }
}

TEST(ObjectDefinitionTest, FilterSeesEverythingFirst)
{
    RecordingFilter filter;
    filter.substituteFor = u"o2";
    KVXObjectDefinition model(nullptr);
    model.setFilter(&filter);
    kvxParse(kDocument, model);
    // Calls follow document order. The filter is told of lonely although the model drops it, but
    // o3 and the set inside o1 never reach it.
    EXPECT_EQ(filter.seen, (std::vector<std::string>{"version", "set a", "set b", "set lonely", "object o1",
                                                     "object o2", "instance 1", "instance 2"}));
    // The model keeps what the filter passed on.
    EXPECT_EQ(model.version(), 3.0);
    EXPECT_EQ(objectIds(model), (std::vector<std::u16string>{u"o1", u"substitute"}));
    EXPECT_EQ(model.propertySets().size(), 3u);
}

TEST(ObjectDefinitionTest, ModelAsFilterKeepsItsOwnCopies)
{
    // Both keep every property set: each list has exactly one owner.
    KVXObjectDefinition filter(nullptr);
    KVXObjectDefinition model(nullptr);
    model.setProviderFlags(KVXObjectDefinitionReader::kProvidePropertySets);
    model.setFilter(&filter);
    kvxParse(kDocument, model);
    const KVXObjectDefinition::_tPropertySet* mine = model.findPropertySet(u"b");
    const KVXObjectDefinition::_tPropertySet* theirs = filter.findPropertySet(u"b");
    ASSERT_TRUE(mine && theirs && mine->properties && theirs->properties);
    EXPECT_NE(mine->properties, theirs->properties);
    // Separate lists are not enough: if both held the same property objects, both owners would
    // delete them. The copy therefore goes down to the elements.
    EXPECT_NE((*mine->properties)[0], (*theirs->properties)[0]);
    EXPECT_EQ(propertyNames(theirs->properties), propertyNames(mine->properties));
}

TEST(ObjectDefinitionTest, PlainReaderKeepsNothing)
{
    // The reader frees what it is given and passes the rest on unchanged.
    KVXObjectDefinitionReader reader(nullptr, KVXObjectDefinitionReader::kProvidePropertySets);
    kvxParse(kDocument, reader);
    EXPECT_EQ(reader.depth(), 0);
}

TEST(ObjectDefinitionTest, HostileDocuments)
{
    // The fourth text repeats the id attribute on one tag, which XML forbids; the last has no root
    // element.
    const std::string documents[] = {
        // Ends inside an object, a set and an instance.
        "<ObjectDefinition><Objects><Object id=\"o\"><Properties><Property name=\"a\"/>",
        "<ObjectDefinition><Properties id=\"s\" refs=\"x y\"><Property name=\"a\"/>",
        "<ObjectDefinition><Instances><Instance><Properties><Property name=\"a\"/></Properties>",
        "<ObjectDefinition><Objects><Object id=\"o\"/><Object id=\"o\" id=\"p\"/></Objects></ObjectDefinition>",
        "not xml at all",
    };
    for (const std::string& document : documents) {
        // Each text gets a new model, which is destroyed after the exception while parts may be
        // half read; those must be neither leaked nor freed twice.
        KVXObjectDefinition model(nullptr);
        bool raised = false;
        try {
            kvxParse(document, model);
        } catch (const KVXCore::KVXIOException&) {
            raised = true;
        }
        EXPECT_TRUE(raised) << document;
    }
    // Deep nesting and odd names are read without complaint.
    std::string deep = "<ObjectDefinition><Objects><Object id=\"o\">";
    for (int i = 0; i < 200; ++i)
        deep += "<Property name=\"p\">";
    for (int i = 0; i < 200; ++i)
        deep += "</Property>";
    deep += "</Object></Objects></ObjectDefinition>";
    KVXObjectDefinition model(nullptr);
    kvxParse(deep, model);
    EXPECT_TRUE(model.findObject(u"o")->findProperty(u"p", KVXString()));
    EXPECT_EQ(model.depth(), 0);
}
