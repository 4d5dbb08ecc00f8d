// The model scene: what each operation queues, the instance brackets, the
// getters it does not support, and the "ModelScene" element.
#include "tests/presentation/SceneTestSupport.h"

#include "kvx/package/content/Instance.h"

#include <gtest/gtest.h>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// The change list text shows an opening as "instance" plus its id and a closing as "instance -".
// Brackets must never nest, since each one becomes an element when the scene is written.
TEST(ModelScene, InstanceBracketsStayBalanced)
{
    KVXRecordingScene scene;
    scene.close();
    EXPECT_EQ(scene.changeList(), "") << "nothing open, nothing to close";

    scene.setCurrentInstanceID(u"A");
    // Opening B while A is open first queues A's closing change, so one call adds two entries
    // here: "instance -" and "instance B".
    scene.setCurrentInstanceID(u"B");
    EXPECT_EQ(scene.changeList(), "instance A, instance -, instance B");
    EXPECT_TRUE(scene.instanceOpen());
    scene.close();
    EXPECT_EQ(scene.changeList(), "instance A, instance -, instance B, instance -");
    EXPECT_FALSE(scene.instanceOpen());

    KVXInstance instance;
    instance.setId(u"C");
    // The id is read from the instance object, so this queues the same kind of opening change as
    // passing the id itself.
    scene.setCurrentInstance(&instance);
    EXPECT_EQ(kvxChangeText(scene.changes().back()), "instance C");
}

TEST(ModelScene, AnEmptyInstanceIdIsRefused)
{
    // It is the closing marker: queued as an opening it would unbalance the list.
    KVXRecordingScene scene;
    // A is opened first so the last checks can show that a refused id leaves the open bracket
    // alone: the argument has to be checked before A's closing change is queued.
    scene.setCurrentInstanceID(u"A");
    try {
        scene.setCurrentInstanceID(KVXString());
        FAIL() << "an empty id was taken";
    } catch (const KVXCore::KVXInvalidArgumentException& e) {
        EXPECT_EQ(narrow(wide(e.message())), "An instance id must be provided");
    }
    // An instance whose id was never set counts as having an empty one, and gets the same
    // exception as a null instance.
    KVXInstance unnamed;
    EXPECT_THROW(scene.setCurrentInstance(&unnamed), KVXCore::KVXInvalidArgumentException);
    EXPECT_THROW(scene.setCurrentInstance(nullptr), KVXCore::KVXInvalidArgumentException);
    EXPECT_EQ(scene.changeList(), "instance A");
    EXPECT_TRUE(scene.instanceOpen());
}

TEST(ModelScene, SettersQueueTheirChanges)
{
    KVXRecordingScene scene;
    // An options change prints visibility/transparency/variation, and -1 marks a part the setter
    // leaves alone. So setVisibility(false) gives 0/-1/-1 and setGeometricVariationIndex(4) gives
    // -1/-1/4. Successive setters are not merged into one change. No instance is open here, which
    // this scene accepts but a model-view node refuses.
    scene.setVisibility(false);
    scene.setTransparency(true);
    scene.setGeometricVariationIndex(4);
    scene.lockAttribute(8);
    scene.unlockAttribute(64);
    scene.setDisplayMode(2);
    scene.setCamera(kvxCamera(), true);
    EXPECT_EQ(scene.changeList(),
              "options 0/-1/-1, options -1/1/-1, options -1/-1/4, lock 8, unlock 64, display 2, camera");
    // The camera was set last, so it is at the back of the list; the cast also checks the concrete
    // type of the change.
    auto* camera = dynamic_cast<KVXModelScene::_Y3DCamera*>(scene.changes().back());
    ASSERT_TRUE(camera);
    EXPECT_TRUE(camera->getSmoothTransition());
    float x, y, z;
    camera->getPosition(x, y, z);
    EXPECT_EQ(x, 1.0f);
}

TEST(ModelScene, AGetterHandlerIsRecordedOnlyWhenNotified)
{
    KVXRecordingScene scene;
    // Asking for a handler queues nothing. It belongs to the caller until it is notified, and only
    // then does it enter the list.
    BBaseOpcodeHandler& cut = scene.getCuttingPlaneHandler();
    EXPECT_EQ(cut.Opcode(), 0x2F);
    EXPECT_EQ(scene.changeList(), "");
    // This handler was never notified, so the scene does not own it and the test has to delete it.
    delete &cut;

    BBaseOpcodeHandler& modelling = scene.getModellingMatrixHandler();
    BBaseOpcodeHandler& texture = scene.getTextureMatrixHandler();
    BBaseOpcodeHandler& visibility = scene.getVisibilityHandler();
    EXPECT_EQ(modelling.Opcode(), 0x25);
    EXPECT_EQ(texture.Opcode(), 0x24);
    EXPECT_EQ(visibility.Opcode(), 0x56);
    // Notifying passes each handler to the scene, which owns it from then on. Unlike the cutting
    // plane above, these three must not be deleted here.
    modelling.NotifyObserver(0);
    texture.NotifyObserver(0);
    visibility.NotifyObserver(0);
    EXPECT_EQ(scene.changeList(), "modelling, texture, visibility 0/0");
}

TEST(ModelScene, AChangeTheObserverRefusesIsDiscardedAndTheFlagsStay)
{
    class Refusing : public KVXRecordingScene {
    public:
        // Throws before the base class can record anything, so it stands for an observer that
        // turns down every change.
        void notify(BBaseOpcodeHandler*, int) override
        {
            KVX_THROW(KVXCore::KVXIllegalStateException, u"refused", "test");
        }
    } scene;
    EXPECT_THROW(scene.setCurrentInstanceID(u"A"), KVXCore::KVXIllegalStateException);
    // The opening change was refused, so the flag must still say closed. Setting it before the
    // notify succeeds would make a later close() queue a closing change with no opening.
    EXPECT_FALSE(scene.instanceOpen());
    EXPECT_THROW(scene.setCamera(kvxCamera(), false), KVXCore::KVXIllegalStateException);
    EXPECT_EQ(scene.changeList(), "");
}

// Every getter the scene does not support raises, naming itself.
TEST(ModelScene, UnsupportedGettersRaiseNamingThemselves)
{
    // The getters come from three separate builder bases, and a pointer to member carries its
    // class in its type, so each base needs its own typedef and table.
    typedef BBaseOpcodeHandler& (KVXAttributeHandlerBuilder::*Attribute)();
    typedef BBaseOpcodeHandler& (KVXGeometryHandlerBuilder::*Geometry)();
    typedef BBaseOpcodeHandler& (KVXFeatureHandlerBuilder::*Feature)();
    // The macro writes each getter once and uses it twice, as a member pointer and, through #name,
    // as the text expected in the exception. A getter renamed in the builder then fails to compile
    // instead of leaving a stale string.
    struct {
        Attribute getter;
        const char* name;
    } attributes[] = {
#define KVX_GETTER(name) {&KVXAttributeHandlerBuilder::name, #name}
        KVX_GETTER(getCameraHandler),          KVX_GETTER(getColorMapHandler),
        KVX_GETTER(getColorRGBHandler),        KVX_GETTER(getEdgePatternHandler),
        KVX_GETTER(getEdgeWeightHandler),      KVX_GETTER(getFacePatternHandler),
        KVX_GETTER(getHandednessHandler),      KVX_GETTER(getHeuristicsHandler),
        KVX_GETTER(getLinePatternHandler),     KVX_GETTER(getLineStyleHandler),
        KVX_GETTER(getLineWeightHandler),      KVX_GETTER(getMarkerSizeHandler),
        KVX_GETTER(getMarkerSymbolHandler),    KVX_GETTER(getRenderingOptionsHandler),
        KVX_GETTER(getSelectabilityHandler),   KVX_GETTER(getTextAlignmentHandler),
        KVX_GETTER(getTextFontHandler),        KVX_GETTER(getTextPathHandler),
        KVX_GETTER(getTextSpacingHandler),     KVX_GETTER(getUserOptionsHandler),
        KVX_GETTER(getUnicodeOptionsHandler),  KVX_GETTER(getWindowHandler),
        KVX_GETTER(getWindowFrameHandler),     KVX_GETTER(getWindowPatternHandler),
        KVX_GETTER(openLocalLightAttributes),  KVX_GETTER(closeLocalLightAttributes),
        KVX_GETTER(getViewHandler),
#undef KVX_GETTER
    };
    // KVX_GETTER is defined again for the geometry builder, which is why it is undefined after
    // each table: a macro cannot be redefined with a different body while the old one stands.
    struct {
        Geometry getter;
        const char* name;
    } geometry[] = {
#define KVX_GETTER(name) {&KVXGeometryHandlerBuilder::name, #name}
        KVX_GETTER(getAreaLightHandler),       KVX_GETTER(getCircleHandler),
        KVX_GETTER(getCircularArcHandler),     KVX_GETTER(getCircularChordHandler),
        KVX_GETTER(getCircularWedgeHandler),   KVX_GETTER(getClipRectangleHandler),
        KVX_GETTER(getClipRegionHandler),      KVX_GETTER(getCylinderHandler),
        KVX_GETTER(getDistantLightHandler),    KVX_GETTER(getEllipseHandler),
        KVX_GETTER(getEllipticalArcHandler),   KVX_GETTER(getGlyphDefinitionHandler),
        KVX_GETTER(getGridHandler),            KVX_GETTER(getImageHandler),
        KVX_GETTER(getLineHandler),            KVX_GETTER(getLocalLightHandler),
        KVX_GETTER(getMarkerHandler),          KVX_GETTER(getMeshHandler),
        KVX_GETTER(getNURBSCurveHandler),      KVX_GETTER(getNURBSSurfaceHandler),
        KVX_GETTER(getPolyCylinderHandler),    KVX_GETTER(getPolygonHandler),
        KVX_GETTER(getPolylineHandler),        KVX_GETTER(getShellHandler),
        KVX_GETTER(getSphereHandler),          KVX_GETTER(getSpotLightHandler),
        KVX_GETTER(getTextHandler),            KVX_GETTER(getTextWithEncodingHandler),
#undef KVX_GETTER
    };
    KVXRecordingScene scene;
    // Runs one getter and checks the exception it raises. ADD_FAILURE lets the loop go on to the
    // remaining getters, while an exception of another type would leave the lambda and end the
    // test.
    auto expectRaise = [&](auto call, const std::string& function) {
        try {
            call();
            ADD_FAILURE() << function << " handed out a handler";
        } catch (const KVXCore::KVXNotImplementedException& e) {
            EXPECT_EQ(narrow(wide(e.message())), "Handler not available in this builder");
            // The function name carries the builder class that declares the getter, not the
            // scene's class, for example
            // "KVXToolkit::KVXAttributeHandlerBuilder::getCameraHandler".
            EXPECT_EQ(std::string(e.function()), function);
        }
    };
    // The scene is cast to the builder base so that the member pointer fits. A virtual getter is
    // still dispatched to its final override, so one that the scene came to support would show up
    // here as a failure.
    for (const auto& entry : attributes)
        expectRaise([&] { (static_cast<KVXAttributeHandlerBuilder&>(scene).*entry.getter)(); },
                    std::string("KVXToolkit::KVXAttributeHandlerBuilder::") + entry.name);
    for (const auto& entry : geometry)
        expectRaise([&] { (static_cast<KVXGeometryHandlerBuilder&>(scene).*entry.getter)(); },
                    std::string("KVXToolkit::KVXGeometryHandlerBuilder::") + entry.name);
    Feature texture = &KVXFeatureHandlerBuilder::getTextureHandler;
    expectRaise([&] { (static_cast<KVXFeatureHandlerBuilder&>(scene).*texture)(); },
                "KVXToolkit::KVXFeatureHandlerBuilder::getTextureHandler");
    // None of the refused calls may leave a change behind.
    EXPECT_EQ(scene.changeList(), "");
}

TEST(ModelScene, WritesItsChangesInOrderInsideOneElement)
{
    KVXRecordingScene empty;
    EXPECT_EQ(kvxSceneXML(empty), "<ModelScene/>");

    KVXRecordingScene scene;
    scene.setCurrentInstanceID(u"A");
    scene.setVisibility(true);
    // The instance is closed by hand before the display mode is set, because this scene does not
    // close it for a scene-wide change. Without this call the DisplayMode element would land
    // inside InstanceAttributes.
    scene.close();
    scene.setDisplayMode(0);
    // The opening change starts InstanceAttributes, the visibility change is written inside it,
    // and the closing change ends it. Values are written as words: true becomes "on" and display
    // mode 0 "ShadedWithEdges".
    EXPECT_EQ(kvxSceneXML(scene), "<ModelScene><InstanceAttributes id=\"A\"><InstanceVisibility state=\"on\"/>"
                                  "</InstanceAttributes><DisplayMode mode=\"ShadedWithEdges\"/></ModelScene>");
}

// However the observer fills the list, the element ends where it began: a
// closing change with nothing open is passed over, an open bracket closed.
TEST(ModelScene, AnUnbalancedListNeverEndsTheElementEarly)
{
    KVXRecordingScene scene;
    scene.setDisplayMode(1);
    // An instance change without an id is the closing marker. Notifying it directly puts it on the
    // list without going through close(), which would have queued nothing with no instance open.
    auto* stray = new KVXModelScene::_Y3DInstance();
    stray->SetObserver(&scene);
    stray->NotifyObserver(0);
    scene.setCurrentInstanceID(u"A");
    scene.setVisibility(false);
    // The list is unbalanced at both ends: a closing change comes before any opening, and A is
    // never closed.
    EXPECT_EQ(scene.changeList(), "display 1, instance -, instance A, options 0/-1/-1");
    // The outer element makes an early end visible. If the stray closing change ended an element,
    // it would end ModelScene, and instance A would be written outside it.
    const std::string xml = kvxSerialize([&](KVXXMLSerializer& s) {
        s.startElement(u"ModelViewNode");
        scene.serializeXML(s, kKVXXMLPresentation);
        s.endElement();
    });
    EXPECT_EQ(xml, "<ModelViewNode><ModelScene><DisplayMode mode=\"Shaded\"/><InstanceAttributes id=\"A\">"
                   "<InstanceVisibility state=\"off\"/></InstanceAttributes></ModelScene></ModelViewNode>");
}

} // namespace
