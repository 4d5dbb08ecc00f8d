/*
 * Checks the two kinds of global section, one for sheets and one for models: their XML
 * descriptors, their bookmark trees, their short manifest form and their factories. Round trips
 * write a section, hand the text to a test reader and let a new section of the same kind read it.
 * Bookmark trees are compared as flat text, so that order and nesting are both covered.
 */
#include "tests/package/SectionTestSupport.h"

#include "kvx/package/sections/Bookmark.h"
#include "kvx/package/sections/GlobalSection.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Builds a new tree on each call: an unnamed root with Chapter, which contains Part, followed by
// Index. The tests pass it straight to setRootBookmark() and do not delete it themselves.
KVXBookmark* bookmarkTree()
{
    KVXBookmark* root = new KVXBookmark;
    KVXBookmark* chapter = new KVXBookmark(u"Chapter", u"#c");
    chapter->addChildBookmark(new KVXBookmark(u"Part", u"#p"));
    root->addChildBookmark(chapter);
    root->addChildBookmark(new KVXBookmark(u"Index", u"#i"));
    return root;
}

// "name (href) [children]" for the tree below the root.
std::string treeText(const KVXBookmark* bookmark)
{
    std::string out;
    // Goes depth first and keeps the order of siblings. The root's own name is left out and a
    // bookmark without children ends in [], so the tree above gives
    // Chapter(#c)[Part(#p)[]]Index(#i)[].
    for (const KVXBookmark* child : bookmark->children())
        out += narrow(wide(child->name())) + "(" + narrow(wide(child->href())) + ")[" + treeText(child) + "]";
    return out;
}

// A template because the section must be created as the same kind that wrote the descriptor.
template <typename Kind>
std::unique_ptr<Kind> readBack(const std::string& descriptor, KVXTestPackageReader& reader)
{
    std::unique_ptr<Kind> global(new Kind(u"s", u"", &reader));
    // The reader needs the text before readDescriptor() asks for it.
    kvxGiveDescriptor(*global, reader, descriptor);
    global->readDescriptor(nullptr);
    return global;
}

} // namespace

TEST(GlobalSectionTest, RootsOfBothKinds)
{
    struct Case {
        std::unique_ptr<KVXGlobalSection> section;
        const char* expected;
    };
    Case cases[] = {
        {std::unique_ptr<KVXGlobalSection>(new KVXEPlotGlobalSection(u"Sheets", u"The title", nullptr)),
         "<rIrez:Global xmlns:rIrez=\"KVX-rIrez:1.0\" version=\"1.0\" objectId=\"G\" name=\"Sheets\"/>"},
        {std::unique_ptr<KVXGlobalSection>(new KVXZAreziGlobalSection(u"Models", u"The title", nullptr)),
         "<zArezi:Global xmlns:zArezi=\"KVX-zArezi:1.0\" version=\"1.0\" objectId=\"G\" name=\"Models\"/>"},
    };
    for (Case& c : cases) {
        c.section->setVersion(1);
        c.section->setObjectId(u"G");
        // The name attribute carries the section name here, and the title appears nowhere. With
        // nothing else to write, the root is a single empty element.
        EXPECT_EQ(kvxDescriptor(*c.section), c.expected);
    }
    EXPECT_EQ(wide(cases[0].section->type()), u"com.quorvex.kvx.rIrezGlobal");
    EXPECT_EQ(wide(cases[1].section->type()), u"com.quorvex.kvx.zAreziGlobal");
    EXPECT_FALSE(cases[0].section->buildInterface());
}

TEST(GlobalSectionTest, DescriptorRoundTripsFieldByField)
{
    // The title is not written, so the section name "Shared" is what the reader later finds and
    // stores as its title.
    KVXEPlotGlobalSection global(u"Shared", u"ignored", nullptr);
    global.setVersion(1.0);
    global.setLabel(u"kept only as a property");
    global.addProperty(u"Company", u"Q", u"", u"", u"");
    global.addResource(kvxResource(u"object definition", u"g\\od.xml", u"OD"), true, true, true, nullptr);
    KVXFontResource* font = new KVXFontResource(nullptr);
    font->setRole(u"font");
    font->setHref(u"g\\f.ttf");
    global.addResource(font, true, true, true, nullptr);
    global.setRootBookmark(bookmarkTree());

    std::string written = kvxDescriptor(global);
    // The outer Bookmark element has no attributes because it is the unnamed root. Chapter must
    // directly follow it, with Part nested inside.
    EXPECT_NE(written.find("<rIrez:Bookmark><rIrez:Bookmark name=\"Chapter\" href=\"#c\"><rIrez:Bookmark name=\"Part\""),
              std::string::npos)
        << written;
    EXPECT_TRUE(kvxWellFormed(written)) << written;

    KVXTestPackageReader reader;
    std::unique_ptr<KVXEPlotGlobalSection> back = readBack<KVXEPlotGlobalSection>(written, reader);
    EXPECT_EQ(wide(back->title()), u"Shared"); // the root's "name" comes back as the title
    EXPECT_EQ(wide(back->objectId()), u"");    // nothing reads the object id back
    EXPECT_EQ(back->version(), 1.0);
    EXPECT_EQ(wide(back->label()), u"");       // no label handling in global sections
    EXPECT_EQ(kvxPropertyList(*back), kvxPropertyList(global));
    EXPECT_TRUE(back->findResourceByHREF(u"g\\od.xml"));
    EXPECT_TRUE(dynamic_cast<KVXFontResource*>(back->findResourceByHREF(u"g\\f.ttf")));
    ASSERT_TRUE(back->rootBookmark());
    EXPECT_EQ(treeText(back->rootBookmark()), "Chapter(#c)[Part(#p)[]]Index(#i)[]");
}

TEST(GlobalSectionTest, ModelGlobalRoundTripsItsBookmarks)
{
    KVXZAreziGlobalSection global(u"Shared", u"", nullptr);
    global.setRootBookmark(bookmarkTree());
    std::string written = kvxDescriptor(global);
    EXPECT_TRUE(kvxWellFormed(written)) << written;
    KVXTestPackageReader reader;
    std::unique_ptr<KVXZAreziGlobalSection> back = readBack<KVXZAreziGlobalSection>(written, reader);
    ASSERT_TRUE(back->rootBookmark());
    // Compares with the tree that was written, which the first section still holds, instead of
    // with a fixed text.
    EXPECT_EQ(treeText(back->rootBookmark()), treeText(global.rootBookmark()));
}

TEST(GlobalSectionTest, BookmarksAreWrittenWithoutPublishedDescriptor)
{
    KVXEPlotGlobalSection global(u"Shared", u"", nullptr);
    global.addProperty(u"Company", u"Q", u"", u"", u"");
    global.setRootBookmark(new KVXBookmark);
    KVXSection::tPublishOptions options;
    // Suppresses the property added above, while the bookmarks are still written. Both texts below
    // show version 0.0 because no version was set, and no objectId for the same reason.
    options.publishDescriptor = false;
    global.setPublishOptions(options);
    // A root without children writes nothing.
    EXPECT_EQ(kvxDescriptor(global), "<rIrez:Global xmlns:rIrez=\"KVX-rIrez:0.0\" version=\"0.0\" name=\"Shared\"/>");
    // Changes the tree through the section's own root pointer, so the next descriptor picks up the
    // child without another setRootBookmark().
    global.rootBookmark()->addChildBookmark(new KVXBookmark(u"A", u"#a"));
    EXPECT_EQ(kvxDescriptor(global), "<rIrez:Global xmlns:rIrez=\"KVX-rIrez:0.0\" version=\"0.0\" name=\"Shared\">"
                                     "<rIrez:Bookmark><rIrez:Bookmark name=\"A\" href=\"#a\"/></rIrez:Bookmark>"
                                     "</rIrez:Global>");
}

TEST(GlobalSectionTest, TheManifestFormIsThePlainSection)
{
    KVXZAreziGlobalSection global(u"Shared", u"T", nullptr);
    global.setRootBookmark(bookmarkTree());
    KVXCore::KVXUUID ids;
    // In this form the title does appear and the bookmarks do not. The element is the same for
    // both kinds, so only its type attribute tells them apart.
    EXPECT_EQ(kvxSerialize(global, kKVXXMLManifest, &ids),
              "<kvx:Section type=\"com.quorvex.kvx.zAreziGlobal\" name=\"Shared\" title=\"T\"><kvx:Source/><kvx:Toc/>"
              "</kvx:Section>");
}

TEST(GlobalSectionTest, Factories)
{
    KVXEPlotGlobalSection::Factory sheets;
    KVXZAreziGlobalSection::Factory models;
    EXPECT_EQ(wide(sheets.type()), u"com.quorvex.kvx.rIrezGlobal");
    EXPECT_EQ(wide(models.type()), u"com.quorvex.kvx.zAreziGlobal");
    std::unique_ptr<KVXSection> a(sheets.build(u"a", u"", nullptr));
    std::unique_ptr<KVXSection> b(models.build(u"b", u"", nullptr));
    EXPECT_TRUE(dynamic_cast<KVXEPlotGlobalSection*>(a.get()));
    EXPECT_TRUE(dynamic_cast<KVXZAreziGlobalSection*>(b.get()));

    // The common base factory makes a plain section of its type.
    KVXGlobalSection::Factory base(u"com.quorvex.kvx.someGlobal");
    std::unique_ptr<KVXSection> c(base.build(u"c", u"", nullptr));
    // The cast must fail, because a section built this way has the type string of a global section
    // but not its class, and so no bookmark handling.
    EXPECT_FALSE(dynamic_cast<KVXGlobalSection*>(c.get()));
    EXPECT_EQ(wide(c->type()), u"com.quorvex.kvx.someGlobal");
}
