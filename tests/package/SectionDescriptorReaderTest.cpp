/*
 * Drives the section descriptor readers with small XML strings and compares what they hand to
 * their provide callbacks with one expected line of text. The log classes override those
 * callbacks, append an entry per call and return the value unchanged, and readLog starts a
 * document, parses it and joins the entries. The cases tell which roots, prefixes, attributes and
 * child elements a reader accepts, what its mask bits switch off, and how bookmarks nest. Later
 * tests put filters and element builders in front of a reader and use one reader for several
 * documents. A log is not emptied by a new document, so a test that reuses a reader clears it
 * first.
 */
#include "tests/package/SectionTestSupport.h"

#include "kvx/package/sections/Bookmark.h"
#include "kvx/package/sections/Paper.h"
#include "kvx/package/sections/Units.h"
#include "kvx/package/reader/SectionDescriptorReaderData.h"
#include "kvx/package/reader/SectionDescriptorReaderGlobal.h"
#include "kvx/package/reader/SectionDescriptorReaderModel.h"
#include "kvx/package/reader/SectionDescriptorReaderSheet.h"

#include <cstdio>

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

std::string text(const KVXString& s)
{
    return narrow(wide(s));
}

std::string number(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// The braces appear only when the resource has properties. A property x=1 without a category gives
// "a {/x=1;}" after the kind, because the category, here empty, comes before the slash.
std::string resourceText(const char* kind, KVXResource* resource)
{
    std::string out = std::string(kind) + " " + text(resource->href());
    std::string properties = kvxPropertyList(*resource);
    return properties.empty() ? out : out + " {" + properties + "}";
}

// Records what a sheet reader provides; the reader deletes every object.
class SheetLog : public KVXEPlotSectionDescriptorReader {
public:
    std::vector<std::string> log;
    // The default mask sets the low 16 bits, so none of the parts these tests look at is switched
    // off. ProviderMaskBitsSelectParts passes a mask with one part cleared.
    explicit SheetLog(uint32_t mask = 0xFFFF) : KVXEPlotSectionDescriptorReader(nullptr, mask) {}

    bool provideRootElement(const char* name) override
    {
        log.push_back(std::string("root ") + name);
        return true;
    }
    const char* provideName(const char* v) override { return note("name=", v); }
    const char* provideObjectId(const char* v) override { return note("objectId=", v); }
    double provideVersion(double v) override { return note("version=", v); }
    double providePlotOrder(double v) override { return note("plotOrder=", v); }
    // Six hex digits show the three colour numbers side by side: "255 128 0" is logged as ff8000,
    // and "300 0 0" as 2c0000, since 300 - 256 = 44 = 0x2c.
    uint32_t provideColor(uint32_t v) override
    {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%06x", v);
        log.push_back(std::string("color=") + hex);
        return v;
    }
    // Returning the same pointer leaves the object with the reader. An override that keeps the
    // object has to return null instead, as the Filter in ValueFilterSeesEveryValueFirst does.
    KVXPaper* providePaper(KVXPaper* p) override
    {
        log.push_back("paper " + number(p->width()));
        return p;
    }
    KVXProperty* provideProperty(KVXProperty* p) override
    {
        log.push_back("property " + text(p->name()) + "=" + text(p->value()));
        return p;
    }
    KVXResource* provideResource(KVXResource* r) override { return noteResource("resource", r); }
    KVXFontResource* provideFontResource(KVXFontResource* r) override { return noteResource("font", r); }
    KVXGraphicResource* provideGraphicResource(KVXGraphicResource* r) override { return noteResource("graphic", r); }
    KVXImageResource* provideImageResource(KVXImageResource* r) override { return noteResource("image", r); }

private:
    // The label is made a std::string first because two char pointers can't be added. The value
    // goes back as the same pointer, so the reader goes on with its own text.
    const char* note(const char* what, const char* v)
    {
        log.push_back(std::string(what) + v);
        return v;
    }
    // Overload for numbers, chosen by the type of the second argument. Here the label can be added
    // directly, as number() already returns a std::string.
    double note(const char* what, double v)
    {
        log.push_back(what + number(v));
        return v;
    }
    // Templated on the resource type so that an override gets back the exact pointer type it must
    // return, without a cast down from KVXResource.
    template <typename R>
    R* noteResource(const char* kind, R* r)
    {
        log.push_back(resourceText(kind, r));
        return r;
    }
};

// Records the bookmark trees and the resources a global reader provides.
class GlobalLog : public KVXGlobalSectionDescriptorReader {
public:
    std::vector<std::string> log;
    explicit GlobalLog(uint32_t mask = 0xFFF) : KVXGlobalSectionDescriptorReader(nullptr, mask) {}

    const char* provideName(const char* v) override
    {
        log.push_back(std::string("name=") + v);
        return v;
    }
    double provideVersion(double v) override
    {
        log.push_back("version=" + number(v));
        return v;
    }
    KVXResource* provideResource(KVXResource* r) override
    {
        log.push_back(resourceText("resource", r));
        return r;
    }
    // A bookmark is logged with everything below it, so the entry also tells whether its children
    // were already attached when the reader provided it.
    KVXBookmark* provideBookmark(KVXBookmark* b) override
    {
        log.push_back("bookmark " + tree(b));
        return b;
    }

    // Goes depth first and puts brackets after every name, even without children: a bookmark a
    // holding b becomes "a(b())", and one without a name is just "()".
    static std::string tree(const KVXBookmark* b)
    {
        std::string out = text(b->name()) + "(";
        for (const KVXBookmark* child : b->children())
            out += tree(child);
        return out + ")";
    }
};

// Counts the bookmarks it builds.
class CountingBuilder : public KVXPackageElementBuilder {
public:
    int bookmarks = 0;
    // Counts and then leaves the building to the base class, so the resulting tree is the same as
    // with the plain builder. Nested bookmarks count too, though they get no log entry of their
    // own.
    KVXBookmark* buildBookmark(KVXXMLAttributes attributes) override
    {
        ++bookmarks;
        return KVXPackageElementBuilder::buildBookmark(attributes);
    }
};

// Every entry ends with the bar, the last one included. An empty log therefore gives an empty
// string, and a single entry gives text such as "root Page|".
std::string joined(const std::vector<std::string>& log)
{
    std::string out;
    for (const std::string& line : log)
        out += line + "|";
    return out;
}

// The startDocument call makes a used reader begin again, even after a parse that threw. When the
// parse throws, nothing is returned, but reader.log still holds the entries made up to that point.
template <typename Reader>
std::string readLog(Reader& reader, const std::string& document)
{
    reader.startDocument();
    kvxParse(document, reader);
    return joined(reader.log);
}

} // namespace

// Each document is paired with the complete expected log, so an extra callback fails a case just
// as a missing one does.
TEST(SectionDescriptorReaderTest, SheetDocuments)
{
    struct Case {
        const char* document;
        const char* log;
    };
    const Case cases[] = {
        // The root's prefix is removed, its attributes taken once each, in document order.
        {"<rIrez:Page objectId=\"O\" name=\"a\" kvx:name=\"b\" version=\"1.5\" plotOrder=\"2\" color=\"255 128 0\"/>",
         "root rIrez:Page|objectId=O|name=a|version=1.5|plotOrder=2|color=ff8000|"},
        {"<Page name=\"a\" objectId=\"O\" rIrez:objectId=\"P\"/>", "root Page|name=a|objectId=O|"},
        // Only the low 8 bits of each colour number count; missing ones are 0.
        {"<Page color=\"300 0 0\"/>", "root Page|color=2c0000|"},
        {"<Page color=\"1 2\"/>", "root Page|color=010200|"},
        {"<Page color=\"\"/>", "root Page|color=000000|"},
        // A foreign root: its attributes, and nothing else.
        {"<Space name=\"m\"><Properties><Property name=\"p\"/></Properties><Paper width=\"3\"/></Space>",
         "root Space|name=m|"},
        {"<Page><Paper width=\"210\"/><rIrez:Properties><Property name=\"p\" value=\"1\"/><Other/>"
         "<rIrez:Property name=\"q\" value=\"2\"/></rIrez:Properties></Page>",
         "root Page|paper 210|property p=1|property q=2|"},
        // Resources of every kind; a "Property" directly under "Resources" is not read, one
        // in a resource's "Properties" belongs to that resource.
        {"<Page><Resources><Property name=\"stray\"/>"
         "<Resource href=\"a\"><Properties><Property name=\"x\" value=\"1\"/></Properties></Resource>"
         "<ContentResource href=\"b\"/><FontResource href=\"c\"/><GraphicResource href=\"d\"/>"
         "<ImageResource href=\"e\"/><Unknown href=\"f\"/></Resources></Page>",
         "root Page|resource a {/x=1;}|resource b|font c|graphic d|image e|"},
        // Names compare exactly: other prefixes and other cases are foreign elements.
        {"<Page><Data:Properties><Property name=\"p\"/></Data:Properties><properties><Property name=\"q\"/>"
         "</properties><Resources><Resources><Resource href=\"deep\"/></Resources></Resources></Page>",
         "root Page|"},
    };
    // A new reader per case is needed: a foreign root such as "Space" clears the provider mask,
    // and the cases after it would then log nothing but their root.
    for (const Case& c : cases) {
        SheetLog reader;
        EXPECT_EQ(readLog(reader, c.document), c.log) << c.document;
    }
}

// The document holds one of each part under test, and a case clears a single mask bit. Comparing
// the whole log shows that the named part disappears and that the others still come in the same
// order.
TEST(SectionDescriptorReaderTest, ProviderMaskBitsSelectParts)
{
    const std::string document = "<Page name=\"a\" plotOrder=\"1\"><Paper width=\"1\"/><Properties>"
                                 "<Property name=\"p\"/></Properties><Resources><Resource href=\"r\"/>"
                                 "<FontResource href=\"f\"/></Resources></Page>";
    struct Case {
        uint32_t cleared;
        const char* log;
    };
    // The last two bits differ in reach. Clearing kResource drops the plain resource r and keeps
    // the font f, while clearing kResources drops both. The property is logged as "p=" because it
    // has no value attribute.
    const Case cases[] = {
        {0, "root Page|name=a|plotOrder=1|paper 1|property p=|resource r|font f|"},
        {KVXEPlotSectionDescriptorReader::kName, "root Page|plotOrder=1|paper 1|property p=|resource r|font f|"},
        {KVXEPlotSectionDescriptorReader::kPaper, "root Page|name=a|plotOrder=1|property p=|resource r|font f|"},
        {KVXEPlotSectionDescriptorReader::kProperties, "root Page|name=a|plotOrder=1|paper 1|resource r|font f|"},
        {KVXEPlotSectionDescriptorReader::kResource, "root Page|name=a|plotOrder=1|paper 1|property p=|font f|"},
        {KVXEPlotSectionDescriptorReader::kResources, "root Page|name=a|plotOrder=1|paper 1|property p=|"},
    };
    for (const Case& c : cases) {
        // Clears the case's bits in a full mask. The first case clears 0, which leaves the mask
        // whole and serves as the log to compare the others with.
        SheetLog reader(0xFFFF & ~c.cleared);
        EXPECT_EQ(readLog(reader, document), c.log) << c.cleared;
    }
}

TEST(SectionDescriptorReaderTest, EachKindKnowsItsRootAndPrefixes)
{
    struct Case {
        // A std::function hides which reader type is behind a case, so that model, data and global
        // documents can share one table.
        std::function<std::vector<std::string>(const std::string&)> read;
        const char* document;
        const char* log;
    };
    // Model and data readers that note names, plot orders, object ids and properties.
    struct ModelLog : KVXZAreziSectionDescriptorReader {
        std::vector<std::string> log;
        ModelLog() : KVXZAreziSectionDescriptorReader(nullptr, 0xFFFF) {}
        // The comma expression logs first and then returns the value, which keeps the override to
        // one statement.
        const char* provideName(const char* v) override { return log.push_back(std::string("name=") + v), v; }
        double providePlotOrder(double v) override { return log.push_back("plotOrder=" + number(v)), v; }
        KVXUnits* provideUnits(KVXUnits* u) override { return log.push_back("units " + text(u->type())), u; }
        KVXProperty* provideProperty(KVXProperty* p) override { return log.push_back("property " + text(p->name())), p; }
        KVXGraphicResource* provideGraphicResource(KVXGraphicResource* r) override
        {
            return log.push_back(resourceText("graphic", r)), r;
        }
    };
    struct DataLog : KVXDataSectionDescriptorReader {
        std::vector<std::string> log;
        DataLog() : KVXDataSectionDescriptorReader(nullptr, 0xFFF) {}
        const char* provideName(const char* v) override { return log.push_back(std::string("name=") + v), v; }
        const char* provideObjectId(const char* v) override { return log.push_back(std::string("objectId=") + v), v; }
        KVXProperty* provideProperty(KVXProperty* p) override { return log.push_back("property " + text(p->name())), p; }
        KVXImageResource* provideImageResource(KVXImageResource* r) override
        {
            return log.push_back(resourceText("image", r)), r;
        }
    };
    // Hands back a copy of the log, since the reader ends with the call. The reader is new each
    // time, so these lambdas parse without a startDocument call before it.
    auto model = [](const std::string& d) {
        ModelLog r;
        kvxParse(d, r);
        return r.log;
    };
    auto data = [](const std::string& d) {
        DataLog r;
        kvxParse(d, r);
        return r.log;
    };
    auto global = [](const std::string& d) {
        GlobalLog r;
        kvxParse(d, r);
        return r.log;
    };
    // The same prefix is judged by the reader's kind: "zArezi:Resources" is read in a global
    // document, while "zArezi:Properties" in a data section is not. With a root of another kind,
    // only its attributes come through. Values that a log class has no override for, such as
    // objectId in ModelLog, are missing from the expected text whatever the reader does with them.
    const Case cases[] = {
        {model, "<zArezi:Space zArezi:name=\"m\" plotOrder=\"3\" objectId=\"x\"><zArezi:Units type=\"mm\"/>"
                "<Properties><zArezi:Property name=\"p\"/></Properties>"
                "<Resources><GraphicResource href=\"g\"/></Resources></zArezi:Space>",
         "name=m|plotOrder=3|units mm|property p|graphic g|"},
        {model, "<rIrez:Space name=\"m\"><Units type=\"mm\"/></rIrez:Space>", "name=m|"},
        {data, "<Data:Section Data:name=\"d\" objectId=\"D\"><Data:Properties><Property name=\"p\"/>"
               "</Data:Properties><Resources><GraphicResource href=\"g\"/><ImageResource href=\"i\"/>"
               "</Resources></Data:Section>",
         "name=d|objectId=D|property p|image i|"},
        {data, "<Section plotOrder=\"2\"><zArezi:Properties><Property name=\"p\"/></zArezi:Properties></Section>", ""},
        {global, "<rIrez:Global zArezi:name=\"g\" version=\"2\"><zArezi:Resources><rIrez:Resource href=\"r\"/>"
                 "</zArezi:Resources></rIrez:Global>",
         "name=g|version=2|resource r|"},
        {global, "<Page name=\"g\"><Resources><Resource href=\"r\"/></Resources></Page>", "name=g|"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joined(c.read(c.document)), c.log) << c.document;
}

// Checks both what is provided and what is built, because a bookmark that was built and then
// dropped would leave the same log as one that was never built.
TEST(SectionDescriptorReaderTest, GlobalBookmarkTrees)
{
    struct Case {
        const char* document;
        const char* log;
        // Number of buildBookmark calls, nested ones included. In the second case the unnamed
        // bookmark, a, b, b1, c and second make 6, although only two trees are provided.
        int built;
    };
    const Case cases[] = {
        // Three nested: the outer one once, when it ends, holding the others.
        {"<Global><Bookmark name=\"outer\"><Bookmark name=\"middle\"><Bookmark name=\"inner\"/></Bookmark>"
         "</Bookmark></Global>",
         "bookmark outer(middle(inner()))|", 3},
        {"<Global><Bookmark><Bookmark name=\"a\"/><Bookmark name=\"b\"><Bookmark name=\"b1\"/></Bookmark>"
         "<Bookmark name=\"c\"/></Bookmark><Bookmark name=\"second\"/></Global>",
         "bookmark (a()b(b1())c())|bookmark second()|", 6},
        // Without an open bookmark one level up a "Bookmark" is not built at all.
        {"<Global><Bookmark name=\"r\"><Other><Bookmark name=\"stray\"/></Other></Bookmark></Global>",
         "bookmark r()|", 1},
        {"<Global><Bookmark name=\"r\"><Bookmark name=\"closed\"/><Other><Bookmark name=\"stray\"/></Other>"
         "</Bookmark></Global>",
         "bookmark r(closed())|", 2},
        {"<Global><Resources><Bookmark name=\"stray\"/></Resources><Other><Bookmark/></Other></Global>", "", 0},
    };
    for (const Case& c : cases) {
        GlobalLog reader;
        CountingBuilder builder;
        reader.setElementBuilder(&builder);
        EXPECT_EQ(readLog(reader, c.document), c.log) << c.document;
        EXPECT_EQ(builder.bookmarks, c.built) << c.document;
    }
}

// Sends the same document through a reader with a builder, one whose builder was taken away again
// and one that never had any. The trees must be equal, so only the counter can tell the builders
// apart.
TEST(SectionDescriptorReaderTest, ReadersGivenNoBuilderBuildWithThePlainOne)
{
    const char* document = "<Global><Bookmark name=\"a\"><Bookmark name=\"b\"/></Bookmark></Global>";
    GlobalLog given, handedBack, never;
    CountingBuilder builder;
    given.setElementBuilder(&builder);
    EXPECT_EQ(readLog(given, document), "bookmark a(b())|");
    EXPECT_EQ(builder.bookmarks, 2);
    // Handed back: the reader builds as one never given a builder does, and
    // the builder it had sees nothing more.
    handedBack.setElementBuilder(&builder);
    handedBack.setElementBuilder(nullptr);
    // elementBuilder returns a reference even after null was set, so the test compares addresses
    // to see that the counting builder is no longer the one in use.
    EXPECT_NE(&handedBack.elementBuilder(), &builder);
    EXPECT_EQ(readLog(handedBack, document), "bookmark a(b())|");
    EXPECT_EQ(readLog(never, document), "bookmark a(b())|");
    EXPECT_EQ(builder.bookmarks, 2);
}

TEST(SectionDescriptorReaderTest, ValueFilterSeesEveryValueFirst)
{
    // The filter renames and keeps the paper itself; this reader gets what it passes on.
    struct Filter : SheetLog {
        // Takes over the paper when providePaper returns null, so it is this pointer that deletes
        // it, and the width can still be checked after the parse.
        std::unique_ptr<KVXPaper> kept;
        const char* provideName(const char* v) override
        {
            // The base call logs the name as it came in, "a". The returned literal lives as long
            // as the program, so the pointer stays valid for the reader that receives it.
            SheetLog::provideName(v);
            return "filtered";
        }
        KVXPaper* providePaper(KVXPaper* p) override
        {
            kept.reset(p);
            return nullptr;
        }
    };
    struct Reader : SheetLog {
        int papers = 0;
        // Counts only real papers, so the test holds whether the reader is called with null or not
        // called at all once the filter has kept the object.
        KVXPaper* providePaper(KVXPaper* p) override
        {
            papers += p ? 1 : 0;
            return p;
        }
    };
    Filter filter;
    Reader reader;
    reader.setValueFilter(&filter);
    readLog(reader, "<Page name=\"a\" plotOrder=\"4\"><Paper width=\"7\"/><Properties><Property name=\"p\"/>"
                    "</Properties></Page>");
    // The filter's log has no root entry, because a value filter is not asked about the root. The
    // paper is missing from both logs because neither providePaper override writes one.
    EXPECT_EQ(joined(filter.log), "name=a|plotOrder=4|property p=|");
    EXPECT_EQ(joined(reader.log), "root Page|name=filtered|plotOrder=4|property p=|");
    ASSERT_TRUE(filter.kept);
    EXPECT_EQ(filter.kept->width(), 7);
    EXPECT_EQ(reader.papers, 0);
}

// A filter that refuses keeps the root from the reader's own provideRootElement, yet the
// attributes are still read: the first log is "name=a|" without a root entry.
TEST(SectionDescriptorReaderTest, RootFilterIsAskedFirst)
{
    struct Refusing : SheetLog {
        bool provideRootElement(const char* name) override
        {
            SheetLog::provideRootElement(name);
            return false;
        }
    };
    Refusing filter;
    SheetLog reader;
    reader.setRootFilter(&filter);
    EXPECT_EQ(readLog(reader, "<Page name=\"a\"/>"), "name=a|");
    EXPECT_EQ(joined(filter.log), "root Page|");
    SheetLog accepting;
    reader.setRootFilter(&accepting);
    // readLog appends, so without this the "name=a|" of the first parse would stand in front of
    // the second result.
    reader.log.clear();
    EXPECT_EQ(readLog(reader, "<Page name=\"b\"/>"), "root Page|name=b|");
}

TEST(SectionDescriptorReaderTest, ANewDocumentStartsAfreshAfterAFailedOne)
{
    // The first parse stops inside a resource; nothing it built is kept or lost.
    SheetLog reader;
    EXPECT_THROW(readLog(reader, "<Page><Resources><Resource href=\"half\"><<</Resources></Page>"),
                 KVXCore::KVXIOException);
    // Page, Resources and Resource were open when the parse stopped. The depth stays at 3 after
    // the exception, so it is the next startDocument that has to bring it back.
    EXPECT_EQ(reader.depth(), 3);
    reader.log.clear();
    EXPECT_EQ(readLog(reader, "<Page name=\"n\"><Resources><Resource href=\"r\"/></Resources></Page>"),
              "root Page|name=n|resource r|");

    GlobalLog global;
    // The undefined entity ends the parse with two bookmarks open. The next document must then
    // provide c alone, not as a child of a or b.
    EXPECT_THROW(readLog(global, "<Global><Bookmark name=\"a\"><Bookmark name=\"b\">&bad;"), KVXCore::KVXIOException);
    global.log.clear();
    EXPECT_EQ(readLog(global, "<Global><Bookmark name=\"c\"/></Global>"), "bookmark c()|");
}

// Starting a new document does not bring the mask back. The second root is a proper "Page" and is
// still reported, but its name and its properties are not, so a reader that met a foreign root
// can't be used for further documents.
TEST(SectionDescriptorReaderTest, AForeignRootSwitchesTheReaderOffForGood)
{
    SheetLog reader;
    readLog(reader, "<Other/>");
    EXPECT_EQ(reader.providerMask(), 0u);
    reader.log.clear();
    EXPECT_EQ(readLog(reader, "<Page name=\"a\"><Properties><Property name=\"p\"/></Properties></Page>"),
              "root Page|");
}
