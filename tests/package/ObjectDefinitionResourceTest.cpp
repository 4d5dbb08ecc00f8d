/*
 * Tests the object definition resource, which gathers namespaces, property sets, objects and
 * instances and writes them as one XML document when getInputStream is called. The tests fill it
 * in memory, compare the document's bytes, check them with xmllint and parse them back into a
 * KVXObjectDefinition. Further tests cover the object and instance containers and how attributes
 * are parsed. Objects without an id are given one while being written, so the full document is
 * matched with a regular expression instead of a fixed text.
 */
#include "PackageTestSupport.h"
#include "ResourceTestSupport.h"

#include "kvx/package/resources/DefinedObject.h"
#include "kvx/package/resources/DefinedObjectContainer.h"
#include "kvx/package/resources/ObjectDefinition.h"
#include "kvx/package/resources/ObjectDefinitionResource.h"

#include "kvxcore/strings/UUID.h"

#include <memory>
#include <regex>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

std::string document(KVXObjectDefinitionResource& resource)
{
    // The stream returned belongs to the caller, hence the unique_ptr.
    std::unique_ptr<KVXCore::KVXInputStream> stream(resource.getInputStream(false));
    return kvxReadStream(stream.get());
}

void expectWellFormed(const std::string& bytes)
{
    KVXTestTempDir dir;
    kvxWriteFile(dir.file("objdef.xml"), bytes);
    // xmllint must be installed: if the command cannot be run, the status is also nonzero and the
    // test fails. The bytes are shown with a failure.
    std::string command = "xmllint --noout " + dir.file("objdef.xml") + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << bytes;
}

// A regular expression for an id made by the library: 22 characters, each a letter, a digit, a
// plus sign or an underscore.
const char kId[] = "[A-Za-z0-9+_]{22}";

} // namespace

TEST(ObjectDefinitionResourceTest, EmptyDocumentWithNamespaces)
{
    KVXObjectDefinitionResource resource(u"GlobalObjectDefinition", u"object definition");
    EXPECT_EQ(wide(resource.mimeType()), u"text/xml");
    EXPECT_TRUE(resource.title().isEmpty());
    EXPECT_TRUE(resource.href().isEmpty());
    EXPECT_EQ(document(resource), "<GlobalObjectDefinition/>");
    const KVXXMLNamespace& b = resource.addNamespace(u"b", u"urn:b");
    EXPECT_EQ(wide(b.uri()), u"urn:b");
    resource.addNamespace(u"a", u"urn:a&");
    std::string bytes = document(resource);
    // Namespaces are written in order of their prefix, so a precedes b although it was added
    // later. The ampersand in the uri is escaped.
    EXPECT_EQ(bytes, "<GlobalObjectDefinition xmlns:a=\"urn:a&amp;\" xmlns:b=\"urn:b\"/>");
    expectWellFormed(bytes);
}

TEST(ObjectDefinitionResourceTest, NamespaceErrors)
{
    KVXObjectDefinitionResource resource(u"ObjectDefinition", u"markup object definition");
    resource.addNamespace(u"a", u"urn:a");
    // The known prefixes are refused when given with their colon, and an empty prefix or uri makes
    // the definition incomplete. A prefix already in use raises the other exception even with a
    // different uri, and the first uri stays.
    struct Case {
        const char16_t *prefix, *uri;
        bool invalidArgument;
        std::u16string message;
    } const cases[] = {
        {u"kvx:", u"urn:x", true, u"Cannot provide a known KVX namespace to this method."},
        {u"Data:", u"urn:x", true, u"Cannot provide a known KVX namespace to this method."},
        {u"", u"urn:x", true, u"The full namespace definition must be provided."},
        {u"c", u"", true, u"The full namespace definition must be provided."},
        {u"a", u"urn:other", false, u"This namespace has already been defined."},
    };
    for (const Case& c : cases) {
        // The exception type is a macro argument fixed at compile time, so the flag has to choose
        // between two separate checks.
        if (c.invalidArgument)
            EXPECT_KVX_THROW(resource.addNamespace(c.prefix, c.uri), KVXCore::KVXInvalidArgumentException,
                             c.message.c_str());
        else
            EXPECT_KVX_THROW(resource.addNamespace(c.prefix, c.uri), KVXCore::KVXUnexpectedException,
                             c.message.c_str());
    }
    EXPECT_EQ(resource.namespaces().size(), 1u);
    EXPECT_EQ(wide(resource.namespaces().begin()->second.uri()), u"urn:a");
    // Prefixes without their colon are the caller's own.
    resource.addNamespace(u"Data", u"urn:d");
    EXPECT_EQ(resource.namespaces().size(), 2u);
}

TEST(ObjectDefinitionResourceTest, FullDocumentReadsBack)
{
    KVXObjectDefinitionResource resource(u"GlobalObjectDefinition", u"object definition");
    // The qualified call sets the id of the resource's own property set, written as the first
    // Properties element. The shared properties are a set of their own with the id S.
    resource.KVXPropertyContainer::setId(u"R");
    resource.addProperty(u"rp", u"1", KVXString(), KVXString(), KVXString());
    KVXPropertyContainer& shared = resource.sharedProperties();
    shared.setId(u"S");
    shared.addProperty(u"sp", u"2", u"cat", KVXString(), KVXString());

    auto* o1 = new KVXDefinedObject(u"o1");
    o1->addProperty(u"p", u"<&>", KVXString(), KVXString(), KVXString());
    // The object only refers to the shared set: its document entry carries the id S in refs and
    // does not repeat the properties.
    o1->referencePropertyContainer(&shared);
    auto* unnamed = new KVXDefinedObject(KVXString());
    auto* leaf = new KVXDefinedObject(u"leaf");
    // The second argument sets the order among the children. leaf with 0 is written before the
    // unnamed child with 1, although it is added later.
    o1->addChildObject(unnamed, 1);
    o1->addChildObject(leaf, 0);
    resource.addDefinedObject(o1, 0);
    // Being a child only puts an object's id in its parent's children attribute. The Object
    // element itself comes from adding it to the resource as well.
    resource.addDefinedObject(leaf, 0);
    resource.addDefinedObject(unnamed, 0);

    auto* instance = new KVXDefinedObjectInstance(7);
    instance->setObject(o1);
    instance->setNodes(u"n");
    instance->addChildObject(leaf, 0);
    resource.addDefinedObjectInstance(instance, 0);

    std::string bytes = document(resource);
    // Each id in children and refs is followed by a space. Group 1 is the id given to the unnamed
    // object where o1 lists it, group 2 the id on that object's own element, and group 3 the id of
    // the instance.
    std::regex form(std::string("<GlobalObjectDefinition>"
                                "<Properties id=\"R\"><Property name=\"rp\" value=\"1\"/></Properties>"
                                "<Properties id=\"S\"><Property name=\"sp\" value=\"2\" category=\"cat\"/></Properties>"
                                "<Objects>"
                                "<Object id=\"o1\" children=\"leaf (") +
                    kId +
                    ") \"><Properties id=\"o1\" refs=\"S \"><Property name=\"p\" value=\"&lt;&amp;&gt;\"/>"
                    "</Properties></Object>"
                    "<Object id=\"leaf\"/>"
                    "<Object id=\"(" +
                    kId +
                    ")\"/>"
                    "</Objects>"
                    "<Instances><Instance id=\"(" +
                    kId +
                    ")\" object=\"o1\" nodes=\"n\" children=\"leaf \"/></Instances>"
                    "</GlobalObjectDefinition>");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(bytes, m, form)) << bytes;
    // The parent is written before the child, so the id is made when the parent first needs it and
    // has to be reused for the child's own element. Otherwise the reference would point at
    // nothing.
    EXPECT_EQ(m[1].str(), m[2].str());
    EXPECT_EQ(wide(unnamed->id()), wide(KVXString(m[1].str().c_str())));
    EXPECT_EQ(wide(instance->objectId()), u"o1");
    expectWellFormed(bytes);

    // Ids given while writing stay: the next document is the same.
    EXPECT_EQ(document(resource), bytes);

    KVXObjectDefinition model(nullptr);
    kvxParse(bytes, model);
    // The two sets are R and S. The properties inside o1 belong to that object and are not counted
    // here.
    EXPECT_EQ(model.propertySets().size(), 2u);
    ASSERT_TRUE(model.findPropertySet(u"S"));
    EXPECT_EQ(wide((*model.findPropertySet(u"S")->properties)[0]->category()), u"cat");
    KVXDefinedObject* back = model.findObject(u"o1");
    ASSERT_TRUE(back);
    EXPECT_EQ(wide(back->findProperty(u"p", KVXString())->value()), u"<&>");
    ASSERT_EQ(back->propertyRefs().size(), 1u);
    EXPECT_EQ(wide(back->propertyRefs()[0]), u"S");
    EXPECT_EQ(model.objects().size(), 3u);
    // The instance was created without an id, so it can be looked up only by the one captured from
    // the written text.
    KVXDefinedObjectInstance* read = model.findInstance(KVXString(m[3].str().c_str()));
    ASSERT_TRUE(read);
    EXPECT_EQ(wide(read->objectId()), u"o1");
    EXPECT_EQ(read->childIds().size(), 1u);
}

TEST(ObjectDefinitionResourceTest, StreamsStayReadable)
{
    auto* resource = new KVXObjectDefinitionResource(u"GlobalObjectDefinition", u"object definition");
    // Taken while the resource is still empty. The object added next must not change what this
    // stream delivers.
    std::unique_ptr<KVXCore::KVXInputStream> first(resource->getInputStream(false));
    resource->addDefinedObject(new KVXDefinedObject(u"x"), 0);
    std::unique_ptr<KVXCore::KVXInputStream> second(resource->getInputStream(false));
    // Copied now, because the bytes are reached through the resource, which is deleted before the
    // comparison.
    std::string expected(reinterpret_cast<const char*>(resource->documentBytes()->data()),
                         resource->documentBytes()->size());
    // "<GlobalObjectDefinition/>" has 25 characters: the name's 22 and three for the brackets and
    // the slash.
    EXPECT_EQ(first->available(), 25u);
    // Both streams are read after this, so they must keep their bytes alive without the resource.
    delete resource;
    EXPECT_EQ(kvxReadStream(first.get()), "<GlobalObjectDefinition/>");
    EXPECT_EQ(kvxReadStream(second.get()), expected);
    EXPECT_EQ(expected, "<GlobalObjectDefinition><Objects><Object id=\"x\"/></Objects></GlobalObjectDefinition>");
}

TEST(ObjectDefinitionResourceTest, EntryForms)
{
    KVXObjectDefinitionResource resource(u"GlobalObjectDefinition", u"object definition");
    resource.setHref(u"od.xml");
    resource.addProperty(u"p", u"v", KVXString(), KVXString(), KVXString());
    resource.KVXPropertyContainer::setId(u"R");
    resource.addDefinedObject(new KVXDefinedObject(u"o"), 0);
    // With 0x10 and 0x41 only the short entry is written and its properties and objects are left
    // out; the flags change the prefix from kvx: to rIrez:. With 0xC0 the same object writes its
    // whole document.
    EXPECT_EQ(kvxSerialize(resource, 0x10),
              "<kvx:Resource role=\"object definition\" mime=\"text/xml\" href=\"od.xml\"/>");
    EXPECT_EQ(kvxSerialize(resource, 0x41),
              "<rIrez:Resource role=\"object definition\" mime=\"text/xml\" href=\"od.xml\"/>");
    // The document in the descriptor form carries the prefixes.
    EXPECT_EQ(kvxSerialize(resource, 0xC0),
              "<kvx:GlobalObjectDefinition><kvx:Properties id=\"R\"><kvx:Property name=\"p\" value=\"v\"/>"
              "</kvx:Properties><kvx:Objects><kvx:Object id=\"o\"/></kvx:Objects></kvx:GlobalObjectDefinition>");
}

TEST(ObjectDefinitionResourceTest, ObjectIndex)
{
    KVXDefinedObjectContainer container;
    auto* first = new KVXDefinedObject(u"same");
    auto* second = new KVXDefinedObject(u"same");
    auto* late = new KVXDefinedObject(u"late");
    // The second argument decides the place in the list: late is added first with 5 and still
    // comes after the two with 0, which keep the order they were added in.
    container.addDefinedObject(late, 5);
    container.addDefinedObject(first, 0);
    container.addDefinedObject(second, 0);
    // A null object is ignored, so the written list below has just three entries.
    container.addDefinedObject(nullptr, 0);
    // Both objects with the same id stay in the list, but a lookup by id gives the one added last.
    EXPECT_EQ(container.findObject(u"same"), second);
    EXPECT_EQ(container.findObject(u""), nullptr);
    KVXCore::KVXUUID ids;
    EXPECT_EQ(kvxSerialize(container.objectSerializer(), 0, &ids),
              "<Objects><Object id=\"same\"/><Object id=\"same\"/><Object id=\"late\"/></Objects>");

    // Taken out and handed back to the caller.
    container.removeDefinedObject(late);
    std::unique_ptr<KVXDefinedObject> back(late);
    EXPECT_EQ(container.findObject(u"late"), nullptr);
    EXPECT_EQ(container.definedObjects().size(), 2u);

    // An object that is not held still drops the index entry of its id.
    KVXDefinedObject stranger(u"same");
    container.removeDefinedObject(&stranger);
    EXPECT_EQ(container.findObject(u"same"), nullptr);
    EXPECT_EQ(container.definedObjects().size(), 2u);

    KVXDefinedObjectContainer empty;
    // Empty containers write nothing, so no bare Objects or Instances element appears in a
    // document.
    EXPECT_EQ(kvxSerialize(empty.objectSerializer(), 0), "");
    KVXDefinedObjectInstanceContainer instances;
    EXPECT_EQ(kvxSerialize(instances.instanceSerializer(), 0), "");
}

TEST(ObjectDefinitionResourceTest, DefinedObjectAttributes)
{
    KVXDefinedObject object{KVXString()};
    EXPECT_KVX_THROW(object.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
    // kvx:id and id are the same attribute and the first one counts. An object attribute means
    // nothing to a defined object, unlike an instance.
    object.parseAttributeList(KVXAttributeList{"kvx:id", "first", "id", "second", "object", "ignored"});
    EXPECT_EQ(wide(object.id()), u"first");
    object.addPropertyRef("r1");
    // A null reference is skipped, so only r1 and r2 are seen below. The cast selects the overload
    // for const char*.
    object.addPropertyRef(static_cast<const char*>(nullptr));
    object.addPropertyRef("r2");
    // Each call hands out an iterator that the caller must delete.
    KVXCore::KVXStringVectorIterator<>* refs = object.getPropertyRefs();
    std::vector<std::u16string> seen;
    for (; refs->valid(); refs->next())
        seen.push_back(wide(refs->get()));
    delete refs;
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"r1", u"r2"}));

    KVXDefinedObjectInstance instance(3);
    EXPECT_KVX_THROW(instance.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
    // zArezi:object is read as object. Where nodes and children are repeated, the first value
    // stays, so neither 3 nor c is taken. " a b " is split at its spaces into a and b, and the
    // spaces at either end add no empty id.
    instance.parseAttributeList(KVXAttributeList{"id", "x", "zArezi:object", "o", "nodes", "1 2", "nodes", "3",
                                                 "children", " a b ", "children", "c"});
    EXPECT_EQ(wide(instance.id()), u"x");
    EXPECT_EQ(wide(instance.objectId()), u"o");
    EXPECT_EQ(wide(instance.nodes()), u"1 2");
    ASSERT_EQ(instance.childIds().size(), 2u);
    EXPECT_EQ(wide(instance.childIds()[0]), u"a");
    EXPECT_EQ(instance.sequenceNumber(), 3);
    // The ids read from "children" are not written; children objects are.
    KVXCore::KVXUUID ids;
    EXPECT_EQ(kvxSerialize(instance, 0, &ids), "<Instance id=\"x\" object=\"o\" nodes=\"1 2\"/>");
    // These flags change the prefix of the element, while its attributes stay without one.
    EXPECT_EQ(kvxSerialize(instance, 0x42, &ids), "<zArezi:Instance id=\"x\" object=\"o\" nodes=\"1 2\"/>");

    KVXDefinedObjectInstance a(1), b(2);
    a.parseAttributeList(KVXAttributeList{"object", "o"});
    b.parseAttributeList(KVXAttributeList{"id", ""});
    // One instance had no id attribute and the other an empty one. Both must end up with a made id
    // of 22 characters, and the two must differ.
    EXPECT_EQ(a.id().chars(), 22u);
    EXPECT_EQ(b.id().chars(), 22u);
    EXPECT_NE(wide(a.id()), wide(b.id()));
}
