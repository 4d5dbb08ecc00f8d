/*
 * Checks which attributes an instance writes, how it reads them and what it refuses. An instance
 * points to a renderable, here an object or a feature, and writes that element's id as
 * renderableRef. Parsing does not set this pointer, so the reading tests have to set one before
 * they can compare the written text.
 */
#include "ContentTestSupport.h"

#include "kvx/package/content/Instance.h"

#include "kvxcore/strings/UUID.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

std::string written(KVXInstance& instance, uint32_t flags = kKVXXMLSectionContent)
{
    return kvxWritten(instance, flags);
}

// The builder returns a new instance that the caller owns, hence the unique_ptr.
std::unique_ptr<KVXInstance> read(KVXXMLAttributes attributes)
{
    KVXXMLElementBuilder builder;
    return std::unique_ptr<KVXInstance>(builder.buildInstance(attributes));
}

} // namespace

TEST(InstanceTest, ANewInstanceWritesOnlyWhatDiffersFromTheDefaults)
{
    // This object has no entity and could not be written itself, but a renderable needs no more
    // than an id here.
    KVXObject renderable;
    renderable.setId(u"r");
    KVXInstance instance;
    EXPECT_TRUE(instance.isVisible());
    EXPECT_FALSE(instance.isTransparent());
    EXPECT_EQ(instance.visibilityFlags(), 1u);
    // The value -1 means that no variation is set and is not written, whereas node is written even
    // when it is 0.
    EXPECT_EQ(instance.geometricVariation(), -1);
    instance.setRenderable(&renderable);
    EXPECT_EQ(written(instance), "<kvx:Instance renderableRef=\"r\" node=\"0\"/>");
    instance.setId(u"i");
    EXPECT_EQ(written(instance), "<kvx:Instance id=\"i\" renderableRef=\"r\" node=\"0\"/>");
    // Only section-content resources hold instances; the prefix is fixed.
    EXPECT_EQ(written(instance, kKVXXMLContent), "");
    EXPECT_EQ(written(instance, 0), "");
    EXPECT_EQ(written(instance, kKVXXMLSectionContent | kKVXXMLSheet).rfind("<kvx:Instance ", 0), 0u);
}

// Just the exact text "true" counts as true, so visible="1" hides the instance, while
// transparent="1" leaves the default and writes nothing. Numbers skip leading spaces and stop at
// the first other character: "12abc" gives 12 and "abc" gives 0.
TEST(InstanceTest, AttributesReadBackAsWritten)
{
    KVXFeature renderable{u"f"};
    struct Case {
        KVXAttributeList attributes;
        const char* expected;
    } cases[] = {
        {{"visible", "false"}, "node=\"0\" visible=\"false\""},
        {{"visible", "1"}, "node=\"0\" visible=\"false\""},
        {{"visible", "TRUE"}, "node=\"0\" visible=\"false\""},
        {{"visible", "true", "transparent", "true"}, "node=\"0\" transparent=\"true\""},
        {{"transparent", "1"}, "node=\"0\""},
        {{"geometricVariation", "0"}, "node=\"0\" geometricVariation=\"0\""},
        {{"geometricVariation", "-1"}, "node=\"0\""},
        {{"geometricVariation", " 7 "}, "node=\"0\" geometricVariation=\"7\""},
        {{"node", "12abc"}, "node=\"12\""},
        {{"node", "abc"}, "node=\"0\""},
        {{"node", "  -3"}, "node=\"-3\""},
        {{"node", "5", "node", "6", "kvx:node", "7", "Node", "8"}, "node=\"5\""},
        {{"id", "first", "id", "second", "renderableRef", "ignored"}, "node=\"0\""},
    };
    for (Case& c : cases) {
        std::unique_ptr<KVXInstance> instance = read(c.attributes);
        instance->setRenderable(&renderable);
        // The id is written before renderableRef, so it cannot be part of the expected tail and is
        // added separately.
        const std::string id = instance->id().isEmpty() ? "" : "id=\"" + kvxText(instance->id()) + "\" ";
        EXPECT_EQ(written(*instance), "<kvx:Instance " + id + "renderableRef=\"f\" " + c.expected + "/>")
            << c.expected;
    }
    EXPECT_EQ(kvxText(read(KVXAttributeList{"id", "first", "id", "second"})->id()), "first");
    EXPECT_EQ(read(KVXAttributeList{"id", "caf\xc3\xa9"})->id(), KVXString(u"caf\u00e9"));
    EXPECT_EQ(read(KVXAttributeList{})->renderable(), nullptr);

    KVXInstance instance;
    EXPECT_KVX_THROW(instance.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
    // The refused call leaves the default node in place.
    EXPECT_EQ(instance.node(), 0);
}

TEST(InstanceTest, AnInstanceWithoutARenderableCannotBeWritten)
{
    KVXInstance instance;
    instance.setId(u"i");
    std::string raised;
    // The renderable is checked after the id is out, so the output ends in an open start tag.
    EXPECT_EQ(kvxWrittenBeforeRaise([&](KVXXMLSerializer& s) { instance.serializeXML(s, kKVXXMLSectionContent); },
                                    raised),
              "<kvx:Instance id=\"i\"");
    EXPECT_EQ(raised, "KVXNullPointerException: The renderable reference in object should not be NULL");

    // A renderable without an id takes one, so the reference is never lost.
    KVXFeature unnamed;
    instance.setRenderable(&unnamed);
    KVXCore::KVXUUID ids;
    const std::string first = kvxSerialize(instance, kKVXXMLSectionContent, &ids);
    ASSERT_EQ(unnamed.id().chars(), 22u);
    EXPECT_EQ(first, "<kvx:Instance id=\"i\" renderableRef=\"" + kvxText(unnamed.id()) + "\" node=\"0\"/>");
    EXPECT_TRUE(kvxWellFormedForBoth(kvxInDocument(first)));
}
