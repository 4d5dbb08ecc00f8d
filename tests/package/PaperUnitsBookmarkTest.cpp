/*
 * Checks how papers, units and bookmarks are filled from XML attributes and written back as
 * elements. Reading is tested with attribute lists handed straight to parseAttributeList and with
 * whole documents, which the two helpers at the top turn into objects. Writing goes through a
 * serializer whose flags decide the element prefix. The round-trip tests join both halves, so what
 * is written must also be readable. The bookmark tests add ownership: a parent frees its children,
 * so a bookmark may have one parent at most and must not end up below itself.
 */
#include "PackageTestSupport.h"

#include "kvx/package/sections/Bookmark.h"
#include "kvx/package/sections/Paper.h"
#include "kvx/package/sections/Units.h"

#include <memory>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// The element name is matched with its literal prefix, so callers pass a rIrez:Paper element,
// which is the form that flags 0x41 write.
KVXPaper readPaper(const std::string& document)
{
    KVXPaper paper;
    kvxWithAttributes(document, "rIrez:Paper", [&](KVXXMLAttributes a) { paper.parseAttributeList(a); });
    return paper;
}

// Builds the bookmark tree of a document: the first element is the root.
std::unique_ptr<KVXBookmark> readBookmarks(const std::string& document)
{
    std::unique_ptr<KVXBookmark> root;
    std::vector<KVXBookmark*> open;
    // A local struct cannot use the local variables of its function, so root and open are handed
    // in as pointers and must be set before kvxParse runs.
    struct Builder : KVXRecordingCallback {
        std::unique_ptr<KVXBookmark>* root;
        std::vector<KVXBookmark*>* open;
        void onStartElement(const char*, KVXXMLAttributes attributes) override
        {
            // Ownership passes on at once: the first bookmark goes to the unique_ptr, later ones
            // to the innermost open parent. The open stack merely borrows them.
            auto* b = new KVXBookmark;
            b->parseAttributeList(attributes);
            if (open->empty())
                root->reset(b);
            else
                open->back()->addChildBookmark(b);
            // Staying on the stack until its end tag makes this bookmark the parent of what starts
            // in between. With root, chapter and section open the stack holds three, and section
            // has landed under chapter.
            open->push_back(b);
        }
        void onEndElement(const char*) override { open->pop_back(); }
    } builder;
    builder.root = &root;
    builder.open = &open;
    kvxParse(document, builder);
    return root;
}

} // namespace

TEST(PaperTest, WrittenForms)
{
    // A clip with a single nonzero number is still written in full, whereas papers built without a
    // clip get no clip attribute.
    const double clip[] = {0, 0, 0, 1};
    // Colours are written as decimal bytes from the highest down, so 0x102030 becomes 16 32 48.
    struct Case {
        KVXPaper paper;
        uint32_t flags;
        std::string expected;
    } const cases[] = {
        {KVXPaper(), 0x41, "<rIrez:Paper units=\"in\" width=\"0\" height=\"0\" color=\"255 255 255\"/>"},
        {KVXPaper(), 0x10, "<Paper units=\"in\" width=\"0\" height=\"0\" color=\"255 255 255\"/>"},
        {KVXPaper(210, 297, KVXPaper::kMillimetres, 0x102030, nullptr, 1), 0x41,
         "<rIrez:Paper units=\"mm\" width=\"210\" height=\"297\" color=\"16 32 48\"/>"},
        {KVXPaper(8.5, 11, KVXPaper::kInches, 0, clip, 0), 0x40,
         "<kvx:Paper units=\"in\" width=\"8.5\" height=\"11\" color=\"0 0 0\" clip=\"0 0 0 1\"/>"},
    };
    for (const Case& c : cases) {
        // Serializing a copy means that the copy constructor has to carry units, size, colour and
        // clip as well.
        KVXPaper paper(c.paper);
        EXPECT_EQ(kvxSerialize(paper, c.flags), c.expected);
    }
}

TEST(PaperTest, ReadingRules)
{
    // The two units attributes have different names, so both reach the reader, and the first one
    // wins. A comma counts as a decimal point, and exponents are understood: 2e+1 is 20.
    KVXPaper paper = readPaper("<rIrez:Paper rIrez:units=\"millimetres\" units=\"in\" kvx:width=\"1,5\" "
                               "dEvaziz:height=\"2e+1\" color=\"300 0 -1\" clip=\"1 2 3 4\" show=\"yes\"/>");
    EXPECT_EQ(paper.units(), KVXPaper::kMillimetres);
    EXPECT_EQ(paper.width(), 1.5);
    EXPECT_EQ(paper.height(), 20.0);
    // Colour numbers keep their low eight bits instead of being clamped: 300 is 0x12C and becomes
    // 0x2C, and -1 becomes 0xFF.
    EXPECT_EQ(paper.color(), 0x2C00FFu);
    EXPECT_EQ(std::vector<double>(paper.clip(), paper.clip() + 4), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(paper.show(), 1);

    // The unit set beforehand shows whether a text had an effect: an empty one leaves millimetres
    // standing, while "in" replaces an unspecified unit.
    struct Units {
        const char* value;
        int32_t before;
        int32_t after;
    } const units[] = {
        {"mm", KVXPaper::kInches, KVXPaper::kMillimetres}, {"Inch", KVXPaper::kMillimetres, KVXPaper::kInches},
        {"in", KVXPaper::kUnspecified, KVXPaper::kInches},  {"cm", KVXPaper::kInches, KVXPaper::kInches},
        {"", KVXPaper::kMillimetres, KVXPaper::kMillimetres},
    };
    for (const Units& u : units) {
        KVXPaper p;
        p.setUnits(u.before);
        p.parseAttributeList(KVXAttributeList{"units", u.value});
        EXPECT_EQ(p.units(), u.after) << u.value;
    }
    // zArezi: is not a prefix papers know.
    KVXPaper plain;
    plain.parseAttributeList(KVXAttributeList{"zArezi:width", "5"});
    EXPECT_EQ(plain.width(), 0.0);
    EXPECT_KVX_THROW(plain.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
}

TEST(PaperTest, ShortNumberListsReadSafely)
{
    // Exact-size heap texts: nothing past their end may be read.
    std::unique_ptr<char[]> color(new char[4]{'7', ' ', '9', 0});
    std::unique_ptr<char[]> clip(new char[2]{'5', 0});
    // Names and values alternate, and the null pointer marks the end of the list.
    const char* list[] = {"color", color.get(), "clip", clip.get(), nullptr};
    KVXPaper paper;
    paper.parseAttributeList(list);
    // Numbers missing at the end count as zero: "7 9" gives red 7, green 9 and blue 0, and the
    // clip "5" fills just its first place.
    EXPECT_EQ(paper.color(), 0x070900u);
    EXPECT_EQ(std::vector<double>(paper.clip(), paper.clip() + 4), (std::vector<double>{5, 0, 0, 0}));
}

TEST(PaperTest, RoundTripThroughExpat)
{
    // Values the reader's number parser takes back exactly give the same bytes again.
    const double clip[] = {0.125, -2.5, 0.75, 3};
    KVXPaper paper(841.5, 1189, KVXPaper::kMillimetres, 0xFF8001, clip, 0);
    const std::string doc = kvxSerialize(paper, 0x41);
    KVXPaper back = readPaper(doc);
    EXPECT_EQ(back.units(), paper.units());
    EXPECT_EQ(back.width(), paper.width());
    EXPECT_EQ(back.height(), paper.height());
    EXPECT_EQ(back.color(), paper.color());
    EXPECT_EQ(std::vector<double>(back.clip(), back.clip() + 4), std::vector<double>(clip, clip + 4));
    EXPECT_EQ(kvxSerialize(back, 0x41), doc);

    // Others come back to within the parser's accuracy.
    KVXPaper odd(1.0 / 3.0, 123.456789012345, KVXPaper::kInches, 0, nullptr, 0);
    KVXPaper oddBack = readPaper(kvxSerialize(odd, 0x41));
    // The tolerances follow the size of the numbers: neighbouring doubles lie about 5.6e-17 apart
    // near a third and about 1.4e-14 apart near 123.
    EXPECT_NEAR(oddBack.width(), odd.width(), 1e-15);
    EXPECT_NEAR(oddBack.height(), odd.height(), 1e-12);
}

TEST(UnitsTest, FormsAndRoundTrip)
{
    KVXUnits units;
    // The superscript two is written as a numeric character reference and the markup characters as
    // entities, so the text has to be unescaped by the parser to compare equal later.
    units.setType(u"m\u00B2 & <more>");
    struct Case {
        uint32_t flags;
        std::string expected;
    } const cases[] = {
        {0x42, "<zArezi:Units type=\"m&#x00B2; &amp; &lt;more&gt;\"/>"},
        {0x10, "<kvx:Units type=\"m&#x00B2; &amp; &lt;more&gt;\"/>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvxSerialize(units, c.flags), c.expected);

    KVXUnits back;
    kvxWithAttributes(cases[0].expected, "zArezi:Units", [&](KVXXMLAttributes a) { back.parseAttributeList(a); });
    EXPECT_EQ(back.type(), units.type());
    KVXUnits copy(back);
    // Changing the prefix before copying again shows that a copy takes the prefix along with the
    // type. Flags 0x40 ask for that default prefix.
    copy.setDefaultNamespace(u"x:");
    KVXUnits second(copy);
    EXPECT_EQ(wide(second.namespacePrefix(0x40)), u"x:");
    EXPECT_EQ(second.type(), units.type());

    KVXUnits first;
    first.parseAttributeList(KVXAttributeList{"zArezi:type", "a", "type", "b"});
    EXPECT_EQ(wide(first.type()), u"a");
    EXPECT_KVX_THROW(first.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
}

TEST(BookmarkTest, TreesAndRoundTrip)
{
    // Without name, link or children a bookmark writes nothing, not even an empty element.
    KVXBookmark empty;
    EXPECT_EQ(kvxSerialize(empty, 0x41), "");

    KVXBookmark root;
    auto* chapter = new KVXBookmark(u"Chapter \u00E9", u"#c1");
    chapter->addChildBookmark(new KVXBookmark(u"Section", u"#s1"));
    root.addChildBookmark(chapter);
    root.addChildBookmark(new KVXBookmark(u"Index", u""));
    root.addChildBookmark(nullptr);
    EXPECT_EQ(root.children().size(), 2u);
    // The unnamed root is written because it has children, and Index gets no href attribute
    // because its link is empty.
    const std::string doc = kvxSerialize(root, 0x10);
    EXPECT_EQ(doc, "<kvx:Bookmark><kvx:Bookmark name=\"Chapter &#x00E9;\" href=\"#c1\"><kvx:Bookmark name=\"Section\" "
                   "href=\"#s1\"/></kvx:Bookmark><kvx:Bookmark name=\"Index\"/></kvx:Bookmark>");

    std::unique_ptr<KVXBookmark> back = readBookmarks(doc);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->children().size(), 2u);
    EXPECT_EQ(wide(back->children()[0]->name()), u"Chapter \u00E9");
    EXPECT_EQ(wide(back->children()[0]->children()[0]->href()), u"#s1");
    // Writing the rebuilt tree again compares names, links and nesting in one step.
    EXPECT_EQ(kvxSerialize(*back, 0x10), doc);

    KVXBookmark parsed;
    parsed.parseAttributeList(KVXAttributeList{"rIrez:name", "a", "name", "b", "zArezi:href", "h"});
    EXPECT_EQ(wide(parsed.name()), u"a");
    EXPECT_EQ(wide(parsed.href()), u"h");
    EXPECT_KVX_THROW(parsed.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
}

TEST(BookmarkTest, ABookmarkGivenItselfAsAChildStaysAsItWas)
{
    // If the chapter became its own child, the delete at the end would come back to the chapter
    // while freeing its children.
    auto* chapter = new KVXBookmark(u"Chapter", u"#c1");
    chapter->addChildBookmark(new KVXBookmark(u"Section", u"#s1"));
    chapter->addChildBookmark(chapter);
    ASSERT_EQ(chapter->children().size(), 1u);
    EXPECT_EQ(wide(chapter->children()[0]->name()), u"Section");
    delete chapter;
}

TEST(BookmarkTest, ABookmarkAlreadyHeldOrAParentIsNotTakenAgain)
{
    // Each of these, taken, would delete a bookmark twice or loop at deletion.
    enum Offer { kSameChildAgain, kChildOfAnother, kGrandparentToGrandchild, kRootToGrandchild };
    for (Offer offer : {kSameChildAgain, kChildOfAnother, kGrandparentToGrandchild, kRootToGrandchild}) {
        SCOPED_TRACE(int(offer));
        auto* root = new KVXBookmark;
        auto* chapter = new KVXBookmark(u"Chapter", u"#c1");
        auto* section = new KVXBookmark(u"Section", u"#s1");
        root->addChildBookmark(chapter);
        chapter->addChildBookmark(section);
        // This one must stay empty: if it held section, its destructor would free section again
        // after root had already done so.
        KVXBookmark other;
        switch (offer) {
        case kSameChildAgain: chapter->addChildBookmark(section); break;
        case kChildOfAnother: other.addChildBookmark(section); break;
        case kGrandparentToGrandchild: section->addChildBookmark(chapter); break;
        case kRootToGrandchild: section->addChildBookmark(root); break;
        }
        // One set of checks fits the four offers, because a refused offer leaves both trees as
        // they were.
        EXPECT_TRUE(other.children().empty());
        EXPECT_TRUE(section->children().empty());
        ASSERT_EQ(chapter->children().size(), 1u);
        ASSERT_EQ(root->children().size(), 1u);
        delete root;
    }
    // A subtree of its own is taken whole.
    KVXBookmark root;
    auto* chapter = new KVXBookmark(u"Chapter", u"#c1");
    chapter->addChildBookmark(new KVXBookmark(u"Section", u"#s1"));
    root.addChildBookmark(chapter);
    ASSERT_EQ(root.children().size(), 1u);
    EXPECT_EQ(root.children()[0]->children().size(), 1u);
}

TEST(BookmarkTest, DeepTreesNeitherOverflowTheStackWhenWrittenNorWhenDeleted)
{
    auto* root = new KVXBookmark;
    KVXBookmark* tip = root;
    const int depth = 100000;
    // Hanging each new bookmark under the current tip gives a chain with one child per level, so
    // writing or deleting it by recursion would need about 100,000 nested calls.
    for (int i = 0; i < depth; ++i) {
        auto* next = new KVXBookmark(u"b", u"");
        tip->addChildBookmark(next);
        tip = next;
    }
    KVXCore::KVXBufferOutputStream out(1 << 20, 0);
    KVXXMLSerializer s(nullptr);
    s.attach(&out);
    root->serializeXML(s, 0x41);
    s.releaseStream();
    EXPECT_EQ(s.depth(), 0u);
    // Twenty bytes a bookmark is a loose floor: even without a prefix, the start tag with the name
    // "b" takes 19 characters and the end tag 11 more.
    EXPECT_GT(out.bytes(), size_t(depth) * 20);
    delete root;
}
