/*
 * Tests the builder that turns the attributes of an XML element into a filled object. Each build
 * call returns a new object that the caller owns, so the tests put the results into unique
 * pointers at once. Null attributes are refused with an exception, except for a dependency. The
 * builder's methods can be overridden, which lets an owner decide the class of the objects a parse
 * creates.
 */
#include "PackageTestSupport.h"

#include "kvx/package/sections/Bookmark.h"
#include "kvx/package/sections/Interface.h"
#include "kvx/package/sections/Paper.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/sections/Units.h"
#include "kvx/package/xml/XMLElementBuilder.h"

#include <memory>

using namespace KVXToolkit;

namespace {

// An owner that puts a subclass in place of the property.
struct TaggedProperty : KVXProperty {
    using KVXProperty::KVXProperty;
};

// Overrides one build step only; the other elements are still built by the base class.
struct TaggingBuilder : KVXXMLElementBuilder {
    KVXProperty* buildProperty(KVXXMLAttributes attributes) override
    {
        auto* p = new TaggedProperty;
        p->parseAttributeList(attributes);
        return p;
    }
};

} // namespace

TEST(XMLElementBuilderTest, BuildsFilledObjects)
{
    KVXXMLElementBuilder builder;
    std::unique_ptr<KVXBookmark> bookmark(builder.buildBookmark(KVXAttributeList{"name", "n", "href", "#h"}));
    EXPECT_EQ(wide(bookmark->href()), u"#h");
    // The prefixed "kvx:name" fills the same field as a plain "name" would.
    std::unique_ptr<KVXInterface> interface(builder.buildManifestInterface(KVXAttributeList{"kvx:name", "rIrez"}));
    EXPECT_EQ(wide(interface->name()), u"rIrez");
    std::unique_ptr<KVXPaper> paper(builder.buildPaper(KVXAttributeList{"units", "mm", "width", "210"}));
    // The text "mm" is mapped to the unit constant and "210" is converted to a number.
    EXPECT_EQ(paper->units(), KVXPaper::kMillimetres);
    EXPECT_EQ(paper->width(), 210.0);
    std::unique_ptr<KVXProperty> property(builder.buildProperty(KVXAttributeList{"name", "p", "value", "v"}));
    EXPECT_EQ(wide(property->value()), u"v");
    // Building does not attach the property to a container, so it has no owner yet.
    EXPECT_EQ(property->owner(), nullptr);
    std::unique_ptr<KVXSource> source(builder.buildSource(KVXAttributeList{"provider", "me"}));
    EXPECT_EQ(wide(source->provider()), u"me");
    std::unique_ptr<KVXUnits> units(builder.buildUnits(KVXAttributeList{"type", "Meters"}));
    EXPECT_EQ(wide(units->type()), u"Meters");
    // A dependency carries nothing and takes any list, even none.
    std::unique_ptr<KVXDependency> dependency(builder.buildDependency(nullptr));
    EXPECT_NE(dependency, nullptr);
}

TEST(XMLElementBuilderTest, RefusedAttributeListsLeaveNothingBehind)
{
    // Each refused build deletes its object; the leak checker of the
    // sanitizer build sees anything left.
    KVXXMLElementBuilder builder;
    EXPECT_KVX_THROW(builder.buildBookmark(nullptr), KVXCore::KVXInvalidArgumentException, u"No attributes provided");
    EXPECT_KVX_THROW(builder.buildManifestInterface(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
    EXPECT_KVX_THROW(builder.buildPaper(nullptr), KVXCore::KVXInvalidArgumentException, u"No attributes provided");
    EXPECT_KVX_THROW(builder.buildProperty(nullptr), KVXCore::KVXInvalidArgumentException, u"No attributes provided");
    EXPECT_KVX_THROW(builder.buildSource(nullptr), KVXCore::KVXInvalidArgumentException, u"No attributes provided");
    EXPECT_KVX_THROW(builder.buildUnits(nullptr), KVXCore::KVXInvalidArgumentException, u"No attributes provided");
}

TEST(XMLElementBuilderTest, ReadersBuildThroughTheBuilderTheyAreGiven)
{
    TaggingBuilder tagging;
    // Calling through a base reference shows that the override is reached by virtual dispatch, as
    // it would be for code that knows only the base builder.
    KVXXMLElementBuilder& builder = tagging;
    std::vector<std::unique_ptr<KVXProperty>> built;
    KVXRecordingCallback reader;
    reader.onStart = [&](const char* name, KVXXMLAttributes attributes) {
        // Stripping the prefix makes kvx:Property and rIrez:Property match alike, while the
        // enclosing kvx:Properties becomes "Properties" and is skipped, so two objects are built.
        if (std::string(KVXXMLStripPrefix(name)) == "Property")
            built.emplace_back(builder.buildProperty(attributes));
    };
    kvxParse("<kvx:Properties><kvx:Property name=\"a\"/><rIrez:Property name=\"b\"/></kvx:Properties>", reader);
    // This must stop the test on a wrong count, since built[1] is read below.
    ASSERT_EQ(built.size(), 2u);
    for (const auto& p : built)
        EXPECT_NE(dynamic_cast<TaggedProperty*>(p.get()), nullptr);
    EXPECT_EQ(wide(built[1]->name()), u"b");
}
