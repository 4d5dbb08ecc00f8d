/*
 * Checks the three forms of a property reference: qualified by set id, qualified by schema id, or
 * by name alone. The same rules are tried through attribute lists and through the setters, with
 * the fields folded into one string for comparison. The last test covers writing: output appears
 * only for the presentation document, and an id taken at the first write stays.
 */
#include "tests/presentation/PresentationTestSupport.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// The order is id|set id|schema id|name|category|label, so at most one of the second and third
// places is filled.
std::string fields(const KVXPropertyReference& r)
{
    return kvxText(r.id()) + "|" + kvxText(r.propertySetID()) + "|" + kvxText(r.propertySchemaID()) + "|" +
           kvxText(r.name()) + "|" + kvxText(r.category()) + "|" + kvxText(r.label());
}

TEST(PropertyReferenceTest, ReadsOneFormFromItsAttributes)
{
    struct Case {
        KVXAttributeList attributes;
        std::string fields;
        std::u16string raised;
    };
    std::vector<Case> cases;
    cases.push_back({{"id", "r", "name", "n", "category", "c", "label", "l"}, "r|||n|c|l", u""});
    // Set id and schema id both: a set-id reference, the schema id dropped.
    cases.push_back({{"schemaId", "sc", "setId", "s", "name", "n"}, "|s||n||", u""});
    cases.push_back({{"schemaId", "sc", "name", "n"}, "||sc|n||", u""});
    // Names are compared whole and exactly; the first of a name wins.
    cases.push_back({{"id", "1", "id", "2", "Name", "x", "name", "n", "name", "m", "kvx:setId", "s"}, "1|||n||", u""});
    // Presence picks the form, not content: an empty set id is refused even though a usable schema
    // id stands next to it.
    cases.push_back({{"setId", "", "schemaId", "sc", "name", "n"}, "", u"A non-null property set id must be provided"});
    cases.push_back({{"schemaId", "", "name", "n"}, "", u"A non-null property schema id must be provided"});
    cases.push_back({{"id", "r", "category", "c"}, "", u"A non-null property name must be provided"});
    cases.push_back({{}, "", u"A non-null property name must be provided"});
    for (Case& c : cases) {
        KVXPropertyReference reference;
        // An empty message marks a case that must succeed; otherwise the message is the one
        // expected and the fields are not compared.
        if (c.raised.empty()) {
            reference.parseAttributeList(c.attributes);
            EXPECT_EQ(fields(reference), c.fields);
        } else {
            EXPECT_KVX_THROW(reference.parseAttributeList(c.attributes), KVXCore::KVXInvalidArgumentException,
                             c.raised.c_str());
        }
    }
    // The id is applied before the form is tested.
    KVXPropertyReference early;
    EXPECT_ANY_THROW(early.parseAttributeList(KVXAttributeList{"category", "c", "id", "kept"}));
    EXPECT_EQ(kvxText(early.id()), "kept");
    EXPECT_KVX_THROW(early.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
}

TEST(PropertyReferenceTest, TheSettersKeepAtMostOneQualifierAndRefuseWhatIsMissing)
{
    KVXPropertyReference reference(u"r");
    reference.setReferenceWithSetID(u"s", u"n", u"c", u"l");
    EXPECT_EQ(fields(reference), "r|s||n|c|l");
    // Each setter replaces the whole form: the set id s disappears, and the empty category and
    // label overwrite c and l, which leaves "r||sc|n2||".
    reference.setReferenceWithSchemaID(u"sc", u"n2", u"", u"");
    EXPECT_EQ(fields(reference), "r||sc|n2||");
    reference.setReference(u"n3", u"c3", u"l3");
    EXPECT_EQ(fields(reference), "r|||n3|c3|l3");

    // The first check is the qualifier's; a refused call changes nothing.
    reference.setReferenceWithSetID(u"s", u"n", u"c", u"l");
    EXPECT_KVX_THROW(reference.setReferenceWithSetID(u"", u"", u"x", u"x"), KVXCore::KVXInvalidArgumentException,
                     u"A non-null property set id must be provided");
    EXPECT_KVX_THROW(reference.setReferenceWithSchemaID(u"sc", u"", u"x", u"x"),
                     KVXCore::KVXInvalidArgumentException, u"A non-null property name must be provided");
    EXPECT_KVX_THROW(reference.setReference(u"", u"x", u"x"), KVXCore::KVXInvalidArgumentException,
                     u"A non-null property name must be provided");
    // Compares against the form set before the three refused calls, so a setter that stored a
    // value before checking the rest would fail here.
    EXPECT_EQ(fields(reference), "r|s||n|c|l");
    try {
        reference.setReferenceWithSchemaID(u"", u"n", u"", u"");
    } catch (const KVXCore::KVXException& e) {
        EXPECT_STREQ(e.function(), "KVXToolkit::KVXPropertyReference::setReferenceWithSchemaID");
    }
    // Unlike a view or a node, a property reference accepts an empty id; it can take a new one
    // when written.
    reference.setID(u"");
    EXPECT_TRUE(reference.id().isEmpty());
}

TEST(PropertyReferenceTest, WritesOnlyInThePresentationDocumentAndKeepsTheIdItTakes)
{
    KVXPropertyReference reference;
    // The ampersand must come out escaped, and the empty label must leave no attribute behind.
    reference.setReferenceWithSchemaID(u"sc", u"width & height", u"size", u"");
    EXPECT_EQ(kvxWritten(reference, 0), "");
    EXPECT_EQ(kvxWritten(reference, kKVXXMLDescriptor), "");

    KVXCore::KVXUUID ids;
    const std::string first = kvxSerialize(reference, kKVXXMLPresentation, &ids);
    ASSERT_EQ(reference.id().chars(), 22u);
    EXPECT_EQ(first, "<PropertyReference id=\"" + kvxText(reference.id()) +
                         "\" schemaId=\"sc\" name=\"width &amp; height\" category=\"size\"/>");
    // Same generator, same text: the id was stored in the reference at the first write and not
    // drawn again.
    EXPECT_EQ(kvxSerialize(reference, kKVXXMLPresentation, &ids), first);

    // Attributes only: the caller's element stays open.
    const std::string attributes = kvxSerialize(
        [&](KVXXMLSerializer& s) {
            s.startElement(u"Mine");
            reference.serializeXML(s, kKVXXMLPresentation | kKVXXMLElementStarted);
            s.endElement();
        },
        &ids);
    // Dropping the 18 characters of "<PropertyReference" from the first output leaves the
    // attributes and the closing "/>", which must follow the caller's own element name unchanged.
    EXPECT_EQ(attributes, "<Mine" + first.substr(std::strlen("<PropertyReference")));
}

} // namespace
