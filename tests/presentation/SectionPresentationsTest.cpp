// A section reads the presentation resources among its resources.
#include "tests/package/SectionTestSupport.h"
#include "tests/presentation/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// The id is the only thing that differs between these documents, so the ids read back tell which
// document a resource has read.
std::string documentWith(const std::string& id)
{
    return "<ContentPresentation><Presentations><Presentation id=\"" + id +
           "\"/></Presentations></ContentPresentation>";
}

// A presentation resource of the role, on the package entry of the href.
KVXContentPresentationResource* addPresentations(KVXSection& section, KVXTestPackageReader& package,
                                                 const char16_t* role, const char16_t* href)
{
    // Handed to the section below, and no test here deletes it; the returned pointer is for checks
    // while the section exists.
    auto* resource = new KVXContentPresentationResource(&package);
    resource->setRole(role);
    resource->setMimeType(u"text/xml");
    resource->setHref(href);
    section.addResource(resource, true, true, true, nullptr);
    return resource;
}

TEST(SectionPresentations, EachPresentationResourceReadsItsOwnDocumentOnce)
{
    // Declared before the section, which gets its address: locals are destroyed in reverse order,
    // so the package outlives the section and its resources.
    KVXTestPackageReader package;
    KVXSection section(u"com.quorvex.kvx.rIrez", u"S", u"Sheet", &package);
    package.entries[u"a.xml"] = documentWith("a");
    package.entries[u"b.xml"] = documentWith("b");
    // The two resources carry different roles, and one call must read both.
    KVXContentPresentationResource* a = addPresentations(section, package, u"content presentation", u"a.xml");
    KVXContentPresentationResource* b = addPresentations(section, package, u"markup content presentation", u"b.xml");
    // Of the role but no presentation resource: passed over.
    auto* plain = new KVXResource(&package);
    // Has the right role but is a plain KVXResource, and no entry "plain.xml" is put into the
    // package.
    plain->setRole(u"content presentation");
    plain->setHref(u"plain.xml");
    section.addResource(plain, true, true, true, nullptr);

    section.readContentPresentations();
    EXPECT_TRUE(section.presentationsRead());
    EXPECT_EQ(kvxIds(a->getPresentations()), "a");
    EXPECT_EQ(kvxIds(b->getPresentations()), "b");
    package.entries[u"a.xml"] = documentWith("later");
    // The entry now holds the id "later", so a second read of the document would show in the ids.
    section.readContentPresentations();
    EXPECT_EQ(kvxIds(a->getPresentations()), "a") << "read once";
}

TEST(SectionPresentations, AResourceThatFailsStaysUnreadAndIsTriedAgain)
{
    // The document of b breaks off inside an open element, so the parser fails after it has
    // already seen the presentation "b". The resource a is added first and has a good document.
    KVXTestPackageReader package;
    KVXSection section(u"com.quorvex.kvx.rIrez", u"S", u"Sheet", &package);
    package.entries[u"a.xml"] = documentWith("a");
    package.entries[u"b.xml"] = "<ContentPresentation><Presentations><Presentation id=\"b\">";
    KVXContentPresentationResource* a = addPresentations(section, package, u"content presentation", u"a.xml");
    KVXContentPresentationResource* b = addPresentations(section, package, u"content presentation", u"b.xml");
    EXPECT_THROW(section.readContentPresentations(), KVXCore::KVXIOException);
    // One unread resource is enough to keep the flag down, which is what lets a later call try
    // again.
    EXPECT_FALSE(section.presentationsRead());
    // The presentation seen before the break must not remain as half a result.
    EXPECT_TRUE(b->empty());
    // The failed read may neither use up the bytes nor replace them with the empty content.
    // kvxDrained deletes the stream it is given.
    EXPECT_EQ(kvxDrained(b->getInputStream(false)), package.entries[u"b.xml"]) << "still the entry's bytes";

    package.entries[u"b.xml"] = documentWith("b");
    // Only b is still to be read now; the checks below expect a as the first call left it.
    section.readContentPresentations();
    EXPECT_EQ(kvxIds(a->getPresentations()), "a") << "not read twice";
    EXPECT_EQ(kvxIds(b->getPresentations()), "b");
}

TEST(SectionPresentations, TheResourceMustBeAPresentationResource)
{
    KVXTestPackageReader package;
    KVXSection section(u"com.quorvex.kvx.rIrez", u"S", u"Sheet", &package);
    KVXResource plain(&package);
    // Written as try and catch instead of EXPECT_THROW so that the message can be checked as well.
    try {
        section.readContentPresentations(KVXContentPresentationReader::kProvideAll, &plain);
        // Reached only when nothing was thrown.
        FAIL() << "read into a plain resource";
    } catch (const KVXCore::KVXInvalidArgumentException& e) {
        EXPECT_EQ(narrow(wide(e.message())), "The resource must be a content presentation resource");
    }

    // The flags go to the resource's own reader.
    package.entries[u"a.xml"] = "<ContentPresentation><Presentations><Presentation id=\"a\"><Views><View id=\"v\"/>"
                                "</Views></Presentation></Presentations></ContentPresentation>";
    KVXContentPresentationResource* a = addPresentations(section, package, u"content presentation", u"a.xml");
    // With a resource given, just that one is read, and the flags limit what its reader provides.
    section.readContentPresentations(KVXContentPresentationReader::kProvidePresentations, a);
    EXPECT_EQ(a->providerFlags(), KVXContentPresentationReader::kProvidePresentations);
    std::unique_ptr<KVXContentPresentationContainer::ElementIterator> all(a->getPresentations());
    // The document has a view "v" in presentation "a", but kProvidePresentations alone leaves
    // views out, so the list is empty.
    EXPECT_EQ(kvxIds(all->get()->getViews()), "");
}

} // namespace
