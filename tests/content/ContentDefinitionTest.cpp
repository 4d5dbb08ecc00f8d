/*
 * Checks how a section leads from a resource with the role "content definition" to a content of
 * its manager, and reads the resource's instances into that content. The fixture keeps the content
 * document and the instance document as entries of one package reader, so a test can replace or
 * erase an entry to see whether its bytes are needed again. Covered are the single read, the
 * errors and the state left by a failed read; the last test builds a content from manifest
 * attributes alone.
 */
#include "ContentDocumentSupport.h"
#include "RecordingReaders.h"

#include "kvx/package/content/Instance.h"
#include "kvx/package/xml/PackageElementBuilder.h"

#include "kvxcore/containers/Iterator.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// A section with a "content definition" resource naming content D.
struct DefinedSection {
    // Must stay ahead of the section, which is constructed on this reader; members are built in
    // declaration order and destroyed in reverse.
    KVXTestContent contents{"<Content><Entities><Entity id=\"e\"/></Entities><Objects><Object id=\"o\" "
                            "entityRef=\"e\"/></Objects></Content>"};
    KVXSection section{u"com.quorvex.kvx.rIrez", u"s", u"S", &contents.reader};
    KVXResource* resource;

    explicit DefinedSection(const std::string& instances)
    {
        contents.reader.entries[u"s\\cd.xml"] = instances;
        resource = new KVXResource(&contents.reader);
        resource->setRole(u"content definition");
        resource->setHref(u"s\\cd.xml");
        resource->setObjectId(u"R");
        section.addResource(resource, true, true, true, nullptr);
        // Moves the resource from no content id to D, the id KVXTestContent gives its content by
        // default.
        section.updateResourceContentMapping(resource, KVXString(), u"D");
        section.setContentManager(&contents.manager);
    }
};

// The reference "o" matches the Object in the fixture's content document, so this instance can be
// linked.
const char kInstances[] = "<SectionContent><Instances><Instance id=\"i\" renderableRef=\"o\"/></Instances>"
                          "</SectionContent>";

} // namespace

TEST(ContentDefinitionTest, ASectionReadsItsContentAndTheInstancesOfEachResourceOnce)
{
    DefinedSection s(kInstances);
    // Not loaded and not asked to load: nothing.
    EXPECT_EQ(s.section.getContentDefinition(s.resource, nullptr, false), nullptr);
    KVXRecordingResourceReader filter(false, "filter:");
    KVXContent* content = s.section.getContentDefinition(s.resource, &filter, true);
    ASSERT_EQ(content, s.contents.content);
    EXPECT_TRUE(content->isResourceLoaded(u"R"));
    ASSERT_FALSE(filter.log.empty());
    EXPECT_EQ(filter.log[0], "filter:instance:i ref=o in=R");
    KVXContentResourceReader& reader = *content;
    // The filter and the resource id are set only for the length of a read; left behind, they
    // would carry over into the next one.
    EXPECT_EQ(reader.filter(), nullptr);
    EXPECT_TRUE(reader.resourceObjectID().isEmpty());
    // Read once: the resource's bytes are not asked for again.
    s.contents.reader.entries.erase(u"s\\cd.xml");
    // Loading is declined here, yet the content comes back because the earlier call has already
    // read it.
    KVXCore::KVXPointer<KVXCore::KVXIterator<KVXContent*>> all(s.section.getContentDefinition(nullptr, false));
    ASSERT_TRUE(all && all->valid());
    EXPECT_EQ(all->get(), content);

    // Another role gives none; a resource without a content id and an id
    // the manager lacks are errors.
    KVXResource other(&s.contents.reader);
    // The role is judged first: this resource has no content id either, but gives null instead of
    // the error below.
    other.setRole(u"descriptor");
    EXPECT_EQ(s.section.getContentDefinition(&other, nullptr, true), nullptr);
    other.setRole(u"content definition");
    EXPECT_KVX_THROW(s.section.getContentDefinition(&other, nullptr, true), KVXCore::KVXUnexpectedException,
                     u"Could not determine the content ID associated with resource.");
    // R is already loaded into D, but the lookup follows the current mapping and so fails.
    s.section.updateResourceContentMapping(s.resource, u"D", u"missing");
    EXPECT_KVX_THROW(s.section.getContentDefinition(s.resource, nullptr, true), KVXCore::KVXUnexpectedException,
                     u"No content found for the content resource.");
}

TEST(ContentDefinitionTest, AResourceThatCannotBeReadWholeLeavesNoInstances)
{
    DefinedSection s("<SectionContent><Instances><Instance id=\"i\" renderableRef=\"o\"/>"
                     "<Instance id=\"j\" renderableRef=\"nothing\"/></Instances></SectionContent>");
    EXPECT_KVX_THROW(s.section.getContentDefinition(s.resource, nullptr, true), KVXCore::KVXUnexpectedException,
                     u"The renderable element for the instance could not be determined.");
    EXPECT_FALSE(s.contents.content->isResourceLoaded(u"R"));
    // Instance i is valid and comes before the broken j, so a count of 0 rather than 1 shows that
    // the whole resource is undone.
    EXPECT_EQ(s.contents.content->instances().size(), 0u);
    KVXContentResourceReader& reader = *s.contents.content;
    EXPECT_TRUE(reader.resourceObjectID().isEmpty());

    // Read into another reader, under the resource's object id.
    s.contents.reader.entries[u"s\\cd.xml"] = kInstances;
    KVXRecordingResourceReader recorder;
    s.section.readContentResources(recorder, nullptr);
    ASSERT_FALSE(recorder.log.empty());
    EXPECT_EQ(recorder.log[0], "instance:i ref=o in=R");
}

TEST(ContentDefinitionTest, TheBuilderMakesAManifestContentOnTheReader)
{
    KVXTestPackageReader reader;
    KVXPackageElementBuilder builder;
    KVXCore::KVXPointer<KVXContent> content(builder.buildContent(KVXAttributeList{"href", "x.content.xml"}, &reader));
    EXPECT_EQ(kvxText(content->contentId()), "x");
    EXPECT_EQ(content->packageReader(), &reader);
    // The reader has no entry for x.content.xml, so building has to work without the document.
    EXPECT_FALSE(content->isLoaded());
}
