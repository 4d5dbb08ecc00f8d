// The model-view node: the instance bookkeeping of what it records, copying
// another node's changes, replaying onto another scene, and its element.
#include "tests/presentation/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// The node written through its node interface.
std::string written(KVXContentPresentationNode& node, uint32_t flags)
{
    // The parameter type selects the node form of kvxSerialize. A model-view node is also a
    // KVXModelScene, and a test below casts to that to go through the other interface.
    return kvxSerialize(node, flags);
}

// A node whose change list a test can see.
class Node : public KVXContentPresentationModelViewNode {
public:
    using KVXContentPresentationModelViewNode::KVXContentPresentationModelViewNode;
    // Joins the changes in list order, as in "instance A, instance -", so brackets that cannot be
    // told from the XML can be compared directly.
    std::string changeList() const
    {
        std::string out;
        for (auto* change : _changes)
            out += (out.empty() ? "" : ", ") + kvxChangeText(change);
        return out;
    }
};

bool endsWith(const std::string& text, const std::string& end)
{
    // The size is compared first because the subtraction is unsigned: with a text of 5 characters
    // and an end of 7 it would wrap to a huge position, and compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(ModelViewNode, AnInstanceChangeWithoutAnInstanceIsRefused)
{
    KVXContentPresentationModelViewNode node;
    // The node hands out a handler even with no instance open. The check comes at the notify, when
    // the change would be recorded.
    BBaseOpcodeHandler& colour = node.getColorHandler();
    try {
        colour.NotifyObserver(0);
        FAIL() << "recorded outside an instance";
    } catch (const KVXCore::KVXIllegalStateException& e) {
        EXPECT_EQ(narrow(wide(e.message())), "There is no currently instance to receive this change");
    }
    // Still the caller's.
    delete &colour;
    // The setters pass the same check, so visibility cannot be set outside an instance either.
    EXPECT_THROW(node.setVisibility(true), KVXCore::KVXIllegalStateException);
    EXPECT_EQ(kvxSceneXML(node), "<ModelScene/>");
}

TEST(ModelViewNode, ASceneChangeClosesTheInstanceBeforeIt)
{
    KVXContentPresentationModelViewNode node;
    node.setCurrentInstanceID(u"A");
    kvxNotifyColour(node);
    // A camera belongs to the whole scene, not to an instance, so the node queues A's closing
    // change before it. It also remembers that A was interrupted rather than closed by the caller,
    // and a later instance change depends on that.
    node.setCamera(kvxCamera(), false);
    EXPECT_FALSE(node.instanceOpen());
    EXPECT_TRUE(node.instanceInterrupted());
    EXPECT_EQ(kvxSceneXML(node),
              "<ModelScene><InstanceAttributes id=\"A\"><Color mask=\"0\"><Channels>"
              "<Channel type=\"diffuse\" red=\"0.5\" green=\"0\" blue=\"0\"/></Channels></Color>"
              "</InstanceAttributes><Camera positionX=\"1\" positionY=\"2\" positionZ=\"3\" targetX=\"0\" "
              "targetY=\"0\" targetZ=\"0\" upVectorX=\"0\" upVectorY=\"1\" upVectorZ=\"0\" fieldWidth=\"10\" "
              "fieldHeight=\"5\" projectionType=\"Orthographic\" smoothTransition=\"false\"/></ModelScene>");
}

// An instance change after a scene change reopens the instance it closed,
// with an opening change of its own, so the list stays balanced.
TEST(ModelViewNode, TheInterruptedInstanceIsOpenedAgain)
{
    KVXContentPresentationModelViewNode node;
    node.setCurrentInstanceID(u"A");
    node.setDisplayMode(1);
    // A lock needs an instance, and A was only interrupted, so the node queues a second opening of
    // A first. The list is then: instance A, instance -, display 1, instance A, lock 2.
    node.lockAttribute(2);
    EXPECT_TRUE(node.instanceOpen());
    EXPECT_FALSE(node.instanceInterrupted());
    node.close();
    // The two brackets of A stay separate elements and are not merged, because the display mode
    // between them has to keep its place. The first is empty since nothing was set in it.
    EXPECT_EQ(kvxSceneXML(node), "<ModelScene><InstanceAttributes id=\"A\"/><DisplayMode mode=\"Shaded\"/>"
                                 "<InstanceAttributes id=\"A\"><AttributeLock type=\"Color\"/></InstanceAttributes>"
                                 "</ModelScene>");

    // An instance opened meanwhile takes the change.
    Node other;
    other.setCurrentInstanceID(u"A");
    other.setDisplayMode(2);
    // Opening B replaces A as the instance to receive changes, so the visibility goes to B and A
    // is not opened again.
    other.setCurrentInstanceID(u"B");
    other.setVisibility(false);
    EXPECT_EQ(other.changeList(), "instance A, instance -, display 2, instance B, options 0/-1/-1");
    EXPECT_EQ(other.currentInstanceID(), u"B");
}

TEST(ModelViewNode, ARecordedChangeIsRecordedOnce)
{
    Node node;
    BBaseOpcodeHandler& cut = node.getCuttingPlaneHandler();
    // From this notify on the node owns the handler, so the test does not delete it.
    cut.NotifyObserver(0);
    // A second notify of a change the node owns must not record it twice.
    cut.NotifyObserver(0);
    EXPECT_EQ(node.changeList(), "cut 0");

    // A plain toolkit handler is not a scene change and is refused by type. It also lives on the
    // stack, so the node must not take ownership of it. A null handler gets the same exception.
    TK_Color plain;
    EXPECT_THROW(node.notify(&plain, 0), KVXCore::KVXTypeMismatchException);
    EXPECT_THROW(node.notify(nullptr, 0), KVXCore::KVXTypeMismatchException);
}

TEST(ModelViewNode, InsertSceneChangesCopiesWithoutUserAttributes)
{
    Node from, into;
    // The two nodes carry different reset flags so that the copy can be seen to combine them: 1
    // and 2 give 3, where overwriting would give 2.
    from.setResetFlags(2);
    into.setResetFlags(1);
    from.setCurrentInstanceID(u"B");
    BBaseOpcodeHandler& colour = from.getColorHandler();
    dynamic_cast<KVXModelSceneChangeHandler&>(colour).addUserAttribute(u"tag", u"red", u"x:");
    colour.NotifyObserver(0);
    // The camera closes B, so the source list is: instance B, colour, instance -, camera.
    from.setCamera(kvxCamera(), true);

    // A is left open on purpose. The insertion has to close it before B's opening is copied, which
    // is the second entry of the expected list.
    into.setCurrentInstanceID(u"A");
    into.insertSceneChanges(&from);
    EXPECT_EQ(into.getResetFlags(), 3);
    EXPECT_EQ(into.changeList(), "instance A, instance -, instance B, colour, instance -, camera");
    const std::string xml = kvxSceneXML(into);
    // Copying into another node drops user attributes, while replaying with getModelSceneChanges
    // keeps them, as the next test shows.
    EXPECT_EQ(xml.find("UserAttributes"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<ModelScene><InstanceAttributes id=\"A\"/><InstanceAttributes id=\"B\"><Color"), 0u) << xml;

    // Its own changes too, from the count it had at the start.
    into.insertSceneChanges(&into);
    // Six changes become twelve. The list grows while it is being read, so without a count fixed
    // at the start the loop would keep meeting its own copies and never end.
    EXPECT_EQ(into.changeList(), "instance A, instance -, instance B, colour, instance -, camera, instance A, "
                                "instance -, instance B, colour, instance -, camera");
    EXPECT_THROW(into.insertSceneChanges(nullptr), KVXCore::KVXInvalidArgumentException);
}

// The target gets copies of its own, which it owns as it owns anything
// notified; nothing it does touches the node's changes.
TEST(ModelViewNode, ReplayOntoAnotherSceneHandsOverCopies)
{
    // Held by pointer so that the node can be destroyed before the scene it was replayed onto is
    // checked.
    auto node = std::make_unique<KVXContentPresentationModelViewNode>();
    node->setCamera(kvxCamera(), true);
    node->setCurrentInstanceID(u"A");
    BBaseOpcodeHandler& colour = node->getColorHandler();
    dynamic_cast<KVXModelSceneChangeHandler&>(colour).addUserAttribute(u"tag", u"red", u"x:");
    colour.NotifyObserver(0);
    node->setGeometricVariationIndex(3);
    node->setTransparency(false);
    node->unlockAttribute(16);
    node->setDisplayMode(3);

    KVXRecordingScene target;
    node->getModelSceneChanges(&target);
    // Changes with a matching setter are replayed through it, and the rest, such as the colour, go
    // by notify alone and are missing from this list. The node's closing change before display 3
    // is not replayed as a call either: close() comes once, at the end.
    EXPECT_EQ(target.calls(), "open, camera smooth, instance A, variation 3, opaque, unlock 16, display 3, close");
    // Since the closing change is not passed on, display 3 falls inside A's bracket here. A plain
    // scene does not close an instance for it, as a model-view node does.
    EXPECT_EQ(target.changeList(),
              "camera, instance A, colour, options -1/-1/3, options -1/0/-1, unlock 16, display 3, instance -");
    // The sizes must match before an index is used below. Entry 2 is the colour, after the camera
    // and the opening of A.
    ASSERT_EQ(target.notified.size(), target.changes().size());
    EXPECT_NE(target.notified[2], &colour) << "a copy, not the node's own";
    EXPECT_NE(kvxSceneXML(target).find("<UserAttributes x:tag=\"red\"/>"), std::string::npos);

    // Into another node, which then outlives the first.
    KVXContentPresentationModelViewNode other;
    node->getModelSceneChanges(&other);
    // Taken while the first node is alive. The other node closes A before display 3 by itself, so
    // its text comes out the same. If it shared changes with the first, writing it after the reset
    // would read deleted objects.
    const std::string before = kvxSceneXML(*node);
    node.reset();
    EXPECT_EQ(kvxSceneXML(other), before);
    EXPECT_THROW(other.getModelSceneChanges(nullptr), KVXCore::KVXInvalidArgumentException);
}

TEST(ModelViewNode, AnUnknownChangeStopsTheReplay)
{
    // A change type that the replay does not know. It needs no instance, so the node records it
    // without complaint and only the replay refuses it.
    struct Odd : public KVXModelScene::_Y3DXMLPseudoHandler {
        KVXModelSceneChangeHandler* copy() const override { return new Odd(); }
        bool needsInstance() const override { return false; }
    };
    KVXContentPresentationModelViewNode node;
    node.setDisplayMode(1);
    Odd* odd = new Odd();
    odd->SetObserver(&node);
    odd->NotifyObserver(0);
    KVXRecordingScene target;
    try {
        node.getModelSceneChanges(&target);
        FAIL() << "replayed an unknown change";
    } catch (const KVXCore::KVXTypeMismatchException& e) {
        EXPECT_EQ(narrow(wide(e.message())), "An unknown specialized handler class made it's way onto the change stack.");
    }
    // The exception leaves before close() is reached and nothing is rolled back, so a caller that
    // catches it holds a partly filled scene.
    EXPECT_EQ(target.calls(), "open, display 1") << "what came before stays replayed, no close";
}

TEST(ModelViewNode, WritesItsElementWithTheSceneLast)
{
    KVXContentPresentationModelViewNode node(u"Saved view", u"m1");
    // Added as y then x but expected as x then y: namespaces are written in the order of their
    // prefixes, not of their adding.
    node.addNamespace(u"y", u"urn:y");
    node.addNamespace(u"x", u"urn:x");
    node.setResetFlags(1);
    node.setURI(u"view://1");
    node.setPropertyReferenceURI(KVXString(u"r1"), u"uri-1");
    node.addChild(new KVXContentPresentationNode(u"child", u"c"));
    node.setCurrentInstanceID(u"A");
    BBaseOpcodeHandler& colour = node.getColorHandler();
    dynamic_cast<KVXModelSceneChangeHandler&>(colour).addUserAttribute(u"tag", u"v", u"x:");
    colour.NotifyObserver(0);
    node.setCamera(kvxCamera(), false);
    const std::string xml = written(node, kKVXXMLPresentation);
    // Comparing the position with 0 checks that the text begins this way, which fixes the order of
    // the attributes and puts the child nodes first.
    EXPECT_EQ(xml.find("<ModelViewNode xmlns:x=\"urn:x\" xmlns:y=\"urn:y\" resetFlags=\"1\" uri=\"view://1\" "
                       "id=\"m1\" label=\"Saved view\"><Nodes><Node id=\"c\" label=\"child\"/></Nodes>"),
              0u)
        << xml;
    EXPECT_NE(xml.find("</Nodes><PropertyReferenceURIs><PropertyReferenceURI propertyReferenceID=\"r1\" "
                       "uri=\"uri-1\"/></PropertyReferenceURIs><ModelScene><InstanceAttributes id=\"A\"><Color"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<UserAttributes x:tag=\"v\"/></Color></InstanceAttributes><Camera"), std::string::npos);
    EXPECT_TRUE(endsWith(xml, "</ModelScene></ModelViewNode>"));
    // The user attribute x:tag uses a prefix that is declared only by addNamespace on this
    // element. Without that declaration a namespace-aware parser would reject the text.
    EXPECT_TRUE(kvxWellFormedForBoth(xml));

    // Outside the presentation document only what a reference node writes.
    EXPECT_EQ(written(node, kKVXXMLDescriptor), "");
    // The scene's own interface writes the whole node too.
    EXPECT_EQ(kvxSerialize(static_cast<KVXModelScene&>(node), kKVXXMLPresentation), xml);
}

TEST(ModelViewNode, NamespacesAndResetFlagsFromTheAttributes)
{
    KVXContentPresentationModelViewNode node;
    // The reset flags are read up to the first character that is not a digit, so "12abc" gives 12,
    // and the later "7" is ignored. Of the five namespace attributes only b and a are kept: a
    // prefix with a further colon, an empty prefix and an empty URI are passed over without an
    // error.
    KVXAttributeList attributes{"id", "m", "resetFlags", "12abc", "resetFlags", "7", "xmlns:b", "urn:b",
                                "xmlns:a", "urn:a", "xmlns:kvx:", "urn:refused", "xmlns:", "urn:none",
                                "xmlns:e", ""};
    node.parseAttributeList(attributes);
    EXPECT_EQ(node.getResetFlags(), 12);
    ASSERT_EQ(node.namespaces().size(), 2u);
    // The first entry is a, though b came first in the attributes, because the map is ordered by
    // prefix.
    EXPECT_EQ(node.namespaces().begin()->second.uri(), u"urn:a");
    try {
        // A direct call raises on a prefix already in use, and the first definition stays in
        // force.
        node.addNamespace(u"a", u"urn:again");
        FAIL() << "a prefix defined twice";
    } catch (const KVXCore::KVXUnexpectedException& e) {
        EXPECT_EQ(narrow(wide(e.message())), "This namespace has already been defined.");
    }
    EXPECT_EQ(node.namespaces().begin()->second.uri(), u"urn:a");

    KVXContentPresentationModelViewNode plain;
    KVXAttributeList none{"id", "n"};
    plain.parseAttributeList(none);
    EXPECT_EQ(plain.getResetFlags(), 0);
    // Reset flags of 0 are left out of the element, while an empty ModelScene is still written.
    EXPECT_EQ(written(plain, kKVXXMLPresentation), "<ModelViewNode id=\"n\"><ModelScene/></ModelViewNode>");
}

} // namespace
