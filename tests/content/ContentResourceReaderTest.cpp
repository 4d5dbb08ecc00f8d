/*
 * Checks the reader for resource documents, which turns Instance elements into instances tied to
 * the object id of the resource. The id has to be set before each document: setting it also resets
 * what an earlier document left behind, and the end of a document forgets it. Readers can be
 * chained as filters, and an id set on the head is passed down the chain. The tests compare the
 * log of a recording reader, fed by the parser or, in one case, by hand.
 */
#include "ContentTestSupport.h"
#include "RecordingReaders.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// The first instance has a second, prefixed renderableRef that must not replace "o". The second
// has none and is still delivered, with an empty reference.
const char* const kInstances = "<Instances><Instance id=\"i1\" renderableRef=\"o\" kvx:renderableRef=\"x\"/>"
                               "<Instance id=\"i2\"/></Instances>";

} // namespace

// The root's name decides whether the version is reported, but not whether instances are read:
// Other and x:SectionContent still yield both. The prefixed version of 3 is not reported, since
// one was found already.
TEST(ContentResourceReaderTest, EveryRootYieldsItsInstancesAndTheRightRootsTheirVersion)
{
    struct Case {
        std::string root;
        const char* expected;
    } cases[] = {
        {"SectionContent", "version:1.5\n"},
        {"ContentResource", "version:1.5\n"},
        {"kvx:SectionContent", "version:1.5\n"},
        {"Other", ""},
        {"x:SectionContent", ""},
    };
    for (const Case& c : cases) {
        KVXRecordingResourceReader reader;
        reader.setResourceObjectID(u"R");
        const std::string document =
            "<" + c.root + " version=\"1.5\" kvx:version=\"3\">" + kInstances + "</" + c.root + ">";
        EXPECT_EQ(kvxReadInto(reader, document),
                  std::string(c.expected) + "instance:i1 ref=o in=R\ninstance:i2 ref= in=R\nresolve:instances")
            << c.root;
        // The end of the document forgets the id and restores the mask.
        EXPECT_EQ(reader.resourceObjectID(), KVXString());
        // The full mask of this reader is 0xff, narrower than the 0xfff of the content reader.
        EXPECT_EQ(reader.providerMask(), 0xffu);
        EXPECT_EQ(reader.depth(), 0);
    }
}

// Fed by hand because XML forbids an attribute name twice in one tag, so a parser would not let
// these lists through. The later values "2" and "b" must leave no trace.
TEST(ContentResourceReaderTest, TheFirstAttributeOfANameCounts)
{
    KVXRecordingResourceReader reader;
    reader.setResourceObjectID(u"R");
    reader.onStartElement("SectionContent", KVXAttributeList{"version", "1", "version", "2"});
    reader.onStartElement("Instances", KVXAttributeList{});
    reader.onStartElement("Instance", KVXAttributeList{"renderableRef", "a", "renderableRef", "b"});
    reader.onEndElement("Instance");
    reader.onEndElement("Instances");
    reader.onEndElement("SectionContent");
    EXPECT_EQ(reader.joined(), "version:1\ninstance: ref=a in=R\nresolve:instances");
}

// The level counts, not the name of the element around it: Other serves as well as Instances. The
// instance "deep" is at level four and "top" at level two, so both are passed over. Although the
// root has several children, the instances are resolved once.
TEST(ContentResourceReaderTest, OnlyInstancesAtTheThirdLevelAreRead)
{
    KVXRecordingResourceReader reader;
    reader.setResourceObjectID(u"R");
    EXPECT_EQ(kvxReadInto(reader, "<SectionContent><Other><Instance id=\"a\" renderableRef=\"f\"><Instance id=\"deep\"/>"
                               "</Instance><Note/></Other><Instance id=\"top\"/><kvx:Instances/></SectionContent>"),
              "instance:a ref=f in=R\nresolve:instances");
}

// An id is good for one document. The second read works after it is set, and the third, with the
// same reader and document, is refused again.
TEST(ContentResourceReaderTest, EachDocumentNeedsItsResourceObjectId)
{
    KVXRecordingResourceReader reader;
    std::string raised;
    const std::string document = std::string("<SectionContent>") + kInstances + "</SectionContent>";
    kvxReadInto(reader, document, &raised);
    EXPECT_EQ(raised, "KVXUnexpectedException: The object ID of the resource needs to be set on the reader before "
                      "using it.");
    EXPECT_EQ(reader.joined(), "");

    reader.setResourceObjectID(u"R");
    // Setting the id has also cleared the depth left by the refused read.
    EXPECT_EQ(reader.depth(), 0);
    raised.clear();
    kvxReadInto(reader, document, &raised);
    EXPECT_EQ(raised, "");
    // Emptied so that the last check shows the refused read delivered nothing, not even a version.
    reader.log.clear();
    kvxReadInto(reader, document, &raised);
    EXPECT_EQ(raised, "KVXUnexpectedException: The object ID of the resource needs to be set on the reader before "
                      "using it.");
    EXPECT_EQ(reader.joined(), "");
}

// The id travels down the filters when it is set and also when a filter is attached later, so the
// order of the two calls does not matter.
TEST(ContentResourceReaderTest, TheIdReachesTheWholeFilterChain)
{
    KVXRecordingResourceReader head, middle(false, "middle:"), tail(false, "tail:");
    head.setFilter(&middle);
    middle.setFilter(&tail);
    head.setResourceObjectID(u"R");
    EXPECT_EQ(middle.resourceObjectID(), KVXString(u"R"));
    EXPECT_EQ(tail.resourceObjectID(), KVXString(u"R"));

    // A filter put in later takes the id at once, for itself and below.
    KVXRecordingResourceReader other(false, "other:"), below(false, "below:");
    other.setFilter(&below);
    head.setFilter(&other);
    EXPECT_EQ(other.resourceObjectID(), KVXString(u"R"));
    EXPECT_EQ(below.resourceObjectID(), KVXString(u"R"));

    // Only the head's own filter sees the instances; the filter stays.
    kvxReadInto(head, std::string("<SectionContent version=\"1\">") + kInstances + "</SectionContent>");
    EXPECT_EQ(other.joined(), "other:version:1\nother:instance:i1 ref=o in=R\nother:instance:i2 ref= in=R");
    // The second filter in the chain has the id but is handed nothing, since the head calls its
    // direct filter and that one does not pass elements on.
    EXPECT_EQ(below.joined(), "");
    // Unlike the filter given to the content reader's begin, this one outlasts the document.
    EXPECT_EQ(head.filter(), &other);

    // Linking below back to the head would close the ring head, other, below, head, and passing
    // the id down would never end. The check must therefore look along the whole chain, not just
    // at the reader itself.
    EXPECT_KVX_THROW(below.setFilter(&head), KVXCore::KVXInvalidArgumentException,
                     u"A reader cannot be a filter of itself.");
    EXPECT_KVX_THROW(head.setFilter(&head), KVXCore::KVXInvalidArgumentException,
                     u"A reader cannot be a filter of itself.");
    // The refused call must not have stored the link before raising.
    EXPECT_EQ(below.filter(), nullptr);
}

TEST(ContentResourceReaderTest, ADocumentThatBrokeOffLeavesNothingForTheNextOne)
{
    KVXRecordingResourceReader reader;
    reader.setResourceObjectID(u"R");
    std::string raised;
    kvxReadInto(reader, "<SectionContent><Instances><Instance id=\"open\" renderableRef=\"o\"><x></Instance>", &raised);
    EXPECT_NE(raised, "");
    EXPECT_NE(reader.depth(), 0);

    // The new id discards the open instance along with the depth. It never reached its end tag, so
    // the hook never saw it and the log needs no clearing.
    reader.setResourceObjectID(u"S");
    EXPECT_EQ(reader.depth(), 0);
    EXPECT_EQ(kvxReadInto(reader, "<SectionContent><Instances><Instance id=\"next\"/></Instances></SectionContent>"),
              "instance:next ref= in=S\nresolve:instances");

    // An instance still open when the reader goes is deleted with it.
    reader.setResourceObjectID(u"T");
    // Nothing is asserted afterwards: a leak or a double delete of the open instance would show
    // under a memory checker.
    kvxReadInto(reader, "<SectionContent><Instances><Instance id=\"left\"><", &raised);
}
