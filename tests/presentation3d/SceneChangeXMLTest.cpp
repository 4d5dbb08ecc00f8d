// The scene changes as XML, their copies, user attributes, and the XML-only
// kinds' refusal to be read or written as opcodes.
#include "tests/package/PackageTestSupport.h"
#include "tests/presentation3d/Y3DTestSupport.h"

#include "kvx/publisher/model/ModelSceneChanges.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace KVXToolkit::KVXModelSceneChanges;
using KVXToolkit::KVXModelSceneChangeHandler;

std::string xml(KVXModelSceneChangeHandler& change)
{
    // All expected strings in these tests are for the presentation schema passed here.
    return kvxSerialize(change, KVXToolkit::kKVXXMLPresentation);
}

TEST(SceneChangeXML, ColourChannelWithANameOrWithItsColour)
{
    _Y3DColor colour;
    colour.SetMask(0x1234);
    colour.SetDiffuseName("wood");
    colour.SetChannelRGB(*colour.GetChannel(1), 0.5f, 0.0f, 1.0f, 1);
    // The mask is written in decimal with its continuation bit: 0x12B4 is 4788. A named channel
    // omits its colour, and the colour keeps 0.5 exactly, since it is not reduced to a byte as in
    // the opcode form.
    EXPECT_EQ(xml(colour), "<Color mask=\"4788\"><Channels>"
                           "<Channel type=\"diffuse\" name=\"wood\"/>"
                           "<Channel type=\"specular\" red=\"0.5\" green=\"0\" blue=\"1\"/>"
                           "</Channels></Color>");
}

TEST(SceneChangeXML, ColourGlossIndexEnvironmentAndBump)
{
    _Y3DColor colour;
    colour.SetGloss(0.25f);
    colour.SetIndex(3.0f);
    colour.SetBumpName("grain");
    colour.SetEnvironmentName("sky");
    colour.addUserAttribute(u"tag", u"polished", u"x:");
    // Gloss and index appear only once set; the colour in the test before has neither. Channels
    // follow their bit order and not the order of the calls, and user attributes come after them
    // as the last child.
    EXPECT_EQ(xml(colour), "<Color mask=\"0\" gloss=\"0.25\" index=\"3\"><Channels>"
                           "<Channel type=\"environment\" name=\"sky\"/>"
                           "<Channel type=\"bump\" name=\"grain\"/>"
                           "</Channels><UserAttributes x:tag=\"polished\"/></Color>");
}

TEST(SceneChangeXML, CuttingPlanesWithAndWithoutPlanes)
{
    _Y3DCuttingPlanes none;
    // The Planes element is written even when it is empty, so a count of 0 still has its
    // container.
    EXPECT_EQ(xml(none), "<CuttingPlane count=\"0\"><Planes/></CuttingPlane>");

    const float planes[8] = {1, 0, 0, -2.5f, 0, 0, 1, 0};
    _Y3DCuttingPlanes two;
    two.SetPlanes(2, planes);
    EXPECT_EQ(xml(two), "<CuttingPlane count=\"2\"><Planes>"
                        "<Plane a=\"1\" b=\"0\" c=\"0\" d=\"-2.5\"/><Plane a=\"0\" b=\"0\" c=\"1\" d=\"0\"/>"
                        "</Planes></CuttingPlane>");
}

TEST(SceneChangeXML, MatricesAndVisibility)
{
    _Y3DTransform modelling(0x25);
    // The opcode given to the constructor picks the element name. All 16 values are written,
    // including the fourth column that the opcode form drops.
    EXPECT_EQ(xml(modelling), "<ModellingMatrix elements=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\"/>");
    _Y3DTransform texture(0x24);
    float values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = float(i) / 2;
    texture.SetMatrix(values);
    EXPECT_EQ(xml(texture), "<TextureMatrix elements=\"0 0.5 1 1.5 2 2.5 3 3.5 4 4.5 5 5.5 6 6.5 7 7.5\"/>");

    _Y3DVisibility visibility;
    visibility.SetMask(0x01000001);
    visibility.SetValue(-1);
    // 25165953 is 0x01800081, the mask with both continuation bits. The value is signed, so -1
    // stays -1.
    EXPECT_EQ(xml(visibility), "<Visibility mask=\"25165953\" value=\"-1\"/>");
}

TEST(SceneChangeXML, CameraAndDisplayModes)
{
    // The last number of Y3DCamera selects the projection, 1 for perspective and 0 for
    // orthographic; the separate flag becomes smoothTransition.
    _Y3DCamera camera(Y3DCamera(1, 2, 3, 0, 0, 0, 0, 1, 0, 10.5f, 7, 1), true);
    EXPECT_EQ(xml(camera), "<Camera positionX=\"1\" positionY=\"2\" positionZ=\"3\" targetX=\"0\" targetY=\"0\" "
                           "targetZ=\"0\" upVectorX=\"0\" upVectorY=\"1\" upVectorZ=\"0\" fieldWidth=\"10.5\" "
                           "fieldHeight=\"7\" projectionType=\"Perspective\" smoothTransition=\"true\"/>");
    _Y3DCamera flat(Y3DCamera(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), false);
    EXPECT_NE(xml(flat).find("projectionType=\"Orthographic\" smoothTransition=\"false\""), std::string::npos);

    const struct {
        int mode;
        const char* name;
    } modes[] = {{1, "Shaded"}, {2, "Edges"}, {3, "ShadedWithEdges"}, {0, "ShadedWithEdges"}, {9, "ShadedWithEdges"}};
    // Any mode other than 1 or 2 in this table, the out-of-range 0 and 9 included, comes out as
    // ShadedWithEdges.
    for (const auto& m : modes) {
        _Y3DDisplayMode mode(m.mode);
        EXPECT_EQ(xml(mode), std::string("<DisplayMode mode=\"") + m.name + "\"/>") << m.mode;
    }
}

TEST(SceneChangeXML, AttributeLocksNameOnlyTheKnownCodes)
{
    const struct {
        int code;
        const char* type;
    } codes[] = {{2, "Color"},         {4, "CuttingPlane"}, {8, "ModellingMatrix"},
                 {16, "TextureMatrix"}, {32, "Visibility"},  {64, nullptr}};
    // Each known code is a single bit. An unknown one such as 64 leaves out the type attribute but
    // still writes the element.
    for (const auto& c : codes) {
        _Y3DAttributeLock lock(true, c.code);
        _Y3DAttributeLock unlock(false, c.code);
        std::string type = c.type ? std::string(" type=\"") + c.type + "\"" : "";
        EXPECT_EQ(xml(lock), "<AttributeLock" + type + "/>") << c.code;
        EXPECT_EQ(xml(unlock), "<AttributeUnlock" + type + "/>") << c.code;
    }
}

TEST(SceneChangeXML, InstanceOptionsWriteOnlyTheirSetFields)
{
    _Y3DInstanceOptions unset;
    // These options have no element of their own, so nothing set means no output, and user
    // attributes then stand alone without a parent.
    EXPECT_EQ(xml(unset), "");
    unset.addUserAttribute(u"note", u"n", u"x:");
    EXPECT_EQ(xml(unset), "<UserAttributes x:note=\"n\"/>");

    _Y3DInstanceOptions all(1, 0, 4);
    EXPECT_EQ(xml(all), "<InstanceVisibility state=\"on\"/><InstanceTransparency state=\"off\"/>"
                        "<GeometricVariation index=\"4\"/>");
    // -1 means not set, whereas 0 is a real value: it writes "off" for a state and index 0 for the
    // variation.
    _Y3DInstanceOptions variationZero(-1, -1, 0);
    EXPECT_EQ(xml(variationZero), "<GeometricVariation index=\"0\"/>");
}

TEST(SceneChangeXML, InstanceChangesBracketWhatFollows)
{
    // An instance with an id writes a start tag and leaves it open; one without an id writes the
    // end tag. Each opening change therefore needs its closing one later in the same sequence, or
    // the elements around it no longer nest.
    _Y3DInstance open(u"A1");
    open.addUserAttribute(u"hidden", u"yes", u"x:");
    _Y3DColor colour;
    colour.SetMask(1);
    _Y3DInstance close;
    close.addUserAttribute(u"shown", u"yes", u"x:");
    std::string written = kvxSerialize([&](KVXToolkit::KVXXMLSerializer& s) {
        s.startElement(u"ModelScene");
        open.serializeXML(s, KVXToolkit::kKVXXMLPresentation);
        colour.serializeXML(s, KVXToolkit::kKVXXMLPresentation);
        close.serializeXML(s, KVXToolkit::kKVXXMLPresentation);
        s.endElement();
    });
    // Only the closing instance's user attributes are written, just before the end tag. Those
    // added to the opening one, here "hidden", do not appear.
    EXPECT_EQ(written, "<ModelScene><InstanceAttributes id=\"A1\"><Color mask=\"1\"><Channels/></Color>"
                       "<UserAttributes x:shown=\"yes\"/></InstanceAttributes></ModelScene>");
}

TEST(SceneChangeXML, CopiesKeepTheValuesButNoUserAttributes)
{
    _Y3DColor colour;
    colour.SetMask(0x300);
    colour.SetMirrorName("glass");
    colour.SetGloss(2);
    colour.addUserAttribute(u"a", u"1", u"x:");
    // The caller owns what copy returns, and also the iterator obtained below.
    std::unique_ptr<KVXModelSceneChangeHandler> copy(colour.copy());
    ASSERT_NE(copy, nullptr);
    auto* copied = dynamic_cast<_Y3DColor*>(copy.get());
    ASSERT_NE(copied, nullptr);
    std::unique_ptr<KVXCore::KVXVectorIterator<KVXModelSceneChangeHandler::UserAttribute*>> attributes(
        copied->getUserAttributes());
    EXPECT_FALSE(attributes->valid());
    // The template argument makes y3dBytes treat both objects as the opcode handler they derive
    // from, so the comparison covers the mask and the mirror name in stream form.
    EXPECT_EQ(hexOf(y3dBytes<TK_Color>(*copied)), hexOf(y3dBytes<TK_Color>(colour)));
    EXPECT_EQ(copied->GetObserver(), nullptr);

    const float planes[4] = {1, 2, 3, 4};
    _Y3DCuttingPlanes cut;
    cut.SetPlanes(1, planes);
    _Y3DTransform texture(0x24);
    _Y3DVisibility visibility;
    visibility.SetMask(0x100);
    _Y3DCamera camera(Y3DCamera(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0), true);
    _Y3DAttributeLock lock(true, 16);
    _Y3DInstance instance(u"B");
    _Y3DInstanceOptions options(0, 1, 2);
    _Y3DDisplayMode mode(2);
    KVXModelSceneChangeHandler* changes[] = {&cut, &texture, &visibility, &camera, &lock,
                                             &instance, &options, &mode};
    for (KVXModelSceneChangeHandler* change : changes) {
        // The XML is taken before the user attribute is added, so a copy that equals it has kept
        // the values and lost the attribute.
        const std::string plain = xml(*change);
        change->addUserAttribute(u"a", u"1", u"x:");
        std::unique_ptr<KVXModelSceneChangeHandler> other(change->copy());
        ASSERT_NE(other, nullptr);
        const KVXModelSceneChangeHandler& copied = *other;
        // Through a reference to a polymorphic class typeid gives the dynamic type, so a copy that
        // came back as a base or sibling class fails here.
        EXPECT_EQ(typeid(copied), typeid(*change));
        EXPECT_EQ(other->needsInstance(), change->needsInstance());
        EXPECT_EQ(xml(*other), plain);
    }
}

TEST(SceneChangeXML, WhichKindsNeedAnInstance)
{
    // The kinds that change how an instance looks or locks need one. Cutting planes, camera and
    // display mode do not, nor does the instance change itself, which supplies the id.
    EXPECT_TRUE(_Y3DColor().needsInstance());
    EXPECT_TRUE(_Y3DTransform(0x25).needsInstance());
    EXPECT_TRUE(_Y3DVisibility().needsInstance());
    EXPECT_TRUE(_Y3DAttributeLock().needsInstance());
    EXPECT_TRUE(_Y3DInstanceOptions().needsInstance());
    EXPECT_FALSE(_Y3DCuttingPlanes().needsInstance());
    EXPECT_FALSE(_Y3DCamera(Y3DCamera(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), false).needsInstance());
    EXPECT_FALSE(_Y3DInstance().needsInstance());
    EXPECT_FALSE(_Y3DDisplayMode().needsInstance());
}

TEST(SceneChangeXML, UserAttributesNeedAllThreeParts)
{
    _Y3DVisibility visibility;
    // Empty strings are refused just like missing ones, whichever of the three parts it is. The
    // XML further down shows that a refused call stores nothing.
    EXPECT_KVX_THROW(visibility.addUserAttribute(u"", u"v", u"x:"), KVXCore::KVXInvalidArgumentException,
                     u"The namespace, attribute and value must all be non null strings");
    EXPECT_KVX_THROW(visibility.addUserAttribute(u"n", u"", u"x:"), KVXCore::KVXInvalidArgumentException,
                     u"The namespace, attribute and value must all be non null strings");
    EXPECT_KVX_THROW(visibility.addUserAttribute(u"n", u"v", u""), KVXCore::KVXInvalidArgumentException,
                     u"The namespace, attribute and value must all be non null strings");
    visibility.addUserAttribute(u"first", u"1", u"x:");
    // The prefix is passed with its colon and joined to the name as it stands, while the value is
    // escaped on output.
    visibility.addUserAttribute(u"second", u"<&>", u"y:");
    EXPECT_EQ(xml(visibility),
              "<Visibility mask=\"0\" value=\"0\"><UserAttributes x:first=\"1\" y:second=\"&lt;&amp;&gt;\"/>"
              "</Visibility>");

    // The iterator walks a snapshot: attributes added later are not in it.
    std::unique_ptr<KVXCore::KVXVectorIterator<KVXModelSceneChangeHandler::UserAttribute*>> walk(
        visibility.getUserAttributes());
    visibility.addUserAttribute(u"third", u"3", u"x:");
    ASSERT_TRUE(walk->valid());
    EXPECT_EQ(wide(walk->get()->name), u"first");
    EXPECT_EQ(wide(walk->get()->prefix), u"x:");
    walk->next();
    EXPECT_EQ(wide(walk->get()->value), u"<&>");
    // next returns whether an element is left, so false after the second one shows that "third" is
    // not in the walk.
    EXPECT_FALSE(walk->next());
}

TEST(SceneChangeXML, XMLOnlyKindsRefuseTheStream)
{
    Y3DStreamToolkit tk;
    _Y3DCamera camera(Y3DCamera(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), false);
    _Y3DAttributeLock lock;
    _Y3DInstance instance;
    _Y3DInstanceOptions options;
    _Y3DDisplayMode mode;
    _Y3DXMLPseudoHandler* kinds[] = {&camera, &lock, &instance, &options, &mode};
    for (_Y3DXMLPseudoHandler* kind : kinds) {
        // All XML-only kinds share one opcode, so it cannot tell them apart. Read and Write throw
        // instead of returning TK_Error, so a caller that only checks the status does not catch
        // the refusal.
        EXPECT_EQ(kind->Opcode(), 0xFF);
        EXPECT_KVX_THROW(kind->Read(tk), KVXCore::KVXUnexpectedException,
                         u"This handler cannot be materialized into the scene graph");
        EXPECT_KVX_THROW(kind->Write(tk), KVXCore::KVXUnexpectedException,
                         u"This handler cannot be serialized from the scene graph");
    }
}

TEST(SceneChangeXML, OpcodeKindsStillReadAndWriteTheirBytes)
{
    _Y3DVisibility visibility;
    visibility.SetMask(0x12);
    visibility.SetValue(0x10);
    EXPECT_EQ(hexOf(y3dBytes<TK_Visibility>(visibility)), "56 12 10");
    _Y3DColor colour;
    // The bytes are geometry mask 01, channel mask 01, a zero name length and the colour. Red 7F
    // becomes the float nearest 127/255, and the XML prints its full decimal expansion, so it does
    // not return to 0.5.
    Y3DStreamReader reader(bytesOf({0x01, 0x01, 0x00, 0x7F, 0x00, 0xFF}), 2);
    ASSERT_EQ(reader.read(colour), TK_Complete);
    EXPECT_EQ(xml(colour), "<Color mask=\"1\"><Channels><Channel type=\"diffuse\" red=\"0.49803924560546875\" "
                           "green=\"0\" blue=\"1\"/></Channels></Color>");
}

} // namespace
