/*
 * Feeds content documents to a recording reader and compares the lines its hooks logged with the
 * expected order of events. Documents normally go through the parser, while two tests call
 * onStartElement and onEndElement directly to send sequences a parser would refuse. The reader
 * carries a nesting depth, a stack of open containers, a provider mask and an optional filter, and
 * the tests check how these stand after a good document and after a raise. A mask or filter is
 * handed to begin before the parse, because the end of the document takes both back.
 */
#include "ContentTestSupport.h"
#include "RecordingReaders.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// Joins the texts with line breaks, the form in which the reader's log is compared: "a" and "b"
// give "a\nb", with no break at the end.
std::string lines(std::initializer_list<const char*> texts)
{
    std::string out;
    // The break depends on what has been gathered so far, so an empty first text would leave no
    // trace in the result.
    for (const char* t : texts)
        out += (out.empty() ? "" : "\n") + std::string(t);
    return out;
}

// Builds balanced nesting: nested(2) gives "<a><a></a></a>". The levels add to those of the
// elements around it, which the depth tests count on.
std::string nested(int levels)
{
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<a>";
        close += "</a>";
    }
    return open + close;
}

} // namespace

// Hooks fire at end tags, so the innermost element is logged first: "deeper" before "inner" before
// class c, and o2 before o1 before o. A resolve line follows when a section ends, and the one for
// the sets comes last, once references from every section have been gathered.
TEST(ContentReaderTest, ElementsReachTheHooksAsTheyCloseAndSectionsResolveAsTheyEnd)
{
    KVXRecordingContentReader reader;
    // The blanks after "b a " and "s " are deliberate: the reference text must reach the
    // unresolved list as written, which the log shows as "1:b a ". The number before the colon is
    // the kind of reference. The entity has three of them, so it logs 1:x, 2:c and 3:f.
    const std::string document =
        "<kvx:Content version=\"2.0\" xmlns:kvx=\"KVX-Content:2.0\">"
        "<SharedProperties><Properties id=\"s\" label=\"shared\"><Property name=\"p\" value=\"1\"/></Properties>"
        "</SharedProperties>"
        "<kvx:Classes><Class id=\"c\" classRefs=\"b a \" refs=\"s \">"
        "<Properties id=\"cs\" label=\"inner\"><Properties label=\"deeper\"/></Properties>"
        "<Property name=\"q\" value=\"2\"/></Class></kvx:Classes>"
        "<Features><Feature id=\"f\" classRefs=\"c\"/></Features>"
        "<Entities><Entity id=\"e\" entityRefs=\"x\" classRefs=\"c\" featureRefs=\"f\"/></Entities>"
        "<Objects><Object id=\"o\" entityRef=\"e\"><Object id=\"o1\" entityRef=\"e\"><Object id=\"o2\" "
        "entityRef=\"e\"/></Object><Properties label=\"os\"/></Object></Objects>"
        "<Groups><Group id=\"g\" contentElementRefs=\"o f\"/></Groups>"
        "</kvx:Content>";
    // In "set:inner<c" the part after "<" is the owner's id. The shared set has no owner and is
    // logged as "shared:s" instead.
    EXPECT_EQ(kvxReadInto(reader, document), lines({
                                              "version:2.0",
                                              "shared:s p=1",
                                              "set:deeper<cs",
                                              "set:inner<c",
                                              "class:c [0:s |1:b a ] q=2",
                                              "resolve:classes",
                                              "feature:f [1:c]",
                                              "resolve:features",
                                              "entity:e [1:x|2:c|3:f]",
                                              "resolve:entities",
                                              "child:o2<o1 [1:e]",
                                              "child:o1<o [1:e]",
                                              "set:os<o",
                                              "object:o [1:e]",
                                              "resolve:objects",
                                              "group:g [1:o f]",
                                              "resolve:groups",
                                              "resolve:sets",
                                          }));
    // Depth and container stack must both be back at zero, or the next document would start inside
    // this one.
    EXPECT_EQ(reader.depth(), 0);
    EXPECT_EQ(reader.openContainers(), 0u);
    // The set the class's hook saw had its sub-sets already.
    auto* c = dynamic_cast<KVXClass*>(reader.kept[1].get());
    // The class is at index 1 because the shared set was handed over before it. The checks here
    // stop the test on failure, since the lines below dereference the pointer and index the list.
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->ownedContainers().size(), 1u);
    EXPECT_EQ(c->ownedContainers()[0]->ownedContainers().size(), 1u);
}

// An unknown root or section is passed over, and the sets are still resolved at the end. An
// unknown element directly inside a known section is different: x:Class in Classes and Extra in
// Features both raise, because the reader expects an open container at that level. Further down,
// unknown elements are harmless, so a Property below a and b still lands on group g.
TEST(ContentReaderTest, OnlyTheContentRootAndTheKvxPrefixAreRecognised)
{
    // Expected holds the log up to the raise. In the case with "child:c<null" the hook still
    // receives the child, without a parent, before the exception comes. An Object inside a Class,
    // or a Class inside an Object, is dropped without a raise.
    struct Case {
        const char* document;
        const char* expected;
        const char* raised;
    } cases[] = {
        {"<Other><Classes><Class id=\"a\"/></Classes></Other>", "resolve:sets", ""},
        {"<kvx:Other version=\"1\"><Classes><Class id=\"a\"/></Classes></kvx:Other>", "resolve:sets", ""},
        {"<x:Content><Classes><Class id=\"a\"/></Classes></x:Content>", "resolve:sets", ""},
        {"<Content><x:Classes><Class id=\"a\"/></x:Classes></Content>", "resolve:sets", ""},
        {"<Content><Classes><x:Class id=\"a\"/></Classes></Content>", "",
         "KVXUnexpectedException: The PropertyContainer stack and UnresolvedList stack should not be empty."},
        {"<Content kvx:version=\"3\" x:version=\"4\"><kvx:Classes><kvx:Class id=\"a\"/></kvx:Classes></Content>",
         "version:3\nclass:a\nresolve:classes\nresolve:sets", ""},
        // Sets deep in a document that is not a content still need an owner.
        {"<Other><a><b><Properties/></b></a></Other>", "",
         "KVXUnexpectedException: The property container stack should have owner container for the current "
         "property set."},
        {"<Content><Unknown><a><Property name=\"p\"/></a></Unknown></Content>", "resolve:sets", ""},
        {"<Content><Groups><Group id=\"g\"><a><b><Property name=\"p\" value=\"v\"/></b></a></Group></Groups>"
         "</Content>",
         "group:g p=v\nresolve:groups\nresolve:sets", ""},
        {"<Content><Features><Feature id=\"f\"/><Extra/></Features></Content>", "feature:f",
         "KVXUnexpectedException: The PropertyContainer stack and UnresolvedList stack should not be empty."},
        {"<Content><Objects><Object id=\"p\" entityRef=\"e\"><Properties><Object id=\"c\"/></Properties>"
         "</Object></Objects></Content>",
         "", "KVXUnexpectedException: The container at the top of the stack should be a KVXObject."},
        {"<Content><Objects><a><Object id=\"c\"/></a></Objects></Content>", "child:c<null",
         "KVXUnexpectedException: The PropertyContainer stack and UnresolvedList stack should not be empty."},
        {"<Content><Classes><Class id=\"a\"><Object id=\"o\"/></Class></Classes><Objects>"
         "<Object id=\"o\"><Class id=\"k\"/></Object></Objects></Content>",
         "class:a\nresolve:classes\nobject:o\nresolve:objects\nresolve:sets", ""},
    };
    for (const Case& c : cases) {
        // A new reader for each case keeps the depth and containers left by a raising document
        // away from the next one.
        KVXRecordingContentReader reader;
        std::string raised;
        EXPECT_EQ(kvxReadInto(reader, c.document, &raised), c.expected) << c.document;
        EXPECT_EQ(raised, c.raised) << c.document;
    }
}

// The mask chooses which sections are built and whether the version is reported. A section left
// out logs no resolve line either, while "resolve:sets" appears under every mask tried here.
TEST(ContentReaderTest, TheMaskSelectsSectionsAndTheVersionForOneDocument)
{
    // Both version and kvx:version are reported, in document order, but version2 is not: the whole
    // name has to match.
    const std::string document = "<Content version=\"1\" version2=\"x\" kvx:version=\"2\">"
                                 "<Classes><Class id=\"c\"/></Classes><Features><Feature id=\"f\"/></Features>"
                                 "<Groups><Group id=\"g\"/></Groups></Content>";
    // 0x100 alone leaves just the two version lines. 0x012 joins the bits 0x002 and 0x010, which
    // give features and groups. 0xeff is the full mask 0xfff without 0x100, so the sections come
    // and the version does not.
    struct Case {
        uint32_t mask;
        const char* expected;
    } cases[] = {
        {0x100, "version:1\nversion:2\nresolve:sets"},
        {0x012, "feature:f\nresolve:features\ngroup:g\nresolve:groups\nresolve:sets"},
        {0xeff, "class:c\nresolve:classes\nfeature:f\nresolve:features\ngroup:g\nresolve:groups\nresolve:sets"},
    };
    for (const Case& c : cases) {
        KVXRecordingContentReader reader;
        reader.begin(c.mask);
        EXPECT_EQ(kvxReadInto(reader, document), c.expected) << std::hex << c.mask;
        // The mask set by begin lasts for one document, after which the full one is back.
        EXPECT_EQ(reader.providerMask(), 0xfffu);
    }

    // A class of a skipped section is not built, but a set inside it is.
    KVXRecordingContentReader reader;
    // With classes masked out, no class goes on the container stack, so the Properties element
    // finds no owner and raises.
    reader.begin(KVXContentReader::kProvideFeatures);
    std::string raised;
    kvxReadInto(reader, "<Content><Classes><Class id=\"c\"><Properties/></Class></Classes></Content>", &raised);
    EXPECT_EQ(raised, "KVXUnexpectedException: The property container stack should have owner container for the "
                      "current property set.");
}

// The filter's hook runs before the reader's own, and what it returns is what the reader goes on
// with. The filter therefore logs class c, while the reader logs the replacement.
TEST(ContentReaderTest, AFilterSeesEachElementFirstAndHoldsForOneDocument)
{
    KVXRecordingContentReader filter(false, "filter:");
    // The hook takes over the class it is given. Since another one is returned, the original has
    // to be deleted here or nobody would do it.
    filter.replaceClass = [](KVXClass* original) {
        delete original;
        return new KVXClass(u"replacement");
    };
    KVXRecordingContentReader reader;
    reader.log.clear();
    reader.begin(KVXContentReader::kProvideClasses, &filter);
    EXPECT_EQ(reader.filter(), &filter);
    kvxParse("<Content version=\"1\"><Classes><Class id=\"c\"><Properties label=\"s\"/></Class></Classes>"
             "<Features><Feature id=\"f\"/></Features></Content>",
             reader);
    // The filter gets the elements but not the ends of sections, so it has no resolve lines. The
    // version and the feature are missing from both logs because the mask asks for classes alone.
    EXPECT_EQ(filter.joined(), "filter:set:s<c\nfilter:class:c");
    EXPECT_EQ(reader.joined(), "set:s<c\nclass:replacement\nresolve:classes\nresolve:sets");
    EXPECT_EQ(reader.providerMask(), 0xfffu);
    EXPECT_EQ(reader.filter(), nullptr);

    // The next document reads everything and without the filter.
    reader.log.clear();
    kvxParse("<Content version=\"1\"><Features><Feature id=\"f\"/></Features></Content>", reader);
    EXPECT_EQ(reader.joined(), "version:1\nfeature:f\nresolve:features\nresolve:sets");
    // Unchanged since the first document, which shows that the filter was no longer called.
    EXPECT_EQ(filter.joined(), "filter:set:s<c\nfilter:class:c");
}

// After a raise the reader still holds its depth, open containers, mask and filter. Calling begin
// must clear them all before the reader is used again.
TEST(ContentReaderTest, AParseThatRaisedLeavesNothingForTheNextOne)
{
    // The three documents break off in different places: in the parser on a mismatched end tag, in
    // the reader on an Object inside a set, and at the nesting limit, where 300 levels are added
    // to the two outer ones.
    const std::string broken[] = {
        // The parser gives up with containers open.
        "<Content><Objects><Object id=\"o\" entityRef=\"e\"><Object id=\"k\"><Properties><Property name=\"p\"/>"
        "</Object>",
        // A hook-side refusal with a child and its set open.
        "<Content><Objects><Object id=\"o\"><Properties label=\"s\"><Properties><Object id=\"c\"/>"
        "</Properties></Properties></Object></Objects></Content>",
        // Too deep.
        "<Content><Objects>" + nested(300) + "</Objects></Content>",
    };
    KVXRecordingContentReader filter(false, "filter:");
    for (const std::string& document : broken) {
        KVXRecordingContentReader reader;
        reader.begin(KVXContentReader::kProvideObjects, &filter);
        std::string raised;
        kvxReadInto(reader, document, &raised);
        EXPECT_NE(raised, "") << document;
        // The raise itself cleans nothing up. That makes the zero after begin below meaningful.
        EXPECT_NE(reader.depth(), 0);

        reader.log.clear();
        // Called without arguments, begin also drops the earlier mask: the version and the class
        // read next were both outside kProvideObjects.
        reader.begin();
        EXPECT_EQ(reader.depth(), 0);
        EXPECT_EQ(reader.openContainers(), 0u);
        kvxParse("<Content version=\"1\"><Classes><Class id=\"c\"/></Classes></Content>", reader);
        EXPECT_EQ(reader.joined(), "version:1\nclass:c\nresolve:classes\nresolve:sets");

        // Left open at the end, the containers go with the reader.
        kvxReadInto(reader, document, &raised);
    }
}

// The root counts as a level. Content with 255 elements nested inside reaches exactly 256 and
// passes, and one more makes 257 and raises.
TEST(ContentReaderTest, NestingIsBoundedAt256Levels)
{
    KVXRecordingContentReader reader;
    kvxParse("<Content>" + nested(255) + "</Content>", reader);
    EXPECT_EQ(reader.joined(), "resolve:sets");

    KVXRecordingContentReader deeper;
    std::string raised;
    kvxReadInto(deeper, "<Content>" + nested(256) + "</Content>", &raised);
    EXPECT_EQ(raised, "KVXUnexpectedException: The document nests its elements more than 256 levels deep.");
}

// The depth must stay at 0 and not fall to -1, and the stray end must not count as the end of a
// document, which would have logged "resolve:sets".
TEST(ContentReaderTest, AnEndWithoutItsStartIsIgnored)
{
    KVXRecordingContentReader reader;
    reader.onEndElement("Content");
    EXPECT_EQ(reader.depth(), 0);
    EXPECT_EQ(reader.joined(), "");
}

// Feeds unbalanced events straight to the reader to check the type of the container on top of the
// stack before it is taken as an object, class or group.
TEST(ContentReaderTest, EndsFedByHandTakeOnlyAContainerOfTheirKind)
{
    // Each event is "+name" (a start, with an id) or "-name" (an end).
    struct Case {
        std::vector<const char*> events;
        const char* expected;
        const char* raised;
    } cases[] = {
        // An object's end on a set: refused, the set is no object.
        {{"+Content", "+Objects", "+Object", "+Properties", "-Object"}, "",
         "Incorrect element type on property container stack."},
        // A set's end on a child object: every element is a set.
        {{"+Content", "+Objects", "+Object", "+Object", "-Properties"}, "set:<p3", ""},
        {{"+Content", "+Objects", "+Object", "+Object", "-Object", "-Object"}, "child:p4<p3\nobject:p3", ""},
        // A section element's end on a set left open by a stray end.
        {{"+Content", "+Classes", "+Class", "+Properties", "-Other", "-Class"}, "",
         "Incorrect element type on property container stack."},
        {{"+Content", "+Groups", "+Group", "+Properties", "-Other", "-Group"}, "",
         "Incorrect element type on property container stack."},
        // The parent below a child is checked as well.
        {{"+Content", "+Objects", "+Object", "+Properties", "+Object", "-Object"}, "",
         "The container at the top of the stack should be a KVXObject."},
    };
    for (const Case& c : cases) {
        KVXRecordingContentReader reader;
        std::string raised;
        // Counts starts and ends alike, so an element's id is its place in the list: the first
        // Object is the third event and gets p3, the one inside it p4.
        int n = 0;
        try {
            for (const char* event : c.events) {
                const std::string id = "p" + std::to_string(++n);
                // The sign picks the call, and event + 1 passes the name without it.
                if (event[0] == '+')
                    reader.onStartElement(event + 1, KVXAttributeList{"id", id.c_str()});
                else
                    reader.onEndElement(event + 1);
            }
        } catch (const KVXCore::KVXException& e) {
            // Takes the message alone, so the expected texts here lack the
            // "KVXUnexpectedException: " that kvxReadInto puts in front.
            raised = KVXCore::KVXString(e.message()).toUTF8<std::string>();
        }
        EXPECT_EQ(reader.joined(), c.expected) << c.events.size();
        EXPECT_EQ(raised, c.raised) << c.events.size();
    }
}
