/*
 * Runs one sequence of setter calls against each of a node's three icons and checks the URI that
 * results. A table of member pointers supplies the setters, so the three icons cannot drift apart
 * in behaviour. After each step the stored URI is emptied and the node written, which makes it
 * build a new URI from the resource and section it holds at that moment. The steps build on one
 * another and must stay in order.
 */
#include "tests/presentation/PresentationTestSupport.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

typedef KVXContentPresentationNode Node;

// The four operations of one of a node's icons, and its attribute.
struct IconOperations {
    const char* attribute;
    // The two resource setters are overloads of one name. Their different pointer types let the
    // table below name the same function twice and get the right overload each time.
    void (Node::*setResource)(KVXResource*);
    void (Node::*setResourceIn)(KVXResource*, KVXSection*);
    void (Node::*setURI)(const KVXString&);
    const KVXString& (Node::*uri)() const;
};

const IconOperations kIcons[] = {
    {"defaultIconURI", &Node::setDefaultIconResource, &Node::setDefaultIconResource, &Node::setDefaultIconURI,
     &Node::defaultIconURI},
    {"activeIconURI", &Node::setActiveIconResource, &Node::setActiveIconResource, &Node::setActiveIconURI,
     &Node::activeIconURI},
    {"expandedIconURI", &Node::setExpandedIconResource, &Node::setExpandedIconResource, &Node::setExpandedIconURI,
     &Node::expandedIconURI},
};

} // namespace

// Each icon is set on its own; a written node shows which resource and
// section the setters left it with.
TEST(NodeIconSetters, TheResourceAloneKeepsTheSectionAndNoSetterTouchesTheURI)
{
    for (const IconOperations& icon : kIcons) {
        SCOPED_TRACE(icon.attribute);
        KVXResource first(u"icon", u"icon", u"image/png", u"a.png");
        KVXResource second(u"icon", u"icon", u"image/png", u"b.png");
        KVXSection sheet(u"sheet", u"s1", u"Sheet", nullptr);
        KVXSection other(u"sheet", u"s2", u"Other", nullptr);
        first.setObjectId(u"a");
        second.setObjectId(u"b");
        Node node(u"", u"n");
        KVXCore::KVXUUID ids;
        // The URI the node makes once its own is emptied, checked against
        // the element written.
        auto made = [&]() {
            (node.*icon.setURI)(KVXString());
            // Writing the node is what fills in the URI, so this has to come before the URI is
            // read back.
            std::string xml = kvxSerialize(node, kKVXXMLPresentation, &ids);
            std::string uri = kvxText((node.*icon.uri)());
            std::string escaped = uri;
            // The element holds the URI with each ampersand escaped. The search resumes one past
            // the ampersand just written, or it would find the one in "&amp;" again and never
            // finish.
            for (size_t at = escaped.find('&'); at != std::string::npos; at = escaped.find('&', at + 1))
                escaped.replace(at, 1, "&amp;");
            EXPECT_EQ(xml, uri.empty() ? "<Node id=\"n\"/>"
                                       : "<Node id=\"n\" " + std::string(icon.attribute) + "=\"" + escaped + "\"/>");
            return uri;
        };
        // Each step starts from what the one before left. A resource set alone keeps the section,
        // so b follows a under s1, and only an explicit null section removes it. A null resource
        // gives no URI, yet the sheet passed with it is kept: the last step sets only b and gets
        // "section=s1&resource=b".
        struct Step {
            std::function<void()> change;
            const char* uri;
        } steps[] = {
            {[&] { (node.*icon.setResourceIn)(&first, &sheet); }, "section=s1&resource=a"},
            {[&] { (node.*icon.setResource)(&second); }, "section=s1&resource=b"},
            {[&] { (node.*icon.setResourceIn)(&first, &other); }, "section=s2&resource=a"},
            {[&] { (node.*icon.setResourceIn)(&second, nullptr); }, "resource=b"},
            {[&] { (node.*icon.setResource)(&first); }, "resource=a"},
            {[&] { (node.*icon.setResource)(nullptr); }, ""},
            {[&] { (node.*icon.setResourceIn)(nullptr, &sheet); }, ""},
            {[&] { (node.*icon.setResource)(&second); }, "section=s1&resource=b"},
        };
        for (const Step& step : steps) {
            step.change();
            EXPECT_EQ(made(), step.uri);
        }

        // A URI set stays whatever resource is set after it.
        (node.*icon.setURI)(KVXString(u"given"));
        (node.*icon.setResourceIn)(&first, &other);
        (node.*icon.setResource)(&second);
        // The given URI wins over both setters called after it, in the getter as well as in the
        // element.
        EXPECT_EQ(kvxText((node.*icon.uri)()), "given");
        EXPECT_EQ(kvxSerialize(node, kKVXXMLPresentation, &ids),
                  "<Node id=\"n\" " + std::string(icon.attribute) + "=\"given\"/>");
    }
}
