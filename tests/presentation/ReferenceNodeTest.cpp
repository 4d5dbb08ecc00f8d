/*
 * Checks reference nodes, which point at content elements, a resource, and property references
 * with a URI for each. Some tests compare the XML written in the presentation pass. Others run the
 * descriptor pass, which writes the ids of the contents behind the nodes into the resource that
 * holds the presentation. Much of the rest is about lifetime: property references, elements and
 * contents may be deleted while nodes still refer to them, and later passes must cope.
 */
#include "tests/presentation/PresentationTestSupport.h"

#include "kvx/package/content/Content.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/package/content/ContentElement.h"

#include <algorithm>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Joins the ids by blanks in the order the resource yields them; a resource with nothing
// registered gives an empty string.
std::string contentIds(const KVXResource& resource)
{
    std::string out;
    for (const KVXString& id : resource.contentIds().elements())
        out += (out.empty() ? "" : " ") + kvxText(id);
    return out;
}

TEST(ReferenceNodeTest, ReadsTheNodesAttributesAndItsOwn)
{
    KVXContentPresentationReferenceNode node;
    // The trailing blank in the element refs must survive, so the text is kept as read and not
    // split and rebuilt. The second uri is ignored because the first of a name wins.
    node.parseAttributeList(KVXAttributeList{"contentElementRefs", "e1 e2 ", "resourceURI", "resource=r", "uri",
                                             "u", "uri", "v", "id", "n", "hidden", "true", "expandedIconURI", "x"});
    EXPECT_EQ(kvxText(node.contentElementRefs()), "e1 e2 ");
    EXPECT_EQ(kvxText(node.resourceURI()), "resource=r");
    EXPECT_EQ(kvxText(node.uri()), "u");
    EXPECT_EQ(kvxText(node.id()), "n");
    EXPECT_TRUE(node.hidden());
    // What was read is written back unchanged, though no element is set.
    EXPECT_EQ(kvxWritten(node, kKVXXMLPresentation),
              "<ReferenceNode contentElementRefs=\"e1 e2 \" resourceURI=\"resource=r\" uri=\"u\" id=\"n\" "
              "hidden=\"true\" expandedIconURI=\"x\"/>");

    // A separate node, so the refusals cannot be influenced by the attributes already read above.
    KVXContentPresentationReferenceNode refused;
    EXPECT_KVX_THROW(refused.parseAttributeList(KVXAttributeList{"id", ""}), KVXCore::KVXInvalidArgumentException,
                     u"A null id cannot be assigned to a content presentation node");
    EXPECT_KVX_THROW(refused.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
}

TEST(ReferenceNodeTest, TheResourceURIIsMadeAtTheFirstWriteAndKept)
{
    KVXResource resource(u"model", u"3d streaming graphics", u"application/octet-stream", u"m.bin");
    KVXSection section(u"model", u"model_1", u"Model", nullptr);
    KVXContentPresentationReferenceNode node(u"", u"n");
    node.setResource(&resource);
    KVXCore::KVXUUID ids;
    // The resource has no object id before this write. Writing the node gives it one, and the URI
    // is built from it as "resource=" followed by the id.
    const std::string first = kvxSerialize(node, kKVXXMLPresentation, &ids);
    ASSERT_EQ(resource.objectId().chars(), 22u);
    EXPECT_EQ(first, "<ReferenceNode resourceURI=\"resource=" + kvxText(resource.objectId()) + "\" id=\"n\"/>");
    EXPECT_EQ(kvxSerialize(node, kKVXXMLPresentation, &ids), first);

    // Setting the resource again discards the URI kept from the first write; otherwise the section
    // could not appear in the next one. The section part comes first, then "&" and the resource
    // part.
    node.setResource(&resource, &section);
    kvxSerialize(node, kKVXXMLPresentation, &ids);
    EXPECT_EQ(kvxText(node.resourceURI()), "section=model_1&resource=" + kvxText(resource.objectId()));
    // A given URI wins; the section stays set but is not used.
    node.setResourceURI(u"given");
    EXPECT_EQ(kvxSerialize(node, kKVXXMLPresentation, &ids), "<ReferenceNode resourceURI=\"given\" id=\"n\"/>");
    // An empty URI counts as given: it is not rebuilt from the resource that is still set, and the
    // attribute is left out.
    node.setResourceURI(u"");
    EXPECT_EQ(kvxSerialize(node, kKVXXMLPresentation, &ids), "<ReferenceNode id=\"n\"/>");
}

TEST(ReferenceNodeTest, PropertyReferenceURIsByObjectFirstInTheOrderGivenThenById)
{
    std::vector<std::unique_ptr<KVXPropertyReference>> references;
    for (const char16_t* id : {u"a", u"b", u"c", u"d"})
        references.emplace_back(new KVXPropertyReference(id));
    // Given in falling address order: the written order must not follow the addresses.
    std::vector<KVXPropertyReference*> given;
    for (auto& r : references)
        given.push_back(r.get());
    // Falling addresses are the opposite of what a container ordered by pointer would yield, so
    // such an order would fail the comparison. The pointers are compared as integers because the
    // objects are separate allocations.
    std::sort(given.begin(), given.end(), [](KVXPropertyReference* x, KVXPropertyReference* y) {
        return reinterpret_cast<uintptr_t>(x) > reinterpret_cast<uintptr_t>(y);
    });
    KVXContentPresentationReferenceNode node(u"", u"n");
    // Set by id before any object and in the order z, a. They must still be written after the
    // objects, and as a, z.
    node.setPropertyReferenceURI(u"z", u"by-id-z");
    node.setPropertyReferenceURI(u"a", u"by-id-a");
    std::string expected = "<ReferenceNode id=\"n\"><PropertyReferenceURIs>";
    for (KVXPropertyReference* r : given) {
        node.setPropertyReferenceURI(r, u"first");
        // The second call replaces "first" without adding an entry or moving the reference, so
        // each object appears once, at its first place.
        node.setPropertyReferenceURI(r, KVXString(("of-" + kvxText(r->id())).c_str()));
        expected += "<PropertyReferenceURI propertyReferenceID=\"" + kvxText(r->id()) + "\" uri=\"of-" +
                    kvxText(r->id()) + "\"/>";
    }
    expected += "<PropertyReferenceURI propertyReferenceID=\"a\" uri=\"by-id-a\"/>"
                "<PropertyReferenceURI propertyReferenceID=\"z\" uri=\"by-id-z\"/>"
                "</PropertyReferenceURIs></ReferenceNode>";
    EXPECT_EQ(kvxWritten(node, kKVXXMLPresentation), expected);
    EXPECT_EQ(kvxWritten(node, kKVXXMLPresentation), expected);

    // The object's URI wins over the id's; the id is the reference's current one.
    EXPECT_EQ(kvxText(node.getPropertyReferenceURI(references[0].get())), "of-a");
    KVXPropertyReference other(u"z");
    EXPECT_EQ(kvxText(node.getPropertyReferenceURI(&other)), "by-id-z");
    // With the id changed to y, neither the object nor its id matches an entry, and the answer is
    // an empty string. A null reference gives the same.
    other.setID(u"y");
    EXPECT_EQ(kvxText(node.getPropertyReferenceURI(&other)), "");
    EXPECT_EQ(kvxText(node.getPropertyReferenceURI(nullptr)), "");

    // Attributes only, as a subclass writes itself: no URIs.
    KVXCore::KVXUUID ids;
    EXPECT_EQ(kvxSerialize(
                  [&](KVXXMLSerializer& s) {
                      // With the element already started by the caller, the node adds its
                      // attributes only; the property reference URIs are child elements and stay
                      // out.
                      s.startElement(u"ModelViewNode");
                      node.serializeXML(s, kKVXXMLPresentation | kKVXXMLElementStarted);
                      s.endElement();
                  },
                  &ids),
              "<ModelViewNode id=\"n\"/>");
}

TEST(ReferenceNodeTest, PropertyReferenceURIsAreCheckedAndAReferenceWithoutIdTakesOne)
{
    KVXContentPresentationReferenceNode node(u"", u"n");
    KVXPropertyReference unnamed;
    EXPECT_KVX_THROW(node.setPropertyReferenceURI(&unnamed, u""), KVXCore::KVXInvalidArgumentException,
                     u"URI cannot be a null string");
    try {
        node.setPropertyReferenceURI(u"id", u"");
    } catch (const KVXCore::KVXException& e) {
        EXPECT_STREQ(e.function(), "KVXToolkit::KVXContentPresentationReferenceNode::setPropertyReferenceURI");
    }
    // The cast selects the overload that takes an object rather than an id.
    EXPECT_ANY_THROW(node.setPropertyReferenceURI(static_cast<KVXPropertyReference*>(nullptr), u"u"));
    // None of the refused calls may leave an entry behind, as one would bring the
    // PropertyReferenceURIs wrapper into the output.
    EXPECT_EQ(kvxWritten(node, kKVXXMLPresentation), "<ReferenceNode id=\"n\"/>");

    node.setPropertyReferenceURI(&unnamed, u"u");
    KVXCore::KVXUUID ids;
    // Writing the node gives the reference its id, because the entry needs one to name it. The id
    // is stored in the reference itself, so the next write repeats it.
    const std::string written = kvxSerialize(node, kKVXXMLPresentation, &ids);
    ASSERT_EQ(unnamed.id().chars(), 22u);
    EXPECT_NE(written.find("propertyReferenceID=\"" + kvxText(unnamed.id()) + "\" uri=\"u\""), std::string::npos);
    EXPECT_EQ(kvxSerialize(node, kKVXXMLPresentation, &ids), written);
}

TEST(ReferenceNodeTest, ADeletedPropertyReferenceTakesItsURIWithIt)
{
    KVXContentPresentationView view(u"", u"v");
    auto* kept = new KVXPropertyReference(u"kept");
    auto* gone = new KVXPropertyReference(u"gone");
    kept->setReference(u"k", u"", u"");
    gone->setReference(u"g", u"", u"");
    view.addPropertyReference(kept);
    view.addPropertyReference(gone);
    auto* node = new KVXContentPresentationReferenceNode(u"", u"n");
    view.addNode(node);
    node->setPropertyReferenceURI(gone, u"g-uri");
    node->setPropertyReferenceURI(kept, u"k-uri");
    // Removed and deleted by the view, which does not itself hold the URI. The node must drop its
    // entry, or the write below would ask a deleted object for its id.
    view.removePropertyReference(gone, true);
    const std::string written = kvxWritten(*node, kKVXXMLPresentation);
    EXPECT_EQ(written, "<ReferenceNode id=\"n\"><PropertyReferenceURIs>"
                       "<PropertyReferenceURI propertyReferenceID=\"kept\" uri=\"k-uri\"/>"
                       "</PropertyReferenceURIs></ReferenceNode>");
    // The view deletes its nodes and references in either order without harm.
}

// A presentation held by a resource, with a view whose nodes reference elements.
struct DescriptorFixture {
    // The resource holds the presentation and the presentation holds the view, so the view pointer
    // here is only borrowed.
    KVXTestPresentationResource resource;
    KVXContentPresentationView* view;
    DescriptorFixture()
    {
        auto* presentation = new KVXContentPresentation(u"", u"p");
        view = new KVXContentPresentationView(u"", u"v");
        presentation->addView(view);
        resource.addPresentation(presentation);
    }
    // The returned text is ignored; what counts is the content ids the pass leaves in the
    // resource.
    void pass() { kvxWritten(resource.containerSerializer(), kKVXXMLDescriptor | kKVXXMLElementStarted); }
};

TEST(ReferenceNodeTest, TheDescriptorPassRegistersEachContentOnce)
{
    // Declared first and so destroyed last: the elements and contents below go away while the
    // nodes still point at them.
    DescriptorFixture f;
    KVXContent first(&kvxContentManager(), u"C1"), second(&kvxContentManager(), u"C2");
    // Two elements share C1, which must be listed once, and the loose one has no content and adds
    // nothing.
    KVXContentElement a(u"a", &first), b(u"b", &first), c(u"c", &second), loose(u"l");
    auto* plain = new KVXContentPresentationNode(u"", u"plain");
    f.view->addNode(plain);
    const std::vector<KVXContentElement*> elements{&a, &b, &loose, &c};
    for (size_t i = 0; i < elements.size(); ++i) {
        auto* node = new KVXContentPresentationReferenceNode();
        node->setContentElement(elements[i]);
        // At any depth, below plain nodes too.
        (i % 2 ? static_cast<KVXContentPresentationNodeContainer*>(plain) : f.view)->addNode(node);
    }
    f.pass();
    EXPECT_EQ(contentIds(f.resource), "C1 C2");
    // A repeated pass must not list the contents a second time.
    f.pass();
    EXPECT_EQ(contentIds(f.resource), "C1 C2");
    KVXContentPresentationReferenceNode lone;
    EXPECT_KVX_THROW(lone.setContentElement(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"A non-null content element must be provided");
}

TEST(ReferenceNodeTest, OnlyTheDescriptorPassRegistersAndOnlyWithAResource)
{
    DescriptorFixture f;
    KVXContent content(&kvxContentManager(), u"C");
    KVXContentElement element(u"e", &content);
    auto* node = new KVXContentPresentationReferenceNode(u"", u"n");
    node->setContentElement(&element);
    f.view->addNode(node);
    kvxWritten(f.resource.containerSerializer(), kKVXXMLPresentation);
    // With both flags set the pass counts as a presentation write, so it registers nothing either.
    kvxWritten(f.resource.containerSerializer(), kKVXXMLPresentation | kKVXXMLDescriptor);
    EXPECT_EQ(contentIds(f.resource), "");
    // A presentation held by a container that is no resource registers nowhere.
    KVXContentPresentationContainer plain;
    // The view's container is the presentation. Adding it to this container takes it from the
    // resource, so the descriptor pass over the resource no longer meets the node, and the one
    // over this container has no resource to register with.
    plain.addPresentation(f.view->getContainer() ? static_cast<KVXContentPresentation*>(f.view->getContainer())
                                                 : nullptr);
    f.pass();
    kvxWritten(plain.containerSerializer(), kKVXXMLDescriptor);
    EXPECT_EQ(contentIds(f.resource), "");
}

TEST(ReferenceNodeTest, NeitherFlagVisitsNoChildren)
{
    DescriptorFixture f;
    KVXContent content(&kvxContentManager(), u"C");
    KVXContentElement element(u"e", &content);
    auto* outer = new KVXContentPresentationReferenceNode(u"", u"outer");
    auto* inner = new KVXContentPresentationReferenceNode(u"", u"inner");
    inner->setContentElement(&element);
    outer->addNode(inner);
    f.view->addNode(outer);
    // The outer node has no element of its own, so C can only come from visiting the inner one,
    // and the manifest flag must not do that.
    kvxWritten(*outer, kKVXXMLManifest);
    EXPECT_EQ(contentIds(f.resource), "");
    // Only the outer node is written, not the resource, so the resource has to be found upwards
    // through the view and the presentation.
    kvxWritten(*outer, kKVXXMLDescriptor);
    EXPECT_EQ(contentIds(f.resource), "C");
}

TEST(ReferenceNodeTest, ElementsAndContentsMayGoWhileNodesPointAtThem)
{
    DescriptorFixture f;
    KVXContentManager manager;
    auto* unloaded = new KVXContent(&manager, u"kept");
    auto* deleted = new KVXContent(&manager, u"deleted");
    // The content's unload deletes its elements; the node still knows the
    // element's id and the content it draws on.
    auto* element = new KVXContentElement(u"e", unloaded);
    auto* elementOfDeleted = new KVXContentElement(u"f", deleted);
    auto* one = new KVXContentPresentationReferenceNode(u"", u"one");
    auto* two = new KVXContentPresentationReferenceNode(u"", u"two");
    one->setContentElement(element);
    two->setContentElement(elementOfDeleted);
    f.view->addNode(one);
    f.view->addNode(two);
    // The elements go first, then one of the two contents, which leaves a node whose element is
    // gone but whose content lives, and one that has lost both.
    delete element;
    delete elementOfDeleted;
    delete deleted;
    f.pass();
    EXPECT_EQ(contentIds(f.resource), "kept");
    // The refs text still names the element f although both it and its content are deleted, so the
    // id must have been copied into the node.
    EXPECT_EQ(kvxText(two->contentElementRefs()), "f");
    // A content deleted after the nodes: they unobserve nothing that is gone.
    delete unloaded;
    // No result is compared here; with both contents gone it is enough that the pass runs through.
    f.pass();
}

} // namespace
