// The presentation reader: where each element is read, the order of the
// hooks, filters, the provider mask, and documents that break off.
#include "tests/presentation/SceneTestSupport.h"

#include "kvx/presentation/ContentPresentationReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Logs every hook and keeps the presentations it is given.
class LoggingReader : public KVXContentPresentationReader {
public:
    // The name is put in front of each logged entry, so the log of a filter can be told from that
    // of the reader it filters for. With the default mask every kind of object is provided, and a
    // test that wants fewer passes its own.
    explicit LoggingReader(uint8_t mask = kProvideAll, const char* name = "")
        : KVXContentPresentationReader(nullptr, mask), _name(name)
    {
    }

    // Hook calls in the order they came. Nothing in this class empties it, so a test that reads a
    // second document with the same reader clears it first or sees both runs.
    std::vector<std::string> log;
    // Holds the presentations after the parse has ended, which is what lets a test walk the tree
    // that was built.
    KVXContentPresentationContainer kept;

    // Joins the log with commas. An empty log gives an empty string, which is what a document that
    // reaches no hook is expected to answer.
    std::string calls() const
    {
        std::string out;
        for (const std::string& call : log)
            out += (out.empty() ? "" : ", ") + call;
        return out;
    }

    double provideVersion(double version) override
    {
        // The %g format drops trailing zeros, so 1.5 is logged as "version 1.5" and a missing
        // version as "version 0".
        char text[32];
        std::snprintf(text, sizeof text, "%g", version);
        log.push_back(_name + "version " + text);
        return version;
    }
    // The same pointer is both kept and returned. Where a filter and a reader see one
    // presentation, only one of them may keep it, or it would sit in two containers.
    KVXContentPresentation* providePresentation(KVXContentPresentation* presentation) override
    {
        log.push_back(_name + "presentation " + kvxText(presentation->id()));
        if (_keeps)
            kept.addPresentation(presentation);
        return presentation;
    }
    KVXContentPresentationView* provideView(KVXContentPresentationView* view) override
    {
        log.push_back(_name + "view " + kvxText(view->id()));
        return view;
    }
    KVXPropertyReference* providePropertyReference(KVXPropertyReference* reference) override
    {
        log.push_back(_name + "property " + kvxText(reference->id()));
        return reference;
    }
    KVXContentPresentationNode* provideNode(KVXContentPresentationNode* node) override
    {
        log.push_back(_name + "node " + kvxText(node->id()));
        return node;
    }
    KVXContentPresentationReferenceNode* provideReferenceNode(KVXContentPresentationReferenceNode* node) override
    {
        log.push_back(_name + "reference " + kvxText(node->id()));
        return node;
    }
    KVXContentPresentationModelViewNode* provideModelViewNode(KVXContentPresentationModelViewNode* node) override
    {
        log.push_back(_name + "model view " + kvxText(node->id()));
        return node;
    }

    // A filter keeps nothing: the reader it filters for does.
    void keepNothing() { _keeps = false; }
    // Calls startDocument before each parse, so one reader can take several documents in turn.
    // What the parse throws goes through to the test.
    void read(const std::string& document)
    {
        startDocument();
        kvxParse(document, *this);
    }

private:
    std::string _name;
    bool _keeps = true;
};

// Wraps node markup in presentation "p" and view "v". A complete read therefore ends its log with
// "view v, presentation p", after whatever the nodes logged.
std::string inView(const std::string& nodes)
{
    return "<ContentPresentation><Presentations><Presentation id=\"p\"><Views><View id=\"v\">" + nodes +
           "</View></Views></Presentation></Presentations></ContentPresentation>";
}

// Gives the first view of the first presentation kept. Neither iterator is checked with valid(),
// so call it only after a read that delivered both. The view still belongs to the reader's
// container, so the reader must outlive the pointer.
KVXContentPresentationView* onlyView(LoggingReader& reader)
{
    std::unique_ptr<KVXContentPresentationContainer::ElementIterator> presentations(reader.kept.getPresentations());
    std::unique_ptr<KVXContentPresentationViewContainer::ElementIterator> views(presentations->get()->getViews());
    return views->get();
}

TEST(PresentationReader, TheRootGivesTheVersionOnlyWhenItIsAContentPresentation)
{
    // A root of another name skips the version hook but its presentations are still read. With
    // prefixed names nothing matches, not even the root, so that log is empty.
    struct Case {
        std::string document;
        std::string calls;
    } cases[] = {
        {"<ContentPresentation version=\"1.5\"/>", "version 1.5"},
        {"<ContentPresentation/>", "version 0"},
        {"<Other version=\"3\"><Presentations><Presentation id=\"p\"/></Presentations></Other>", "presentation p"},
        {"<kvx:ContentPresentation version=\"3\"><kvx:Presentations><kvx:Presentation id=\"p\"/></kvx:Presentations>"
         "</kvx:ContentPresentation>",
         ""},
    };
    for (const Case& c : cases) {
        LoggingReader reader;
        reader.read(c.document);
        EXPECT_EQ(reader.calls(), c.calls) << c.document;
        // Every element opened was also closed in the reader's count, including those it did not
        // recognise.
        EXPECT_EQ(reader.depth(), 0);
    }
}

TEST(PresentationReader, ElementsOutOfTheirPlacesBuildNothing)
{
    LoggingReader reader;
    // A view with no presentation open; a node with no view or node open.
    reader.read("<ContentPresentation><Presentations><Other><Views><View id=\"v\"/></Views></Other>"
                "<Presentation id=\"p\"><Views><Other><Node id=\"n\"><ReferenceNode id=\"r\"/>"
                "<ModelViewNode id=\"m\"/></Node><PropertyReference id=\"x\"/></Other></Views></Presentation>"
                "</Presentations></ContentPresentation>");
    // The view outside a presentation is dropped, and so is the node outside a view. The reference
    // node and model view node inside that dropped node go with it. Presentation "p" around them
    // still arrives.
    EXPECT_EQ(reader.calls(), "version 0, presentation p");
}

TEST(PresentationReader, ChildrenReachTheirHooksBeforeTheirParents)
{
    LoggingReader reader;
    reader.read(inView("<PropertyReferences><PropertyReference id=\"r1\" name=\"w\"/></PropertyReferences>"
                       "<Nodes><Node id=\"a\"><Nodes><Node id=\"b\"><Nodes><ReferenceNode id=\"c\"/></Nodes></Node>"
                       "</Nodes></Node><ModelViewNode id=\"d\"/></Nodes>"));
    // Apart from the version, which comes with the root, the order is that of the end tags: "c"
    // ends inside "b" and "b" inside "a", so they are logged as c, b, a.
    EXPECT_EQ(reader.calls(),
              "version 0, property r1, reference c, node b, node a, model view d, view v, presentation p");
    KVXContentPresentationView* view = onlyView(reader);
    // A view lists only its direct children, so "b" is missing here and is found under "a" below.
    EXPECT_EQ(kvxIds(view->getNodes()), "a d");
    EXPECT_EQ(kvxIds(view->getPropertyReferences()), "r1");
    std::unique_ptr<KVXContentPresentationNodeContainer::ElementIterator> top(view->getNodes());
    EXPECT_EQ(kvxIds(top->get()->getNodes()), "b");
}

TEST(PresentationReader, PropertyReferenceURIsGoOnlyToReferenceNodes)
{
    LoggingReader reader;
    reader.read(inView("<Nodes><Node id=\"plain\"><PropertyReferenceURIs>"
                       "<PropertyReferenceURI propertyReferenceID=\"r\" uri=\"lost\"/></PropertyReferenceURIs></Node>"
                       "<ModelViewNode id=\"m\"><Nodes><Node id=\"child\"/></Nodes><PropertyReferenceURIs>"
                       "<PropertyReferenceURI propertyReferenceID=\"r\" uri=\"kept\"/>"
                       "<PropertyReferenceURI propertyReferenceID=\"half\"/>"
                       "<PropertyReferenceURI uri=\"half\"/>"
                       "<PropertyReferenceURI propertyReferenceID=\"empty\" uri=\"\"/>"
                       // An empty id names no reference, and a write could not keep it.
                       "<PropertyReferenceURI propertyReferenceID=\"\" uri=\"unnamed\"/>"
                       "</PropertyReferenceURIs></ModelViewNode></Nodes>"));
    KVXContentPresentationView* view = onlyView(reader);
    std::unique_ptr<KVXContentPresentationNodeContainer::ElementIterator> nodes(view->getNodes());
    // Steps over "plain" to reach "m". The URIs of "m" come after its child node in the document,
    // so they must find their way back to "m" once that child has ended.
    nodes->next();
    auto* modelView = dynamic_cast<KVXContentPresentationModelViewNode*>(nodes->get());
    ASSERT_TRUE(modelView);
    // These references are not the ones in any document. They only carry an id, which is all the
    // lookup goes by.
    KVXPropertyReference r(u""), half(u""), empty(u"");
    r.setID(u"r");
    half.setID(u"half");
    empty.setID(u"empty");
    EXPECT_EQ(modelView->getPropertyReferenceURI(&r), u"kept");
    // An entry needs both attributes: one "half" entry has no uri and the other has no id, so
    // neither leaves a URI to find.
    EXPECT_TRUE(modelView->getPropertyReferenceURI(&half).isEmpty());
    EXPECT_TRUE(modelView->getPropertyReferenceURI(&empty).isEmpty());
    KVXPropertyReference unnamed(u"");
    EXPECT_TRUE(modelView->getPropertyReferenceURI(&unnamed).isEmpty());
}

TEST(PresentationReader, WhatAHookReturnsIsWhatJoinsTheParent)
{
    class Swapping : public LoggingReader {
    public:
        KVXContentPresentationNode* provideNode(KVXContentPresentationNode* node) override
        {
            // Logs the id while the node still exists, since it may be deleted just below.
            LoggingReader::provideNode(node);
            if (!(node->id() == u"swap"))
                return node;
            // The node has not joined its parent when the hook runs, so the hook may delete it and
            // hand over another. Returning the old pointer after this would give the parent a
            // freed object.
            delete node;
            return new KVXContentPresentationNode(u"", u"instead");
        }
    } reader;
    reader.read(inView("<Nodes><Node id=\"a\"/><Node id=\"swap\"/></Nodes>"));
    EXPECT_EQ(kvxIds(onlyView(reader)->getNodes()), "a instead");
}

TEST(PresentationReader, TheFilterHookComesFirst)
{
    // Declared before the reader that points to it, so it is destroyed after that reader.
    LoggingReader filter(KVXContentPresentationReader::kProvideAll, "filter ");
    filter.keepNothing();
    LoggingReader reader;
    EXPECT_EQ(reader.setFilter(&filter), &filter);
    reader.read(inView("<Nodes><Node id=\"n\"/></Nodes>"));
    EXPECT_EQ(filter.calls(), "filter version 0, filter node n, filter view v, filter presentation p");
    // Both logs hold the same calls in the same order: a filter does not take the objects away
    // from the reader's own hooks.
    EXPECT_EQ(reader.calls(), "version 0, node n, view v, presentation p");
}

TEST(PresentationReader, TheMaskSelectsWhatIsBuilt)
{
    // The version, property references, plain nodes and model view nodes are left out of the mask.
    // Even "version 0" is then missing from the log, and the reference node is still built among
    // siblings that are not.
    LoggingReader reader(KVXContentPresentationReader::kProvidePresentations |
                         KVXContentPresentationReader::kProvideViews |
                         KVXContentPresentationReader::kProvideReferenceNodes);
    reader.read(inView("<PropertyReferences><PropertyReference id=\"r\"/></PropertyReferences>"
                       "<Nodes><Node id=\"n\"/><ReferenceNode id=\"rn\"/><ModelViewNode id=\"m\"/></Nodes>"));
    EXPECT_EQ(reader.calls(), "reference rn, view v, presentation p");
}

// A builder that raises (an empty id is refused) stops the parse; what the
// reader held is freed and it reads the next document as if new.
TEST(PresentationReader, ADocumentThatBreaksOffLeavesNothingBehind)
{
    LoggingReader reader;
    EXPECT_THROW(reader.read(inView("<Nodes><Node id=\"a\"><Nodes><Node id=\"\"/></Nodes></Node></Nodes>")),
                 KVXCore::KVXInvalidArgumentException);
    EXPECT_EQ(reader.depth(), 0);
    // The empty id raised while "a", the view and the presentation were still open, so none of
    // them had reached its hook.
    EXPECT_EQ(reader.calls(), "version 0");

    // Cut short: the parser complains after the last element it delivered.
    EXPECT_THROW(reader.read(inView("<Nodes><Node id=\"a\"><Nodes><Node id=\"b\"/>").substr(0, 120)),
                 KVXCore::KVXIOException);
    // The log still holds the calls of both broken reads and would hide what the third one does.
    reader.log.clear();
    reader.read(inView("<Nodes><Node id=\"c\"/></Nodes>"));
    // Had "a" or the view from a broken read stayed open, it would show here as an extra call or
    // as a wrong parent for "c".
    EXPECT_EQ(reader.calls(), "version 0, node c, view v, presentation p");
}

// Nodes nested deeper than the reader goes are passed over with all they
// hold, so that what is read can always be written without running out of
// stack; other elements may nest as deep as they like.
TEST(PresentationReader, DeepNestingIsCutOff)
{
    const int levels = 20000;
    std::string nodes;
    // Each level opens two elements, and the second loop closes them in reverse. The node number
    // equals its depth, counted from zero.
    for (int i = 0; i < levels; ++i)
        nodes += "<Nodes><Node id=\"n" + std::to_string(i) + "\">";
    for (int i = 0; i < levels; ++i)
        nodes += "</Node></Nodes>";
    KVXTestPresentationResource resource;
    kvxReadInto(resource, inView(nodes));
    const size_t kept = KVXContentPresentationReader::kMaximumNodeDepth;
    size_t count = 0;
    // The resource lists nodes of every depth, unlike a view, so one flat loop counts them all.
    std::unique_ptr<KVXCore::KVXVectorIterator<KVXContentPresentationNode*>> all(resource.getNodes());
    for (; all->valid(); all->next())
        ++count;
    EXPECT_EQ(count, kept);
    EXPECT_TRUE(resource.getNode(u"n0"));
    // The nodes kept are numbered from 0 to the limit less one, so the first one passed over
    // carries the limit itself as its number.
    EXPECT_FALSE(resource.getNode(KVXString(("n" + std::to_string(kept)).c_str())));
    const std::string written = kvxDocumentOf(resource);
    KVXTestPresentationResource again;
    kvxReadInto(again, written);
    // The cut happens once: what was kept is within the limit, so a second read takes all of it
    // and writes the same bytes.
    EXPECT_EQ(kvxDocumentOf(again), written);

    std::string scene;
    for (int i = 0; i < levels; ++i)
        scene += "<Other>";
    // These two are siblings in the document, 20000 elements down.
    scene += "<InstanceAttributes id=\"A\"/><InstanceVisibility state=\"on\"/>";
    for (int i = 0; i < levels; ++i)
        scene += "</Other>";
    KVXTestPresentationResource deepScene;
    kvxReadInto(deepScene, kvxWithScene(scene));
    ASSERT_TRUE(kvxFirstModelView(deepScene));
    // The unknown elements leave no trace, and the visibility is now held by the attributes
    // element that came before it.
    EXPECT_EQ(kvxSceneXML(*kvxFirstModelView(deepScene)),
              "<ModelScene><InstanceAttributes id=\"A\"><InstanceVisibility state=\"on\"/></InstanceAttributes>"
              "</ModelScene>");
}

} // namespace
