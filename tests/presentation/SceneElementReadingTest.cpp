// The scene-change elements inside a model-view node, read back into the
// node's scene: each case is a "ModelScene" as read and as then written.
#include "tests/presentation/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace KVXToolkit;

namespace {

// The node's scene after the fragment is read inside it.
std::string sceneRead(const std::string& fragment)
{
    // The resource is a local, and the node found in it is turned into text before the resource
    // goes out of scope, so callers get a string and no pointer into it.
    KVXTestPresentationResource resource;
    // An exception from the read is rethrown by kvxReadInto and leaves this function too, so a
    // fragment that the scene refuses fails the calling test instead of giving some text.
    kvxReadInto(resource, kvxWithScene(fragment));
    KVXContentPresentationModelViewNode* node = kvxFirstModelView(resource);
    // Each expected text in the tests starts with "<ModelScene", so "no node" can equal none of
    // them: a node that went missing shows as a failed comparison, not as a null dereference.
    return node ? kvxSceneXML(*node) : "no node";
}

// Colour changes need an open instance: a bare <Color/> makes the read throw, as the last test
// shows. Cases about changes of an instance are therefore wrapped here, with the fixed id "A".
std::string inInstance(const std::string& changes)
{
    return "<InstanceAttributes id=\"A\">" + changes + "</InstanceAttributes>";
}

// What is written for a camera read with positionX="4" alone. The attributes left out in the input
// appear here with their defaults, in the writer's own order, because the comparison is made on
// the text.
const char kZeroCamera[] =
    "<Camera positionX=\"4\" positionY=\"0\" positionZ=\"0\" targetX=\"0\" targetY=\"0\" targetZ=\"0\" "
    "upVectorX=\"0\" upVectorY=\"0\" upVectorZ=\"0\" fieldWidth=\"0\" fieldHeight=\"0\" "
    "projectionType=\"Orthographic\" smoothTransition=\"false\"/>";

// Each row is read once as given and once more from its own output, so "written" must be exactly
// what the writer produces: its attribute order, its number format, its explicit defaults. Wrong
// spellings are not all treated alike: InstanceVisibility state="ON" is still recorded, as "off",
// and so is an InstanceTransparency without a state, whereas an unknown DisplayMode, an unnamed
// lock type or a GeometricVariation without an index leaves no change at all.
TEST(SceneElementReading, EachElementAsReadAndWrittenAgain)
{
    // The matrix row with long numbers uses texts of 63, 64, 64 and 152 characters: "0.25" plus 59
    // zeros, "-0.5" plus 60 zeros, 63 zeros before "7", and "2." plus 150 zeros. They must come
    // back as 0.25, -0.5, 7 and 2, so a number may not be cut at a fixed buffer length. In the row
    // before it, 17 values keep the first 16, and 3 values drop the whole change.
    struct Case {
        // Printed when a comparison fails; it is the one sign of which row broke, since the rows
        // share the same two checks.
        const char* what;
        // The cutting plane row with count 2 shows how planes are counted. The first plane is
        // kept, the one with only b is skipped because it has no a, and the one with a="0" c="1"
        // becomes the second, its missing b and d written as 0. The plane a="9" would be a third
        // and is left out. A skipped plane thus uses up none of the count.
        std::string read;
        // Given without the surrounding ModelScene element; empty means that the scene must stay
        // without changes. In the last row, 1e+300 and -1e+39 lie outside the range of a float and
        // come back as the largest float, 3.4028234663852886e+38, with the sign kept, not as
        // infinity.
        std::string written;
    } cases[] = {
        {"a camera needs positionX", "<Camera positionY=\"1\"/>", ""},
        {"the other camera values default to 0", "<Camera positionX=\"4\"/>", kZeroCamera},
        {"perspective only as spelled",
         "<Camera positionX=\"4\" projectionType=\"perspective\" smoothTransition=\"TRUE\"/>", kZeroCamera},
        {"perspective and smooth",
         "<Camera positionX=\"1\" positionY=\"2\" positionZ=\"3\" targetX=\"4\" targetY=\"5\" targetZ=\"6\" "
         "upVectorX=\"7\" upVectorY=\"8\" upVectorZ=\"9\" fieldWidth=\"10\" fieldHeight=\"11\" "
         "projectionType=\"Perspective\" smoothTransition=\"true\"/>",
         "<Camera positionX=\"1\" positionY=\"2\" positionZ=\"3\" targetX=\"4\" targetY=\"5\" targetZ=\"6\" "
         "upVectorX=\"7\" upVectorY=\"8\" upVectorZ=\"9\" fieldWidth=\"10\" fieldHeight=\"11\" "
         "projectionType=\"Perspective\" smoothTransition=\"true\"/>"},
        {"camera names exactly, in any order",
         "<Camera fieldHeight=\"11\" positionXX=\"99\" positionW=\"99\" positionA=\"99\" position=\"99\" "
         "targetz=\"99\" upVector=\"99\" fieldWidths=\"99\" projectionTypes=\"Perspective\" p=\"99\" "
         "smoothTransition=\"true\" upVectorZ=\"9\" targetY=\"5\" positionX=\"1\" positionZ=\"3\" "
         "positionY=\"2\" targetX=\"4\" targetZ=\"6\" upVectorX=\"7\" upVectorY=\"8\" fieldWidth=\"10\"/>",
         "<Camera positionX=\"1\" positionY=\"2\" positionZ=\"3\" targetX=\"4\" targetY=\"5\" targetZ=\"6\" "
         "upVectorX=\"7\" upVectorY=\"8\" upVectorZ=\"9\" fieldWidth=\"10\" fieldHeight=\"11\" "
         "projectionType=\"Orthographic\" smoothTransition=\"true\"/>"},
        {"visibility on only as spelled",
         inInstance("<InstanceVisibility state=\"ON\"/><InstanceVisibility state=\"1\"/>"
                    "<InstanceVisibility state=\"on\"/><InstanceTransparency state=\"on\"/><InstanceTransparency/>"
                    "<GeometricVariation index=\"7\"/><GeometricVariation/>"),
         inInstance("<InstanceVisibility state=\"off\"/><InstanceVisibility state=\"off\"/>"
                    "<InstanceVisibility state=\"on\"/><InstanceTransparency state=\"on\"/>"
                    "<InstanceTransparency state=\"off\"/><GeometricVariation index=\"7\"/>")},
        {"the first 16 matrix values; fewer is none",
         inInstance("<ModellingMatrix elements=\"1 2  3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\"/>"
                    "<TextureMatrix elements=\"1 2 3\"/><TextureMatrix elements=\"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 2\"/>"),
         inInstance("<ModellingMatrix elements=\"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\"/>"
                    "<TextureMatrix elements=\"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 2\"/>")},
        {"matrix values of any length",
         inInstance("<ModellingMatrix elements=\"0.25" + std::string(59, '0') + " -0.5" + std::string(60, '0') + " " +
                    std::string(63, '0') + "7 2." + std::string(150, '0') + " 0 0 0 0 0 0 0 0 0 0 0 2.5\"/>"),
         inInstance("<ModellingMatrix elements=\"0.25 -0.5 7 2 0 0 0 0 0 0 0 0 0 0 0 2.5\"/>")},
        {"visibility needs mask and value",
         inInstance("<Visibility mask=\"3\"/><Visibility mask=\"3\" value=\"1\"/>"),
         inInstance("<Visibility mask=\"3\" value=\"1\"/>")},
        {"a colour with no attributes is still a change", inInstance("<Color/>"),
         inInstance("<Color mask=\"0\"><Channels/></Color>")},
        {"channels by type",
         inInstance("<Color mask=\"4788\" gloss=\"0.25\" index=\"3\"><Channels><Channel type=\"diffuse\" name=\"wood\"/>"
                    "<Channel type=\"specular\" red=\"0.5\" green=\"0\" blue=\"1\"/><Channel type=\"mirror\" red=\"1\"/>"
                    "<Channel type=\"gloss\" red=\"1\" green=\"1\" blue=\"1\"/><Channel name=\"untyped\"/>"
                    "<Channel type=\"bump\" red=\"1\" green=\"1\" blue=\"1\"/><Channel type=\"environment\" name=\"sky\"/>"
                    "</Channels></Color>"),
         inInstance("<Color mask=\"4788\" gloss=\"0.25\" index=\"3\"><Channels><Channel type=\"diffuse\" name=\"wood\"/>"
                    "<Channel type=\"specular\" red=\"0.5\" green=\"0\" blue=\"1\"/>"
                    "<Channel type=\"environment\" name=\"sky\"/></Channels></Color>")},
        {"locks of named types only",
         inInstance("<AttributeLock type=\"Visibility\"/><AttributeLock type=\"Texture\"/>"
                    "<AttributeUnlock type=\"CuttingPlane\"/><AttributeUnlock/>"),
         inInstance("<AttributeLock type=\"Visibility\"/><AttributeUnlock type=\"CuttingPlane\"/>")},
        {"display modes by name",
         "<DisplayMode mode=\"Edges\"/><DisplayMode mode=\"Wireframe\"/><DisplayMode mode=\"ShadedWithEdges\"/>",
         "<DisplayMode mode=\"Edges\"/><DisplayMode mode=\"ShadedWithEdges\"/>"},
        {"user attributes split at the first colon",
         inInstance("<Visibility mask=\"1\" value=\"1\"><UserAttributes x:tag=\"a\" y:z:w=\"b\" plain=\"c\"/>"
                    "</Visibility>"),
         inInstance("<Visibility mask=\"1\" value=\"1\"><UserAttributes x:tag=\"a\" y:z:w=\"b\"/></Visibility>")},
        {"user attributes with no change to go with",
         inInstance("<UserAttributes x:tag=\"a\"/><InstanceVisibility state=\"on\"/>"),
         inInstance("<InstanceVisibility state=\"on\"/>")},
        {"cutting planes up to their count",
         "<CuttingPlane count=\"2\"><Planes><Plane a=\"1\" b=\"0\" c=\"0\" d=\"-2.5\"/><Plane b=\"1\"/>"
         "<Plane a=\"0\" c=\"1\"/><Plane a=\"9\"/></Planes></CuttingPlane>",
         "<CuttingPlane count=\"2\"><Planes><Plane a=\"1\" b=\"0\" c=\"0\" d=\"-2.5\"/>"
         "<Plane a=\"0\" b=\"0\" c=\"1\" d=\"0\"/></Planes></CuttingPlane>"},
        {"no count is no plane, a cleared set",
         "<CuttingPlane><Planes><Plane a=\"1\"/></Planes></CuttingPlane><CuttingPlane count=\"0\"/>",
         "<CuttingPlane count=\"0\"><Planes/></CuttingPlane><CuttingPlane count=\"0\"><Planes/></CuttingPlane>"},
        {"fewer planes than the count: those there are",
         "<CuttingPlane count=\"3\"><Planes><Plane a=\"1\"/></Planes></CuttingPlane>",
         "<CuttingPlane count=\"1\"><Planes><Plane a=\"1\" b=\"0\" c=\"0\" d=\"0\"/></Planes></CuttingPlane>"},
        {"a count below 0 or beyond the limit is no change",
         "<CuttingPlane count=\"-1\"><Planes><Plane a=\"1\"/></Planes></CuttingPlane>"
         "<CuttingPlane count=\"2000000000\"><Planes><Plane a=\"1\"/></Planes></CuttingPlane>",
         ""},
        {"planes outside a cutting plane", "<Planes><Plane a=\"1\"/></Planes>", ""},
        {"an instance needs an id", "<InstanceAttributes><DisplayMode mode=\"Shaded\"/></InstanceAttributes>",
         "<DisplayMode mode=\"Shaded\"/>"},
        {"an instance stays open until the next or the node's end",
         "<InstanceAttributes id=\"A\"/><InstanceVisibility state=\"on\"/><InstanceAttributes id=\"B\"/>",
         "<InstanceAttributes id=\"A\"><InstanceVisibility state=\"on\"/></InstanceAttributes>"
         "<InstanceAttributes id=\"B\"/>"},
        {"huge values stay floats", "<Camera positionX=\"1e+300\" positionY=\"-1e+39\"/>",
         "<Camera positionX=\"3.4028234663852886e+38\" positionY=\"-3.4028234663852886e+38\" positionZ=\"0\" "
         "targetX=\"0\" targetY=\"0\" targetZ=\"0\" upVectorX=\"0\" upVectorY=\"0\" upVectorZ=\"0\" fieldWidth=\"0\" "
         "fieldHeight=\"0\" projectionType=\"Orthographic\" smoothTransition=\"false\"/>"},
    };
    for (const Case& c : cases) {
        // A scene without changes is written as one self-closing element, not as an opening and
        // closing pair, so the empty case needs its own text.
        const std::string expected = c.written.empty() ? "<ModelScene/>" : "<ModelScene>" + c.written + "</ModelScene>";
        // EXPECT rather than ASSERT, so that one failing row does not hide the results of the rows
        // after it.
        EXPECT_EQ(sceneRead(c.read), expected) << c.what;
        // And what was written reads back to itself.
        if (!c.written.empty()) {
            // Runs on a fresh resource and expects the same text again, which shows that the
            // reader accepts what the writer produces and that a second pass changes nothing. Rows
            // with an empty result have no output to read back.
            EXPECT_EQ(sceneRead(c.written), expected) << c.what << ", read again";
        }
    }
}

// The elements stand in four wrong places: in a plain node, in a reference node, in a node nested
// inside the model-view node, and directly in the view.
TEST(SceneElementReading, SceneElementsOutsideAModelViewNodeAreIgnored)
{
    KVXTestPresentationResource resource;
    // Spelled out by hand because kvxWithScene puts its elements inside the model-view node. The
    // <Color/> here has no instance around it and would raise an error if it reached a scene, so
    // the read ending normally is part of the check.
    kvxReadInto(resource,
                "<ContentPresentation><Presentations><Presentation id=\"p\"><Views><View id=\"v\"><Nodes>"
                "<Node id=\"n\"><ModelScene><Camera positionX=\"1\"/><Color/></ModelScene></Node>"
                "<ReferenceNode id=\"r\"><DisplayMode mode=\"Shaded\"/></ReferenceNode>"
                "<ModelViewNode id=\"m\"><Nodes><Node id=\"inner\"><DisplayMode mode=\"Edges\"/></Node></Nodes>"
                "</ModelViewNode></Nodes><ModelScene><Camera positionX=\"1\"/></ModelScene></View></Views>"
                "</Presentation></Presentations></ContentPresentation>");
    KVXContentPresentationModelViewNode* node = kvxFirstModelView(resource);
    // Fatal on failure, since the next line dereferences the node.
    ASSERT_TRUE(node);
    // The document has one model-view node, "m". Its scene must also stay free of the "Edges" mode
    // of its inner node.
    EXPECT_EQ(kvxSceneXML(*node), "<ModelScene/>");
}

// A change element is tied to its own handler: one that takes no handler of
// its own (a cutting plane without a valid count, a channel outside a
// colour) never records or deletes another one.
TEST(SceneElementReading, NoHandlerIsRecordedOrDeletedTwice)
{
    // The two bad counts end differently: "-5" records nothing, while "x" is recorded as a set of
    // 0 planes, like a missing count in the table above. If the "-5" element took the handler
    // before it for its own, the change with one plane could be recorded again or be lost.
    EXPECT_EQ(sceneRead("<CuttingPlane count=\"1\"><Planes><Plane a=\"1\"/></Planes></CuttingPlane>"
                        "<CuttingPlane count=\"-5\"/><CuttingPlane count=\"x\"/>"),
              "<ModelScene><CuttingPlane count=\"1\"><Planes><Plane a=\"1\" b=\"0\" c=\"0\" d=\"0\"/></Planes>"
              "</CuttingPlane><CuttingPlane count=\"0\"><Planes/></CuttingPlane></ModelScene>");
    // A channel under a visibility has no colour to go to.
    EXPECT_EQ(sceneRead(inInstance("<Visibility mask=\"1\" value=\"0\"><Channel type=\"diffuse\" name=\"n\"/>"
                                   "</Visibility>")),
              "<ModelScene>" + inInstance("<Visibility mask=\"1\" value=\"0\"/>") + "</ModelScene>");
    // A change element inside another: the inner one is recorded, the outer one dropped.
    EXPECT_EQ(sceneRead(inInstance("<Color mask=\"1\"><Visibility mask=\"2\" value=\"2\"/></Color>"
                                   "<Color mask=\"3\"><UserAttributes x:a=\"b\"/></Color>")),
              "<ModelScene>" +
                  inInstance("<Visibility mask=\"2\" value=\"2\"/><Color mask=\"3\"><Channels/>"
                             "<UserAttributes x:a=\"b\"/></Color>") +
                  "</ModelScene>");
}

TEST(SceneElementReading, ErrorsOfTheSceneEndTheRead)
{
    // Both failing reads go into this one resource, so the checks at the end cover what is left
    // after two broken reads in a row.
    KVXTestPresentationResource resource;
    // A colour before any instance: the scene refuses it, and nothing is kept.
    EXPECT_THROW(kvxReadInto(resource, kvxWithScene("<Color/>")), KVXCore::KVXIllegalStateException);
    // An instance is open here, so the colour itself is allowed. The test before this one reads
    // x:a="b" on a colour without trouble, which leaves the empty value as the cause of the error.
    EXPECT_THROW(kvxReadInto(resource, kvxWithScene(inInstance("<Color><UserAttributes x:a=\"\"/></Color>"))),
                 KVXCore::KVXInvalidArgumentException);
    // "m" is the id that kvxWithScene gives its node. The node was opened before the error came,
    // so it must be gone again after kvxReadInto has called startDocument a second time.
    EXPECT_FALSE(resource.getNode(u"m"));
    EXPECT_TRUE(resource.empty());
}

} // namespace
