/*
 * Checks that presentation documents survive being written and read. One test builds a tree in
 * memory, writes it twice, reads it back and writes it again, expecting identical bytes each time.
 * The other lets a Python script make a document, reads and rewrites it here, and has a second
 * script compare the two trees. Both tests pass one id generator to every write they make, so
 * objects without ids can be given one on the way out.
 */
#include "tests/presentation/PresentationTestSupport.h"

#include "kvx/package/content/Content.h"
#include "kvx/package/content/ContentElement.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// A tree with every kind of object and attribute, texts that need escaping,
// and objects without ids that take theirs at the first write.
void buildTree(KVXContentPresentationContainer& presentations, KVXResource& icon, KVXContentElement& element)
{
    auto* presentation = new KVXContentPresentation(u"Plan <\u00e9tage> & \"coupe\"");
    presentations.addPresentation(presentation);
    // The house symbol lies above U+FFFF and takes two UTF-16 units, so the text also tests
    // surrogate pairs.
    auto* view = new KVXContentPresentationView(u"Vue \U0001F3E0");
    view->setPropertySetID(u"set-1", false);
    view->setHidden(true);
    presentation->addView(view);
    auto* reference = new KVXPropertyReference();
    reference->setReferenceWithSchemaID(u"schema", u"width", u"size", u"Width");
    view->addPropertyReference(reference);
    auto* top = new KVXContentPresentationReferenceNode(u"Top");
    // The tree only refers to the element and the icon, which belong to the caller. The
    // presentations, views, nodes and the property reference are handed over to their parents.
    top->setContentElement(&element);
    top->setResource(&icon);
    top->setURI(u"http://example.invalid/?a=1&b=2");
    // Keyed by the reference object, which was given no id of its own here. The child node below
    // uses a plain id string instead.
    top->setPropertyReferenceURI(reference, u"ref-uri");
    top->setExclusivity(true);
    view->addNode(top);
    // Read back, every URI is kept by id; one map per node keeps the order.
    auto* child = new KVXContentPresentationReferenceNode(u"Child");
    child->setPropertyReferenceURI(u"by-id", u"id-uri");
    child->setDefaultIconResource(&icon);
    child->setExpandedIconURI(u"x.png");
    top->addChild(child);
    child->addChild(new KVXContentPresentationNode(u"Grandchild"));
    // A view without nodes and a presentation without views bring empty lists into the document.
    presentation->addView(new KVXContentPresentationView(u"Second"));
    presentations.addPresentation(new KVXContentPresentation(u"Empty"));
}

TEST(DocumentTest, WritingATreeTwiceGivesTheSameWellFormedBytesAndReadsBackTheSame)
{
    // Declared before the resource that holds the tree, so the icon, the content and the element
    // are destroyed after the objects that refer to them.
    KVXResource icon(u"icon", u"icon", u"image/png", u"i.png");
    KVXContent content(&kvxContentManager(), u"C");
    KVXContentElement element(u"el", &content);
    KVXTestPresentationResource resource;
    buildTree(resource, icon, element);

    KVXCore::KVXUUID ids;
    const std::string first = kvxPresentationDocument(resource, &ids);
    // The first write gave ids to the objects that lacked them. The second must find those ids and
    // not draw new ones, or the bytes would differ.
    EXPECT_EQ(kvxPresentationDocument(resource, &ids), first);
    EXPECT_TRUE(kvxWellFormedForBoth(first)) << first;
    EXPECT_NE(first.find("<Presentations><Presentation id="), std::string::npos);
    EXPECT_EQ(first.find("kvx:"), std::string::npos) << "no prefix in the presentation document";

    // Reads into a bare container, so the third document comes purely from what was read.
    KVXContentPresentationContainer read;
    kvxReadPresentations(first, read);
    EXPECT_EQ(kvxPresentationDocument(read, &ids), first);
}

// The document Python's ElementTree writes from the element and attribute
// names alone, read in and written again by us, is the same tree for Python.
TEST(DocumentTest, ADocumentPythonWritesReadsAndWritesBackAsTheSameTree)
{
    KVXTestTempDir dir;
    const std::string made = dir.file("made.xml"), ours = dir.file("ours.xml");
    // A raw string, so the escape in the label reaches Python unchanged and is decoded there.
    // Several optional attributes are left out on purpose of variety: r2 has no label, n3 and v2
    // have only an id.
    const std::string script = R"PY(
import sys, xml.etree.ElementTree as ET
def el(parent, tag, **attrs):
    e = ET.SubElement(parent, tag)
    for k, v in attrs.items():
        e.set(k, v)
    return e
root = ET.Element("ContentPresentation", version="1.0")
ps = el(root, "Presentations")
p = el(ps, "Presentation", id="p1", label="Plan & <coupe> \u00e9")
vs = el(p, "Views")
v = el(vs, "View", id="v1", label="View", schemaId="sc", useDefaultPropertyIfMissing="true", hidden="true")
prs = el(v, "PropertyReferences")
el(prs, "PropertyReference", id="r1", setId="s", name="width", category="size", label="W")
el(prs, "PropertyReference", id="r2", name="height")
ns = el(v, "Nodes")
rn = el(ns, "ReferenceNode", contentElementRefs="e1 e2 ", resourceURI="section=a&resource=b", uri="u",
        id="n1", label="Top", exclusivity="true", hidden="true", defaultIconURI="d", activeIconURI="a",
        expandedIconURI="e")
cns = el(rn, "Nodes")
n2 = el(cns, "Node", id="n2", label="Child")
el(el(n2, "Nodes"), "Node", id="n3")
uris = el(rn, "PropertyReferenceURIs")
el(uris, "PropertyReferenceURI", propertyReferenceID="r1", uri="one")
el(uris, "PropertyReferenceURI", propertyReferenceID="r2", uri="two")
el(vs, "View", id="v2")
ET.ElementTree(root).write(sys.argv[1], encoding="utf-8")
)PY";
    const std::string writer = dir.file("make.py");
    kvxWriteFile(writer, script);
    // Needs an ASSERT, because without the file made by the script there is nothing to read or
    // compare.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + writer + " " + made).c_str()), 0);

    KVXContentPresentationContainer read;
    kvxReadPresentations(kvxReadFile(made), read);
    KVXCore::KVXUUID ids;
    kvxWriteFile(ours, kvxPresentationDocument(read, &ids));

    // Reduces each element to its tag, its attributes and its children. Attributes are compared as
    // a dictionary, so their order doesn't matter, while the order of children does. Text between
    // elements is not compared.
    const std::string compare = R"PY(
import sys, xml.etree.ElementTree as ET
def shape(e):
    return (e.tag, dict(e.attrib), [shape(c) for c in e])
a, b = (shape(ET.parse(p).getroot()) for p in sys.argv[1:3])
sys.exit(0 if a == b else 1)
)PY";
    const std::string comparer = dir.file("compare.py");
    kvxWriteFile(comparer, compare);
    // Exit code 0 means equal trees. A file that Python can't parse ends the script with an error
    // and fails here too, and both documents are then printed.
    EXPECT_EQ(std::system(("/usr/bin/python3 " + comparer + " " + made + " " + ours).c_str()), 0)
        << kvxReadFile(made) << "\n" << kvxReadFile(ours);
}

} // namespace
