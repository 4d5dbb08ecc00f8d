/*
 * Checks a content presentation node on its own and in a tree: how it reads attributes, what it
 * writes under which flags, and how it makes icon URIs. Most tests build a small tree, write it to
 * text and compare the whole result. Icon URIs are made during a write and then kept, so the order
 * of setting, writing and emptying matters in those tests. The rest cover the links between nodes:
 * finding the resource above, refusing cycles and deleting very deep trees.
 */
#include "tests/presentation/PresentationTestSupport.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Puts the fields into one line to compare: id, label, the two flags as x and h or dashes, then
// the default, active and expanded icon URIs. An untouched node gives "||--|||".
std::string nodeFields(const KVXContentPresentationNode& n)
{
    return kvxText(n.id()) + "|" + kvxText(n.label()) + "|" + (n.exclusivity() ? "x" : "-") +
           (n.hidden() ? "h" : "-") + "|" + kvxText(n.defaultIconURI()) + "|" + kvxText(n.activeIconURI()) + "|" +
           kvxText(n.expandedIconURI());
}

// Records the flags of every write that reaches it.
class RecordingNode : public KVXContentPresentationNode {
public:
    // Keeps a reference to the caller's list, so the list must outlive the node. The test below
    // declares it before the tree for that reason.
    explicit RecordingNode(std::vector<uint32_t>& calls) : _calls(calls) {}
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override
    {
        _calls.push_back(flags);
        KVXContentPresentationNode::serializeXML(serializer, flags);
    }

private:
    std::vector<uint32_t>& _calls;
};

TEST(NodeTest, ReadsItsAttributesByExactName)
{
    struct Case {
        KVXAttributeList attributes;
        std::string fields;
    };
    std::vector<Case> cases;
    cases.push_back({{"id", "n", "label", "L", "exclusivity", "true", "hidden", "true", "defaultIconURI", "d",
                      "activeIconURI", "a", "expandedIconURI", "e"},
                     "n|L|xh|d|a|e"});
    // Only the exact text "true" sets a flag; other spellings leave it false and raise nothing.
    for (const char* notTrue : {"TRUE", "1", "True", ""})
        cases.push_back({{"exclusivity", notTrue, "hidden", notTrue}, "||--|||"});
    // Of a repeated attribute the first one counts, so hidden stays true and the id is a. A
    // prefixed or differently cased name is another attribute, so neither label is read.
    cases.push_back({{"hidden", "true", "hidden", "false", "kvx:label", "p", "Label", "q", "id", "a", "id", "b"},
                     "a||-h|||"});
    cases.push_back({{}, "||--|||"});
    for (Case& c : cases) {
        KVXContentPresentationNode node;
        node.parseAttributeList(c.attributes);
        EXPECT_EQ(nodeFields(node), c.fields);
    }
    KVXContentPresentationNode node;
    // An id that is present but empty raises, while a missing id, as in the cases above, is
    // accepted.
    EXPECT_KVX_THROW(node.parseAttributeList(KVXAttributeList{"id", ""}), KVXCore::KVXInvalidArgumentException,
                     u"A null id cannot be assigned to a content presentation node");
    EXPECT_KVX_THROW(node.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
}

TEST(NodeTest, WritesTrueFlagsOnlyAndChildrenOnlyWhenItHasThem)
{
    KVXContentPresentationNode node(u"top", u"n");
    EXPECT_EQ(kvxWritten(node, kKVXXMLPresentation), "<Node id=\"n\" label=\"top\"/>");
    node.setExclusivity(true);
    node.setHidden(true);
    node.setActiveIconURI(u"a.png");
    auto* child = new KVXContentPresentationNode(u"", u"c");
    node.addChild(child);
    EXPECT_EQ(child->getContainer(), &node);
    // Flags appear only when true and icon URIs only when set, so the default and expanded icons
    // are absent here.
    EXPECT_EQ(kvxWritten(node, kKVXXMLPresentation),
              "<Node id=\"n\" label=\"top\" exclusivity=\"true\" hidden=\"true\" activeIconURI=\"a.png\">"
              "<Nodes><Node id=\"c\"/></Nodes></Node>");
    // Attributes and children only; the caller's element stays open.
    KVXCore::KVXUUID ids;
    EXPECT_EQ(kvxSerialize(
                  [&](KVXXMLSerializer& s) {
                      s.startElement(u"Mine");
                      node.serializeXML(s, kKVXXMLPresentation | kKVXXMLElementStarted);
                      s.endElement();
                  },
                  &ids),
              "<Mine id=\"n\" label=\"top\" exclusivity=\"true\" hidden=\"true\" activeIconURI=\"a.png\">"
              "<Nodes><Node id=\"c\"/></Nodes></Mine>");
    // With true the node also deletes the child, so the test must not touch it again. The Nodes
    // element goes with the last child.
    node.removeChild(child, true);
    EXPECT_EQ(kvxWritten(node, kKVXXMLPresentation),
              "<Node id=\"n\" label=\"top\" exclusivity=\"true\" hidden=\"true\" activeIconURI=\"a.png\"/>");
}

TEST(NodeTest, WithoutTheDocumentFlagANodeWritesNothingButPassesTheCallOn)
{
    std::vector<uint32_t> calls;
    KVXContentPresentationNode top(u"", u"t");
    auto* middle = new KVXContentPresentationNode(u"", u"m");
    top.addNode(middle);
    // The recorder sits two levels down, so the flags only reach it if the node between them
    // passes the call on as well.
    middle->addNode(new RecordingNode(calls));
    EXPECT_EQ(kvxWritten(top, kKVXXMLDescriptor), "");
    EXPECT_EQ(calls, std::vector<uint32_t>{kKVXXMLDescriptor});
    // In the document the children are written without the attributes-only flag.
    kvxWritten(top, kKVXXMLPresentation);
    // The list still holds the call from the first write, so the last entry is the one to look at.
    EXPECT_EQ(calls.back(), uint32_t(kKVXXMLPresentation));
}

TEST(NodeTest, IconURIsAreMadeFromTheResourceOnceAndKept)
{
    // Neither the resource nor the section has an id or name of its own yet, so the first write
    // has to give them one.
    KVXResource resource(u"icon", u"icon", u"image/png", u"i.png");
    KVXSection section(u"sheet", u"", u"Sheet", nullptr);
    KVXResource bare(u"bare", u"icon", u"image/png", u"b.png");
    bare.setObjectId(u"b1");
    KVXResource ignored(u"x", u"icon", u"image/png", u"x.png");

    KVXContentPresentationNode node(u"", u"n");
    node.setDefaultIconResource(&resource, &section);
    node.setActiveIconResource(&bare);
    node.setExpandedIconURI(u"given");
    // The expanded icon already has a URI, so this resource is never used for it and gets no id
    // during the write, as checked below.
    node.setExpandedIconResource(&ignored);

    KVXCore::KVXUUID ids;
    const std::string first = kvxSerialize(node, kKVXXMLPresentation, &ids);
    ASSERT_EQ(resource.objectId().chars(), 22u);
    // The made name starts with "sheet_", since rfind with position 0 only matches at the start.
    // The rest is new on each run, so the expected URI is put together from the actual values.
    ASSERT_EQ(kvxText(section.name()).rfind("sheet_", 0), 0u);
    const std::string made = "section=" + kvxText(section.name()) + "&resource=" + kvxText(resource.objectId());
    EXPECT_EQ(kvxText(node.defaultIconURI()), made);
    EXPECT_EQ(kvxText(node.activeIconURI()), "resource=b1");
    EXPECT_EQ(kvxText(node.expandedIconURI()), "given");
    EXPECT_TRUE(ignored.objectId().isEmpty());
    EXPECT_EQ(first, "<Node id=\"n\" defaultIconURI=\"section=" + kvxText(section.name()) + "&amp;resource=" +
                         kvxText(resource.objectId()) + "\" activeIconURI=\"resource=b1\" expandedIconURI=\"given\"/>");
    // A second write gives the same text because the ids are stored in the resource and section
    // and the URI in the node, so none is made again.
    EXPECT_EQ(kvxSerialize(node, kKVXXMLPresentation, &ids), first);

    // A made URI stays until it is emptied.
    node.setActiveIconResource(&ignored);
    EXPECT_EQ(kvxSerialize(node, kKVXXMLPresentation, &ids), first);
    // Emptying the URI is what lets the next write use the resource set above, and only then does
    // that resource receive an id.
    node.setActiveIconURI(u"");
    kvxSerialize(node, kKVXXMLPresentation, &ids);
    EXPECT_EQ(kvxText(node.activeIconURI()), "resource=" + kvxText(ignored.objectId()));

    KVXString out(u"old");
    // A section without a resource makes no URI, and the old text in the output is cleared rather
    // than left standing.
    node._makeResourceURI(nullptr, &section, out);
    EXPECT_TRUE(out.isEmpty());
}

TEST(NodeTest, ADeletedIconResourceOrSectionIsForgotten)
{
    auto* resource = new KVXResource(u"icon", u"icon", u"image/png", u"i.png");
    auto* section = new KVXSection(u"sheet", u"s1", u"Sheet", nullptr);
    resource->setObjectId(u"r1");
    KVXContentPresentationNode node(u"", u"n");
    node.setDefaultIconResource(resource, section);
    node.setActiveIconResource(resource);
    // The node holds this section without owning it and has to drop its pointer when the section
    // goes. The URI is then made from the resource alone.
    delete section;
    KVXCore::KVXUUID ids;
    kvxSerialize(node, kKVXXMLPresentation, &ids);
    EXPECT_EQ(kvxText(node.defaultIconURI()), "resource=r1");
    // Both URIs were stored by the write above and would still be written after the resource is
    // gone, so they are emptied to show that the resource itself has been forgotten.
    node.setDefaultIconURI(u"");
    node.setActiveIconURI(u"");
    delete resource;
    EXPECT_EQ(kvxSerialize(node, kKVXXMLPresentation, &ids), "<Node id=\"n\"/>");
}

TEST(NodeTest, NewIdsComeOnlyFromTheWriteInProgress)
{
    KVXResource resource(u"icon", u"icon", u"image/png", u"i.png");
    KVXContentPresentationNode node(u"", u"n");
    // This write has ended by the next call, so its serializer must not be remembered as a source
    // of ids.
    kvxWritten(node, kKVXXMLPresentation);
    KVXString out;
    EXPECT_KVX_THROW(node._makeResourceURI(&resource, nullptr, out), KVXCore::KVXNullPointerException,
                     u"No serializer to take a new id from");
    // A resource that already has an id needs nothing from a serializer, so the same call now
    // works outside a write.
    resource.setObjectId(u"r");
    node._makeResourceURI(&resource, nullptr, out);
    EXPECT_EQ(kvxText(out), "resource=r");
}

TEST(NodeTest, FindsTheResourceThatHoldsItsPresentation)
{
    KVXTestPresentationResource resource;
    auto* presentation = new KVXContentPresentation(u"", u"p");
    auto* view = new KVXContentPresentationView(u"", u"v");
    auto* top = new KVXContentPresentationNode(u"", u"top");
    auto* deep = new KVXContentPresentationNode(u"", u"deep");
    top->addNode(deep);
    // The search climbs from container to container and answers null until the chain reaches a
    // resource. The tree is joined one link at a time, from node to view to presentation, to check
    // each incomplete stage.
    EXPECT_EQ(deep->_findResource(), nullptr);
    view->addNode(top);
    EXPECT_EQ(deep->_findResource(), nullptr);
    presentation->addView(view);
    EXPECT_EQ(deep->_findResource(), nullptr);
    // A container that is not a resource ends the chain with null, even though the presentation
    // has a parent.
    KVXContentPresentationContainer plain;
    plain.addPresentation(presentation);
    EXPECT_EQ(deep->_findResource(), nullptr);
    resource.addPresentation(presentation);
    EXPECT_EQ(deep->_findResource(), static_cast<KVXResource*>(&resource));
    EXPECT_EQ(top->_findResource(), static_cast<KVXResource*>(&resource));

    // A node taken out no longer follows its old link.
    top->removeNode(deep, false);
    // With false the node is only taken out. Its link upwards must be cleared, or the search would
    // still reach the old resource, and the test now has to delete it.
    EXPECT_EQ(deep->getContainer(), nullptr);
    EXPECT_EQ(deep->_findResource(), nullptr);
    delete deep;
}

TEST(NodeTest, ANodeNeverGoesBelowItself)
{
    KVXContentPresentationView view;
    auto* top = new KVXContentPresentationNode(u"", u"top");
    auto* middle = new KVXContentPresentationNode(u"", u"middle");
    auto* bottom = new KVXContentPresentationNode(u"", u"bottom");
    view.addNode(top);
    top->addNode(middle);
    middle->addNode(bottom);
    KVXCore::KVXUUID ids;
    const std::string before = kvxSerialize(view, kKVXXMLPresentation, &ids);
    // Each pair names the node added to and the node it is given: top into itself, top into its
    // grandchild, middle into its own child, and top into its child. Any of these would close a
    // loop that climbing or writing the tree could not leave.
    for (std::pair<KVXContentPresentationNode*, KVXContentPresentationNode*> refused :
         {std::make_pair(top, top), std::make_pair(bottom, top), std::make_pair(bottom, middle),
          std::make_pair(middle, top)}) {
        EXPECT_KVX_THROW(refused.first->addNode(refused.second), KVXCore::KVXInvalidArgumentException,
                         u"A node cannot be added below itself");
    }
    EXPECT_EQ(kvxSerialize(view, kKVXXMLPresentation, &ids), before);
    EXPECT_EQ(bottom->getContainer(), middle);
    EXPECT_EQ(top->getContainer(), &view);
    // Moving a node up is fine.
    top->addNode(bottom);
    EXPECT_EQ(kvxIds(top->getNodes()), "middle bottom");
}

TEST(NodeTest, ADeepTreeIsDeletedWithoutNesting)
{
    KVXDeletions log;
    auto* root = new KVXContentPresentationNode(u"", u"root");
    KVXContentPresentationNode* at = root;
    // Each new node goes below the last, giving a chain of 200000 levels. Destructors that called
    // each other down such a chain would likely exhaust the stack.
    for (int i = 0; i < 200000; ++i) {
        auto* child = new KVXContentPresentationNode();
        at->addNode(child);
        at = child;
    }
    at->addNode(new KVXLogged<KVXContentPresentationNode>(log, "leaf", u"leaf"));
    delete root;
    // The leaf hangs below the deepest node, so its single entry shows that the deletion reached
    // the end of the chain and deleted it just once.
    EXPECT_EQ(log.names, std::vector<std::string>{"leaf"});
}

} // namespace
