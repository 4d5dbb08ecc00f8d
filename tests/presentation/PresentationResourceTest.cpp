// The content presentation resource: its document, its descriptor element,
// the index of views and nodes, and reading that changes nothing unless it
// completes.
#include "tests/package/SectionTestSupport.h"
#include "tests/presentation/SceneTestSupport.h"

#include "kvx/package/content/Content.h"
#include "kvx/package/content/ContentElement.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/package/content/Property.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// The attributes follow the element name directly, so a caller that passes some must begin them
// with a space.
std::string presentationsDocument(const std::string& presentations, const std::string& rootAttributes = "")
{
    return "<ContentPresentation" + rootAttributes + "><Presentations>" + presentations +
           "</Presentations></ContentPresentation>";
}

// Views may be empty. The presentation is then written back as a single empty element, which is
// the form the expected texts below use.
std::string presentation(const std::string& id, const std::string& views)
{
    return "<Presentation id=\"" + id + "\"><Views>" + views + "</Views></Presentation>";
}

// Takes the markup of the view's direct children. Nested nodes bring their own Nodes element.
std::string view(const std::string& id, const std::string& nodes)
{
    return "<View id=\"" + id + "\"><Nodes>" + nodes + "</Nodes></View>";
}

// Ids of every node the resource's index lists, nested ones included, in the order they were
// entered. That is the order of their end tags, so children stand before their parents.
std::string listed(KVXContentPresentationResource& resource)
{
    return kvxIds(resource.getNodes());
}

TEST(PresentationResource, WithoutPresentationsItsBytesAreThePackageEntrys)
{
    // Declared before the resource that is given its address, so it is still there when the
    // resource is destroyed.
    KVXTestPackageReader package;
    package.entries[u"S\\cp.xml"] = "bytes as stored";
    KVXContentPresentationResource resource(&package);
    resource.setHref(u"S\\cp.xml");
    EXPECT_EQ(kvxDrained(resource.getInputStream(false)), "bytes as stored");
    EXPECT_EQ(kvxDrained(resource.getInputStream(false)), "bytes as stored") << "asked anew each time";

    // One that held presentations writes its document, also once they are gone.
    kvxReadInto(resource, presentationsDocument(presentation("p", "")));
    // Having read presentations, the resource has a document of its own and no longer offers the
    // stored entry.
    EXPECT_TRUE(resource.madeAnew());
    KVXCore::tZipStoredEntry stored;
    EXPECT_EQ(resource.getStoredInputStream(KVXString(), stored), nullptr);
    // Taken while "p" is still held but drained only after "p" is deleted, to show that the stream
    // does not read from the live tree.
    KVXCore::KVXInputStream* earlier = resource.getInputStream(false);
    std::unique_ptr<KVXContentPresentationContainer::ElementIterator> all(resource.getPresentations());
    // The iterator still stands on the presentation deleted here, so it must not be asked for it
    // again.
    resource.removePresentation(all->get(), true);
    // An empty document, not the package's bytes: losing the last presentation does not turn the
    // resource back into one that was never read.
    EXPECT_EQ(kvxDrained(resource.getInputStream(false)), "<ContentPresentation version=\"1.0\"/>");
    // A stream handed out earlier still reads what it was made of.
    EXPECT_EQ(kvxDrained(earlier), "<ContentPresentation version=\"1.0\"><Presentations><Presentation id=\"p\"/>"
                                 "</Presentations></ContentPresentation>");
}

TEST(PresentationResource, TheDocumentRootDeclaresTheNamespacesInPrefixOrderAndTheVersion)
{
    KVXTestPresentationResource resource;
    resource.addPresentation(new KVXContentPresentation(u"", u"p"));
    EXPECT_EQ(kvxDocumentOf(resource), "<ContentPresentation version=\"1.0\"><Presentations><Presentation id=\"p\"/>"
                                       "</Presentations></ContentPresentation>");
    // Entered as b, then a, so that the order in the written root can only come from sorting by
    // prefix.
    resource.addNamespace(u"b", u"urn:b");
    resource.addNamespace(u"a", u"urn:a");
    // Caught by hand because the message is checked as well as the type. The prefix is refused
    // even though it comes with a different URI.
    try {
        resource.addNamespace(u"b", u"urn:other");
        FAIL() << "a prefix defined twice";
    } catch (const KVXCore::KVXUnexpectedException& e) {
        EXPECT_EQ(narrow(wide(e.message())), "This namespace has already been defined.");
    }
    // A prefix may not carry its colon.
    EXPECT_THROW(resource.addNamespace(u"kvx:", u"urn:k"), KVXCore::KVXInvalidArgumentException);
    // Matching at position 0 means the document begins with exactly this root. The refused calls
    // left nothing behind: b is still "urn:b" and there is no third declaration.
    EXPECT_EQ(kvxDocumentOf(resource).find("<ContentPresentation xmlns:a=\"urn:a\" xmlns:b=\"urn:b\" version=\"1.0\">"),
              0u);
}

TEST(PresentationResource, ReadingKeepsTheRootsDeclarationsButNotItsVersion)
{
    KVXTestPresentationResource resource;
    kvxReadInto(resource, presentationsDocument(presentation("p", ""), " version=\"2.5\" xmlns:z=\"urn:z\" "
                                                                       "xmlns:a=\"urn:a\" xmlns:Data:=\"urn:d\""));
    // The version is this writer's own, so 2.5 becomes 1.0. The prefix ending in a colon, which
    // addNamespace refuses with an exception, is dropped here without failing the read.
    EXPECT_EQ(kvxDocumentOf(resource), "<ContentPresentation xmlns:a=\"urn:a\" xmlns:z=\"urn:z\" version=\"1.0\">"
                                       "<Presentations><Presentation id=\"p\"/></Presentations></ContentPresentation>");
}

TEST(PresentationResource, TheIndexFindsWhatWasReadLast)
{
    KVXTestPresentationResource resource;
    kvxReadInto(resource,
                presentationsDocument(presentation(
                    "p", view("v1", "<Node id=\"same\"><Nodes><Node id=\"a\"/></Nodes></Node>") +
                             view("v2", "<ReferenceNode id=\"b\"><Nodes><ModelViewNode id=\"same\"/></Nodes>"
                                        "</ReferenceNode>"))));
    // In the first view "a" ends before the node around it, and in the second the model view node
    // ends before "b". Both nodes called "same" stay listed, though an id can answer only one of
    // them.
    EXPECT_EQ(listed(resource), "a same same b");
    KVXContentPresentationNode* found = resource.getNode(u"same");
    ASSERT_TRUE(found);
    // The two nodes of this id differ in type, so the cast tells which one answered: the model
    // view node, entered second.
    EXPECT_TRUE(dynamic_cast<KVXContentPresentationModelViewNode*>(found));
    ASSERT_TRUE(resource.getView(u"v2"));
    EXPECT_EQ(resource.getView(u"v2")->id(), u"v2");
    EXPECT_FALSE(resource.getNode(u"none"));
    EXPECT_FALSE(resource.getView(u"none"));
}

// Nothing the index hands out is ever freed: objects replaced or deleted
// leave it, and so does a presentation removed without being deleted.
TEST(PresentationResource, TheIndexLetsGoOfWhatLeavesTheResource)
{
    KVXTestPresentationResource resource;
    // Two presentations of one id, and in the second two views and two sibling nodes of one id.
    kvxReadInto(resource,
                presentationsDocument(presentation("p", view("old-view", "<Node id=\"first\"/>")) +
                                      presentation("p", view("v", "<Node id=\"n\"><Nodes><Node id=\"gone\"/>"
                                                                  "</Nodes></Node><Node id=\"n\"/>") +
                                                            view("v", "<Node id=\"kept\"/>"))));
    // The second "p" replaced the first, taking "old-view" and "first" with it. Within it the
    // second "v" replaced the first, which takes both "n" nodes. "gone" had already left with the
    // first "n".
    EXPECT_EQ(resource.elementCount(), 1u);
    EXPECT_FALSE(resource.getNode(u"first"));
    EXPECT_FALSE(resource.getView(u"old-view"));
    EXPECT_FALSE(resource.getNode(u"gone"));
    EXPECT_FALSE(resource.getNode(u"n"));
    EXPECT_EQ(listed(resource), "kept");
    ASSERT_TRUE(resource.getView(u"v"));
    EXPECT_EQ(kvxIds(resource.getView(u"v")->getNodes()), "kept");

    // Deleted by hand.
    KVXContentPresentationView* held = resource.getView(u"v");
    // The view does the deleting and the resource is not told by the caller, yet the index must
    // drop the node.
    held->removeNode(resource.getNode(u"kept"), true);
    EXPECT_FALSE(resource.getNode(u"kept"));

    // Removed, not deleted: still whole, but no longer the resource's.
    kvxReadInto(resource, presentationsDocument(presentation("q", view("w", "<Node id=\"x\"/>"))));
    // Reading adds to what is held, so "p" from the first document is still there and comes first.
    // One step leads to "q".
    std::unique_ptr<KVXContentPresentationContainer::ElementIterator> all(resource.getPresentations());
    all->next();
    // Removing with false leaves the object to the caller, so it is owned here and freed at the
    // end of the test.
    std::unique_ptr<KVXContentPresentation> removed(all->get());
    resource.removePresentation(removed.get(), false);
    EXPECT_FALSE(resource.getNode(u"x"));
    EXPECT_FALSE(resource.getView(u"w"));
    // The removed presentation keeps its view. Only the resource's index has let go of it.
    EXPECT_EQ(kvxIds(removed->getViews()), "w");

    // Replaced by one of the same id.
    resource.addPresentation(new KVXContentPresentation(u"", u"p"));
    EXPECT_FALSE(resource.getView(u"v"));
    // The new "p" has no views, and "x" left with "q", so no node remains.
    EXPECT_EQ(listed(resource), "");
}

// When the object of an id read last goes, an earlier one of that id that
// is still held answers for it again: every node listed and every view held
// is found by its id.
TEST(PresentationResource, WhatIsStillHeldIsFoundWhenTheLatestOfItsIdGoes)
{
    // The ids are the same on purpose, so the label is what shows which object answered.
    const std::string keptNode = "<Node id=\"n1\" label=\"kept\"/>";
    const std::string keptView = "<View id=\"v\" label=\"kept\"/>";
    // Each document enters the labelled object first, then a second one of the same id, then
    // something that replaces the holder of the second. In the first case "p2" brings another "n1"
    // and an empty "p2" removes it, so the "n1" of "p1" must answer again.
    const struct {
        const char* what;
        std::string document;
        bool isView;
    } cases[] = {
        {"a presentation replaced takes the latest node of the id",
         presentation("p1", view("a", keptNode)) + presentation("p2", view("b", "<Node id=\"n1\"/>")) +
             presentation("p2", ""),
         false},
        {"a view replaced takes the latest node of the id",
         presentation("p", view("a", keptNode) + view("b", "<Node id=\"n1\"/>") + view("b", "")), false},
        {"a node replaced takes its child, the latest node of the id",
         presentation("p", view("a", keptNode) + view("b", "<Node id=\"m\"><Nodes><Node id=\"n1\"/></Nodes></Node>"
                                                           "<Node id=\"m\"/>")),
         false},
        {"a presentation replaced takes the latest view of the id",
         presentation("p1", keptView) + presentation("p2", "<View id=\"v\"/>") + presentation("p2", ""), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KVXTestPresentationResource resource;
        kvxReadInto(resource, presentationsDocument(c.document));
        if (c.isView) {
            KVXContentPresentationView* found = resource.getView(u"v");
            // A missing object is compared as "none", so the check fails with a readable text
            // where a null pointer would otherwise be followed.
            EXPECT_EQ(found ? kvxText(found->label()) : "none", "kept");
            continue;
        }
        // Only the start of the list is compared, because the cases differ after it: the node case
        // also lists the second "m" and gives "n1 m", while the other two give "n1".
        EXPECT_EQ(listed(resource).find("n1"), 0u);
        KVXContentPresentationNode* found = resource.getNode(u"n1");
        EXPECT_EQ(found ? kvxText(found->label()) : "none", "kept");
    }

    // The latest deleted by hand, or removed with its presentation.
    KVXTestPresentationResource resource;
    // Three nodes "n1" in views a, b and c, and two views "v" in p2 and p3. The labelled node is
    // the oldest of its id, and the labelled view is the older of the two.
    kvxReadInto(resource, presentationsDocument(presentation("p1", view("a", keptNode)) +
                                                presentation("p2", view("b", "<Node id=\"n1\"/>") + keptView) +
                                                presentation("p3", view("c", "<Node id=\"n1\"/>") +
                                                                       "<View id=\"v\"/>")));
    KVXContentPresentationNode* latest = resource.getNode(u"n1");
    ASSERT_TRUE(latest);
    // The latest "n1" lies directly in view "c", so it is removed through that view.
    resource.getView(u"c")->removeNode(latest, true);
    ASSERT_TRUE(resource.getNode(u"n1"));
    // The next newest answers, not the oldest. Neither has been asked for before, so its container
    // is used to identify it.
    EXPECT_EQ(resource.getNode(u"n1")->getContainer(), resource.getView(u"b"));
    std::unique_ptr<KVXContentPresentationContainer::ElementIterator> all(resource.getPresentations());
    // Stops at "p2" or at the end. valid() is asked first so that get() is never called past the
    // last presentation, and the assertion below tells the two endings apart.
    for (; all->valid() && all->get()->id() != u"p2"; all->next()) {
    }
    ASSERT_TRUE(all->valid());
    std::unique_ptr<KVXContentPresentation> removed(all->get());
    resource.removePresentation(removed.get(), false);
    ASSERT_TRUE(resource.getNode(u"n1"));
    // With "p2" gone its "n1" is out of the index though not freed, which leaves the labelled one
    // of "p1".
    EXPECT_EQ(kvxText(resource.getNode(u"n1")->label()), "kept");
    ASSERT_TRUE(resource.getView(u"v"));
    EXPECT_NE(kvxText(resource.getView(u"v")->label()), "kept") << "the view of p3, read last, still answers";
    // One entry is left of three: one was deleted and one went with its presentation.
    EXPECT_EQ(listed(resource), "n1");
}

// A document that breaks off, even after whole presentations or after its
// root has ended, changes nothing: not the presentations held, not the index, not the namespaces.
TEST(PresentationResource, AReadThatFailsChangesNothing)
{
    KVXTestPresentationResource resource;
    kvxReadInto(resource, presentationsDocument(presentation("p", view("v", "<Node id=\"n\"/>"))));
    // The whole document, root included, so comparing with it later covers the namespaces as well
    // as the tree.
    const std::string before = kvxDocumentOf(resource);
    // The first presentation is sound and has the id of the one held. Had it been joined as soon
    // as it was read, it would have replaced "p" before the empty id in "q" raised.
    const std::string broken =
        presentationsDocument(presentation("p", view("v2", "<Node id=\"m\"/>")) +
                                  presentation("q", view("w", "<Node id=\"\"/>")),
                              " xmlns:z=\"urn:z\"");
    EXPECT_THROW(kvxReadInto(resource, broken), KVXCore::KVXInvalidArgumentException);
    const std::string whole =
        presentationsDocument(presentation("p", view("v2", "<Node id=\"m\"/>")) + presentation("q", ""),
                              " xmlns:z=\"urn:z\"");
    // The root's end tag is 22 characters long, so cutting 20 leaves its first two. Every
    // presentation has ended by then and only the root is still open.
    EXPECT_THROW(kvxReadInto(resource, whole.substr(0, whole.size() - 20)), KVXCore::KVXIOException);
    // Whole up to its root's end, and then junk: the parse still fails.
    EXPECT_THROW(kvxReadInto(resource, whole + "junk"), KVXCore::KVXIOException);
    // Checked once after all three failures, so any one of them that left a presentation or the z
    // namespace behind would show.
    EXPECT_EQ(kvxDocumentOf(resource), before);
    EXPECT_EQ(listed(resource), "n");
    EXPECT_FALSE(resource.getView(u"v2"));
    EXPECT_TRUE(resource.getNode(u"n"));
}

TEST(PresentationResource, TheDescriptorElementListsTheContentsDrawnOnAndKeepsTheProperties)
{
    // The manager, content and element are declared before the resource whose reference node
    // points at the element, so they outlive it.
    KVXContentManager manager;
    KVXContent content(&manager, u"C9");
    KVXContentElement element(u"el", &content);
    KVXTestPresentationResource resource;
    resource.setTitle(u"Views");
    resource.setObjectId(u"cp1");
    resource.addProperty(KVXString(u"k"), KVXString(u"v"), KVXString(u"c"), KVXString(), KVXString());
    auto* p = new KVXContentPresentation(u"", u"p");
    resource.addPresentation(p);
    auto* v = new KVXContentPresentationView(u"", u"v");
    p->addView(v);
    auto* reference = new KVXContentPresentationReferenceNode(u"", u"r");
    // This link is the only mention of the content. The descriptor finds "C9" by way of the
    // presentation, its view and this node.
    reference->setContentElement(&element);
    v->addNode(reference);

    KVXCore::KVXUUID ids;
    // The sheet flag brings in the properties: the call further down leaves it out and no
    // Properties element is written.
    const std::string descriptor = kvxSerialize(resource, kKVXXMLDescriptor | kKVXXMLSheet, &ids);
    // Ids made while writing are blanked before comparing, hence the empty id on Properties. A
    // space follows the content id even when it is the only one.
    EXPECT_EQ(kvxWithoutNewIds(descriptor),
              "<rIrez:ContentPresentationResource role=\"content presentation\" mime=\"text/xml\" href=\"p.xml\" "
              "title=\"Views\" objectId=\"cp1\" contentIds=\"C9 \"><rIrez:Properties id=\"\">"
              "<rIrez:Property name=\"k\" value=\"v\" category=\"c\"/></rIrez:Properties>"
              "</rIrez:ContentPresentationResource>");

    // Opened by the caller: no element of its own, but it ends the caller's.
    const std::string inside = kvxSerialize(
        [&](KVXXMLSerializer& s) {
            // The caller does not end "Mine" itself, since serializeXML puts its attributes there
            // and closes it. That is why "After" comes out as a sibling, not a child.
            s.startElement(u"Mine");
            resource.serializeXML(s, kKVXXMLDescriptor | kKVXXMLElementStarted);
            s.startElement(u"After");
            s.endElement();
        },
        &ids);
    EXPECT_EQ(inside, "<Mine role=\"content presentation\" mime=\"text/xml\" href=\"p.xml\" title=\"Views\" "
                      "objectId=\"cp1\" contentIds=\"C9 \"/><After/>");
    // The manifest entry.
    EXPECT_EQ(kvxSerialize(resource, kKVXXMLManifest, &ids),
              "<kvx:Resource role=\"content presentation\" mime=\"text/xml\" href=\"p.xml\"/>");
}

// A document written by hand from the format reads, writes back as the same
// tree, and reads and writes again to the same bytes.
TEST(PresentationResource, AHandWrittenDocumentReadsAndWritesBackTheSame)
{
    KVXTestTempDir dir;
    const std::string made = dir.file("made.xml"), ours = dir.file("ours.xml");
    const std::string script = std::string(KVX_TEST_DATA_DIR) + "/presentation_document.py";
    // Asserted, not just expected, because everything below reads the file this command makes.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " document " + made).c_str()), 0);

    KVXTestPresentationResource first;
    kvxReadInto(first, kvxReadFile(made));
    const std::string written = kvxDocumentOf(first);
    kvxWriteFile(ours, written);
    // The script is given both files and answers by its exit status. On failure both documents are
    // printed.
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " shape " + made + " " + ours).c_str()), 0)
        << kvxReadFile(made) << "\n\n" << written;
    EXPECT_TRUE(kvxWellFormedForBoth(written));

    KVXTestPresentationResource second;
    kvxReadInto(second, written);
    // The first write may differ in its bytes from the handmade file. From then on reading and
    // writing must change nothing.
    EXPECT_EQ(kvxDocumentOf(second), written);
    EXPECT_EQ(listed(second), "n3 n2 n1 mv1-child mv1 mv2");
}

} // namespace
