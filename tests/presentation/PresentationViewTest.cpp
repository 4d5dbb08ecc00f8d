/*
 * Checks how views and presentations read their attributes, refuse bad ones and write themselves
 * as XML. The reading tests run tables of attribute lists through a fresh view and compare all its
 * fields as one string. The writing tests compare exact XML text, so attribute order, omitted
 * defaults and escaping are covered as well. Ids missing at the first write are drawn from a
 * shared generator, and a second write must repeat the first.
 */
#include "tests/presentation/PresentationTestSupport.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Folds the view into id|label|set id|schema id|use|hidden, with "-" for a flag that is off. A
// view with id v, label L and hidden set gives "v|L|||-|hidden".
std::string viewFields(const KVXContentPresentationView& v)
{
    return kvxText(v.id()) + "|" + kvxText(v.label()) + "|" + kvxText(v.propertySetID()) + "|" +
           kvxText(v.propertySchemaID()) + "|" + (v.useDefaultPropertyIfMissing() ? "use" : "-") + "|" +
           (v.hidden() ? "hidden" : "-");
}

TEST(PresentationViewTest, AViewReadsItsQualifierAndFlags)
{
    struct Case {
        KVXAttributeList attributes;
        std::string fields;
    };
    std::vector<Case> cases;
    cases.push_back({{"id", "v", "label", "L", "hidden", "true"}, "v|L|||-|hidden"});
    // Only the exact lower-case "true" switches the flag on; other spellings count as false and
    // raise nothing.
    for (const char* notTrue : {"True", "1", "yes", "TRUE"})
        cases.push_back({{"hidden", notTrue}, "||||-|-"});
    // A set id uses the default property unless told otherwise; a schema id does not.
    cases.push_back({{"setId", "s"}, "||s||use|-"});
    cases.push_back({{"schemaId", "sc"}, "|||sc|-|-"});
    cases.push_back({{"setId", "s", "useDefaultPropertyIfMissing", "false"}, "||s||-|-"});
    cases.push_back({{"schemaId", "sc", "useDefaultPropertyIfMissing", "true"}, "|||sc|use|-"});
    // Both: the schema id wins, with the attribute's flag or false.
    cases.push_back({{"setId", "s", "schemaId", "sc"}, "|||sc|-|-"});
    cases.push_back({{"schemaId", "sc", "setId", "s", "useDefaultPropertyIfMissing", "true"}, "|||sc|use|-"});
    // The first of a repeated name wins, so the empty second id is not even refused, and "Hidden"
    // with a capital is not the hidden attribute.
    cases.push_back({{"id", "a", "id", "", "label", "1", "label", "2", "Hidden", "true"}, "a|1|||-|-"});
    cases.push_back({{}, "||||-|-"});
    for (Case& c : cases) {
        KVXContentPresentationView view;
        view.parseAttributeList(c.attributes);
        EXPECT_EQ(viewFields(view), c.fields);
    }
}

TEST(PresentationViewTest, EmptyIdsAndQualifiersAreRefused)
{
    struct Case {
        KVXAttributeList attributes;
        std::u16string message;
    };
    std::vector<Case> cases;
    cases.push_back({{"id", ""}, u"A null id cannot be assigned to a content presentation view"});
    cases.push_back({{"setId", ""}, u"Property Set ID cannot be NULL"});
    // The schema id is chosen because it is present, so its empty value is refused although the
    // set id beside it is valid.
    cases.push_back({{"setId", "s", "schemaId", ""}, u"Property Schema ID cannot be NULL"});
    for (Case& c : cases) {
        KVXContentPresentationView view;
        EXPECT_KVX_THROW(view.parseAttributeList(c.attributes), KVXCore::KVXInvalidArgumentException,
                         c.message.c_str());
    }
    KVXContentPresentationView view(u"label", u"v");
    EXPECT_KVX_THROW(view.setID(u""), KVXCore::KVXInvalidArgumentException,
                     u"A null id cannot be assigned to a content presentation view");
    EXPECT_KVX_THROW(view.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
    view.setPropertySetID(u"s", true);
    try {
        // Had the empty id been taken, the set id would be gone and the flag off, which the
        // comparison below would show.
        view.setPropertySetID(u"", false);
    } catch (const KVXCore::KVXException& e) {
        EXPECT_STREQ(e.function(), "KVXToolkit::KVXContentPresentationView::setPropertySetID");
    }
    EXPECT_EQ(viewFields(view), "v|label|s||use|-");

    KVXContentPresentation presentation;
    EXPECT_KVX_THROW(presentation.parseAttributeList(KVXAttributeList{"label", "kept", "id", ""}),
                     KVXCore::KVXInvalidArgumentException, u"A null id cannot be assigned to a content presentation");
    // A refused attribute list is not rolled back: the label read before the bad id stays.
    EXPECT_EQ(kvxText(presentation.label()), "kept");
    EXPECT_KVX_THROW(presentation.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
}

TEST(PresentationViewTest, AViewWritesTheFlagOnlyWithAQualifierAndHiddenOnlyWhenSet)
{
    KVXContentPresentationView view(u"", u"v");
    view.setHidden(false);
    EXPECT_EQ(kvxWritten(view, kKVXXMLPresentation), "<View id=\"v\"/>");
    view.setPropertySchemaID(u"sc", false);
    view.setHidden(true);
    EXPECT_EQ(kvxWritten(view, kKVXXMLPresentation),
              "<View id=\"v\" schemaId=\"sc\" useDefaultPropertyIfMissing=\"false\" hidden=\"true\"/>");

    auto* reference = new KVXPropertyReference(u"r");
    reference->setReference(u"n", u"", u"");
    view.addPropertyReference(reference);
    // References are written before nodes, and each group has a wrapper element that is absent
    // while the group is empty, as the writes above show.
    view.addNode(new KVXContentPresentationNode(u"", u"n1"));
    EXPECT_EQ(kvxWritten(view, kKVXXMLPresentation),
              "<View id=\"v\" schemaId=\"sc\" useDefaultPropertyIfMissing=\"false\" hidden=\"true\">"
              "<PropertyReferences><PropertyReference id=\"r\" name=\"n\"/></PropertyReferences>"
              "<Nodes><Node id=\"n1\"/></Nodes></View>");
    EXPECT_EQ(kvxWritten(view, 0), "");
}

TEST(PresentationViewTest, APresentationWritesItsViewsAndTakesAnIdOnce)
{
    KVXContentPresentation presentation(u"Plan & elevation");
    KVXCore::KVXUUID ids;
    // The presentation has no id yet, so this write gives it one of 22 characters; the repeated
    // write must show the same id.
    const std::string empty = kvxSerialize(presentation, kKVXXMLPresentation, &ids);
    ASSERT_EQ(presentation.id().chars(), 22u);
    EXPECT_EQ(empty, "<Presentation id=\"" + kvxText(presentation.id()) + "\" label=\"Plan &amp; elevation\"/>");
    EXPECT_EQ(kvxSerialize(presentation, kKVXXMLPresentation, &ids), empty);

    auto* view = new KVXContentPresentationView(u"first");
    presentation.addView(view);
    EXPECT_EQ(view->getContainer(), &presentation);
    const std::string written = kvxSerialize(presentation, kKVXXMLPresentation, &ids);
    ASSERT_EQ(view->id().chars(), 22u);
    // Cuts the two characters "/>" off the childless form and reopens the element with ">", so the
    // id and label must be unchanged once a view is inside.
    EXPECT_EQ(written, empty.substr(0, empty.size() - 2) + "><Views><View id=\"" + kvxText(view->id()) +
                           "\" label=\"first\"/></Views></Presentation>");
    EXPECT_EQ(kvxSerialize(presentation, kKVXXMLPresentation, &ids), written);
    EXPECT_EQ(kvxSerialize(presentation, kKVXXMLDescriptor, &ids), "");

    // With false the view is detached but not deleted, which leaves it to the test to delete.
    presentation.removeView(view, false);
    EXPECT_EQ(view->getContainer(), nullptr);
    delete view;
}

} // namespace
