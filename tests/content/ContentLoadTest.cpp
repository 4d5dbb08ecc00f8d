/*
 * Loads content documents from text and checks what the content then holds and what it writes
 * back. KVXTestContent puts a document before a content through a package reader; loaded() reads
 * it and hands back the content, while the tests of masks, callbacks and errors call load
 * themselves. Elements refer to each other by id and may name one that comes later, so many tests
 * build a document together with the list of ids expected from it. ids and memberIds bring the
 * loaded lists into the same text form for the comparison.
 */
#include "ContentDocumentSupport.h"
#include "RecordingReaders.h"

#include "kvx/package/content/Instance.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

// The ids are joined by single blanks in the list's own order, with none at the ends, so one
// comparison checks members, order and count. An empty list gives an empty string.
std::string ids(const std::vector<KVXClass*>& classes)
{
    std::string out;
    for (KVXClass* c : classes)
        out += (out.empty() ? "" : " ") + kvxText(c->id());
    return out;
}

// The element type is deduced from the vector, so this serves entities, features and the mixed
// members of a group; it asks no more of them than an id().
template <typename Element>
std::string memberIds(const std::vector<Element*>& elements)
{
    std::string out;
    for (Element* e : elements)
        out += (out.empty() ? "" : " ") + kvxText(e->id());
    return out;
}

} // namespace

TEST(ContentLoadTest, AHandWrittenDocumentLoadsWritesBackAndReloadsEqual)
{
    // The first writing is compared with the original through a summary, since the text itself
    // need not match. The second writing must equal the first letter by letter, as both come from
    // the same writer.
    const std::string original = kvxHandWrittenContent(3);
    ASSERT_FALSE(original.empty());
    KVXTestContent first(original);
    const std::string written = kvxContentDocument(first.loaded());
    EXPECT_TRUE(first.content->isLoaded());
    EXPECT_EQ(kvxText(first.content->version()), "1.1");
    EXPECT_EQ(first.content->classes().size(), 3u);
    EXPECT_EQ(first.content->objects().size(), 12u);
    EXPECT_TRUE(first.content->replacedElements().empty());

    // Python's expat finds in what we wrote everything it found in the original.
    const std::string summary = kvxContentSummary(original);
    // Two empty summaries would compare equal, so an empty one has to stop the test here.
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(kvxContentSummary(written), summary);
    // xmllint takes it as well-formed; it only remarks that the schema
    // location is declared like a namespace.
    KVXTestTempDir dir;
    kvxWriteFile(dir.file("written.xml"), written);
    // Status 0 needs xmllint on the path: a missing tool fails this check just as a malformed file
    // does.
    EXPECT_EQ(std::system(("xmllint --noout " + dir.file("written.xml") + " 2>/dev/null").c_str()), 0);

    KVXTestContent second(written);
    EXPECT_EQ(kvxContentDocument(second.loaded()), written);
}

TEST(ContentLoadTest, TheDocumentFormHasItsRootAndSectionsInOrder)
{
    KVXContentManager manager;
    KVXContent* content = manager.addContent(u"E");
    const char* root = "<kvx:Content xmlns:kvx=\"KVX-Content:1.0\" xmlns:schemaLocation=\"KVX-Content:1.0 "
                       "http://www.quorvex.com/schemas/kvx/content.xsd\" version=\"1.0\"";
    // A content without elements is written as a root closed in itself, with no empty sections.
    EXPECT_EQ(kvxContentDocument(*content), std::string(root) + "/>");

    // The sections in their order, each object once, inside its parent.
    KVXEntity* entity = content->addEntity(nullptr, u"e");
    KVXObject* parent = content->addObject(entity, nullptr, u"p");
    content->addObject(entity, parent, u"a");
    content->addObject(entity, parent, u"b");
    content->addGroup(u"g");
    // The class is added last and written first: the order of the sections is the writer's, not
    // that of the calls.
    content->addClass(nullptr, u"c");
    EXPECT_EQ(kvxContentDocument(*content),
              std::string(root) +
                  "><kvx:Classes><kvx:Class id=\"c\"/></kvx:Classes><kvx:Entities><kvx:Entity id=\"e\"/>"
                  "</kvx:Entities><kvx:Objects><kvx:Object id=\"p\" entityRef=\"e\"><kvx:Object id=\"a\" "
                  "entityRef=\"e\"/><kvx:Object id=\"b\" entityRef=\"e\"/></kvx:Object></kvx:Objects>"
                  "<kvx:Groups><kvx:Group id=\"g\"/></kvx:Groups></kvx:Content>");
    // Other forms: the sheet prefix on the root only; nothing for the rest.
    KVXCore::KVXUUID uuids;
    // The first 15 characters are the opening bracket, the prefix, the name and the blank after
    // it.
    EXPECT_EQ(kvxSerialize(*content, kKVXXMLContent | 1, &uuids).substr(0, 15), "<rIrez:Content ");
    EXPECT_EQ(kvxSerialize(*content, kKVXXMLSectionContent, &uuids), "");
}

TEST(ContentLoadTest, ReferencesResolveInDocumentOrderAndForwardWhereTheyMay)
{
    // The list of x has two blanks inside and one at the end, which must not yield empty ids. Of
    // its two names, early is already read and late is still to come, yet the result keeps the
    // written order, late before early.
    KVXTestContent test("<Content>"
                        "<Classes><Class id=\"early\"/><Class id=\"x\" classRefs=\"late  early \"/>"
                        "<Class id=\"late\"/></Classes>"
                        "<Features><Feature id=\"f\" classRefs=\"x gone\"/></Features>"
                        "<Entities><Entity id=\"p\" entityRefs=\"k\" featureRefs=\"f nothing\"/><Entity id=\"k\"/>"
                        "</Entities>"
                        "<Objects><Object id=\"o\" entityRef=\"p\" refs=\"n\">"
                        "<Properties id=\"n\" label=\"nested\"/></Object></Objects>"
                        "<Groups><Group id=\"g\" contentElementRefs=\"o h x missing f\"/><Group id=\"h\"/></Groups>"
                        "</Content>");
    KVXContent& content = test.loaded();
    EXPECT_EQ(ids(content.findClass(u"x")->baseClasses().elements()), "late early");
    // find gives a pointer to the held pointer, so the dereference relies on the document above
    // holding f.
    KVXFeature* feature = *content.features().find(u"f");
    // The name gone belongs to no class and is dropped without an error.
    EXPECT_EQ(ids(feature->classes().elements()), "x");
    KVXEntity* parent = *content.entities().find(u"p");
    EXPECT_EQ(memberIds(parent->childEntities().elements()), "k");
    EXPECT_EQ(memberIds(parent->features().elements()), "f");
    // The members keep the document's order around one read later.
    EXPECT_EQ(memberIds((*content.groups().find(u"g"))->members().elements()), "o h x f");
    // A nested set named by its own owner, resolved at the end.
    KVXObject* object = *content.objects().find(u"o");
    ASSERT_EQ(object->referencedContainers().size(), 1u);
    // The reference leads to the very set the object owns, not to a copy of it.
    EXPECT_EQ(object->referencedContainers()[0], object->ownedContainers()[0]);
}

TEST(ContentLoadTest, LoadsOnceAndOnlyWhatTheMaskSelects)
{
    KVXTestContent test("<Content version=\"2.0\"><Classes><Class id=\"c\"/></Classes>"
                        "<Groups><Group id=\"g\"/></Groups></Content>");
    // The mask lets in the classes alone: the group is passed over, and the version stays at 1.0
    // though the document says 2.0.
    test.content->load(nullptr, KVXContentReader::kProvideClasses);
    EXPECT_TRUE(test.content->isLoaded());
    EXPECT_EQ(test.content->classes().size(), 1u);
    EXPECT_EQ(test.content->groups().size(), 0u);
    EXPECT_EQ(kvxText(test.content->version()), "1.0");
    // The mask counted for that one call; afterwards the content is set to everything again.
    EXPECT_EQ(static_cast<KVXContentReader*>(test.content)->providerMask(), uint32_t(KVXContentReader::kProvideAll));
    // Loaded: a second call reads nothing.
    test.reader.entries.clear();
    test.content->load(nullptr, KVXContentReader::kProvideAll);
    EXPECT_EQ(test.content->groups().size(), 0u);

    // Read into another callback, the content stays as it is.
    KVXTestContent other("<Content><Classes><Class id=\"c\"/></Classes></Content>");
    KVXRecordingContentReader recorder;
    recorder.begin();
    // The one class ends up with the recorder, and the content neither takes it nor counts itself
    // as loaded.
    other.content->load(recorder);
    EXPECT_FALSE(other.content->isLoaded());
    EXPECT_EQ(other.content->classes().size(), 0u);
    EXPECT_EQ(recorder.kept.size(), 1u);
}

TEST(ContentLoadTest, ADocumentThatCannotBeReadWholeLeavesTheContentEmptyAndNotLoaded)
{
    // Elements may already have been read when the failure comes: in the text cut short, class c
    // is complete before the end is reached. The line breaks in the first text matter, since the
    // message carries the line number and the wrong end tag stands on the third line.
    struct Case {
        const char* name;
        std::string document;
        std::u16string message;
    } cases[] = {
        {"malformed on line 3", "<Content>\n<Classes>\n<Class id=\"c\"></Classes>\n</Content>",
         u"mismatched tag [line: 3]"},
        // The writer would otherwise put the part in place of the whole.
        {"cut short", "<Content><Classes><Class id=\"c\"/></Classes><Groups>", u"no element found [line: 1]"},
        {"an object without its entity", "<Content><Objects><Object id=\"o\"/></Objects></Content>",
         u"An entity could not be found for the object."},
        {"two ids as one entity", "<Content><Entities><Entity id=\"a\"/><Entity id=\"b\"/></Entities>"
                                  "<Objects><Object id=\"o\"><Object id=\"k\" entityRef=\"a b\"/></Object></Objects>"
                                  "</Content>",
         u"An entity could not be found for the object."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVXTestContent test(c.document);
        bool raised = false;
        // The message is compared in the catch block, which a load that raises nothing would skip;
        // the flag catches that case.
        try {
            test.content->load(nullptr, KVXContentReader::kProvideAll);
        } catch (const KVXCore::KVXException& e) {
            raised = true;
            EXPECT_EQ(wide(e.message()), c.message);
        }
        EXPECT_TRUE(raised);
        EXPECT_FALSE(test.content->isLoaded());
        // The sizes are unsigned, so a sum of 0 means that each of the three is 0.
        EXPECT_EQ(test.content->classes().size() + test.content->entities().size() + test.content->objects().size(),
                  0u);
        // A good document then reads as if nothing had happened.
        test.reader.entries[u"D.content.xml"] = "<Content><Classes><Class id=\"c\"/></Classes></Content>";
        test.content->load(nullptr, KVXContentReader::kProvideAll);
        EXPECT_EQ(test.content->classes().size(), 1u);
    }
}

namespace {

// Reports bytes it never hands out.
class Stuck : public KVXCore::KVXInputStream {
public:
    // Ten bytes are promised while read returns 0 each time. A loop that waited for the promised
    // count would not end, so the loader has to treat this as a failure.
    uint64_t available() override { return 10; }
    size_t read(void*, size_t) override { return 0; }
    int64_t seek(int, int64_t) override { return 0; }
};

class StuckReader : public KVXPackageReader {
public:
    // Each call makes a new stream, to which this reader keeps no pointer; the name asked for is
    // ignored.
    KVXCore::KVXInputStream* extract(const KVXString&, bool) override { return new Stuck(); }
};

} // namespace

TEST(ContentLoadTest, AMissingOrStuckDocumentIsAReadError)
{
    KVXTestContent missing("");
    // Clearing the entries makes the document absent, which is a different case from an empty one.
    missing.reader.entries.clear();
    EXPECT_KVX_THROW(missing.content->load(nullptr, KVXContentReader::kProvideAll), KVXCore::KVXIOException,
                     u"The content document is not in the package: D.content.xml");
    EXPECT_FALSE(missing.content->isLoaded());

    StuckReader stuck;
    KVXContent content(&stuck, u"S");
    EXPECT_KVX_THROW(content.load(nullptr, KVXContentReader::kProvideAll), KVXCore::KVXIOException,
                     u"Failed to read the document");
    EXPECT_FALSE(content.isLoaded());

    // A content added through this manager has no package reader, so the error concerns its state
    // and not reading, hence the other exception type.
    KVXContentManager manager;
    EXPECT_KVX_THROW(manager.addContent(u"new")->load(nullptr, KVXContentReader::kProvideAll),
                     KVXCore::KVXIllegalStateException,
                     u"If a package reader is not set load cannot be called on the content");
}

TEST(ContentLoadTest, ATakenIdIsReportedAndWhatItReplacedStaysValid)
{
    // Object p comes twice in one section, class c again in a later section, and two classes have
    // no id, which must not make them collide with each other.
    KVXTestContent test("<Content><Classes><Class id=\"c\" label=\"first\"/></Classes>"
                        "<Features><Feature id=\"f\" classRefs=\"c\"/></Features>"
                        "<Entities><Entity id=\"e\"/></Entities>"
                        "<Objects><Object id=\"p\" entityRef=\"e\"><Object id=\"k\" entityRef=\"e\"/></Object>"
                        "<Object id=\"p\" entityRef=\"e\" label=\"second\"/></Objects>"
                        "<Classes><Class id=\"c\" label=\"second\"/></Classes>"
                        "<Classes><Class label=\"no id\"/><Class label=\"no id either\"/></Classes></Content>");
    KVXContent& content = test.loaded();
    ASSERT_EQ(content.replacedElements().size(), 2u);
    // The replaced elements are listed in the order they were met: object p first, then class c
    // from the later section.
    EXPECT_EQ(std::u16string(content.replacedElements()[0].kind), u"object");
    EXPECT_EQ(kvxText(content.replacedElements()[1].id), "c");
    EXPECT_EQ(kvxText(content.findClass(u"c")->getLabel()), "second");
    // Elements without an id each get one of their own.
    EXPECT_EQ(content.classes().size(), 3u);
    // The feature still holds the class it read, which is kept alive; the
    // child of the object set aside is written on its own.
    const std::string written = kvxContentDocument(content);
    // The feature was read while the first c held the id, and it is written with the id of the
    // class it holds. The writer puts a blank after each id in the list, the last one included.
    EXPECT_NE(written.find("<kvx:Feature id=\"f\" classRefs=\"c \"/>"), std::string::npos) << written;
    EXPECT_NE(written.find("<kvx:Object id=\"k\" entityRef=\"e\"/>"), std::string::npos) << written;
    EXPECT_NE(written.find("<kvx:Object id=\"p\" label=\"second\" entityRef=\"e\"/>"), std::string::npos);
}

TEST(ContentLoadTest, ElementsKeptByASectionContentResourceDrawWhatTheDocumentHolds)
{
    // A feature and an object share the id f, so the instance's renderableRef could mean either;
    // the object is the one it must get.
    KVXTestContent test("<Content><Features><Feature id=\"f\"/></Features><Entities><Entity id=\"e\"/></Entities>"
                        "<Objects><Object id=\"f\" entityRef=\"e\"/></Objects></Content>");
    KVXContent& content = test.loaded();
    KVXContentResourceReader& reader = content;
    // The content is addressed here as a resource reader. The resource id is set ahead of the
    // parse, and isResourceLoaded is then asked about the same id.
    reader.setResourceObjectID(u"R");
    kvxParse("<SectionContent><Instances><Instance id=\"i\" renderableRef=\"f\"/></Instances></SectionContent>",
             reader);
    EXPECT_TRUE(content.isResourceLoaded(u"R"));
    EXPECT_EQ((*content.instances().find(u"i"))->renderable(), *content.objects().find(u"f"));
}

TEST(ContentLoadTest, SetReferencesKeepEveryOwnersOrderAcrossALongDocument)
{
    // Enough owners that each is resolved well after the ones read ahead of
    // it; each names shared sets, a nested set further on, repeats and ids
    // nobody holds, in its own order.
    const int owners = 45;
    std::string document = "<Content><SharedProperties>";
    for (int s = 0; s < 5; ++s)
        document += "<Properties id=\"s" + std::to_string(s) + "\"/>";
    document += "</SharedProperties><Classes>";
    std::vector<std::string> expected;
    for (int c = 0; c < owners; ++c) {
        // The nested set lies seven owners ahead, going round to the start near the end: c3 names
        // n10, still to come, while c38 names n0, read long before.
        const std::string later = "n" + std::to_string((c + 7) % owners);
        const std::vector<std::string> refs = {"s" + std::to_string(c % 5), later, "none",
                                               "s" + std::to_string((c * 3) % 5), "s" + std::to_string(c % 5)};
        std::string text, kept;
        // An owner takes the first 1 + c % 5 of its five names. For c = 3 these are s3, n10, none
        // and s4, which keeps "s3 n10 s4". For c = 4 all five count, and "s4 n11 s2 s4" keeps the
        // repeated s4.
        for (size_t r = 0; r < refs.size() && r < size_t(1 + c % 5); ++r) {
            // Odd owners have two blanks before each name, and each list ends in a blank, so the
            // cutting into ids is tried along with the order.
            text += (c % 2 ? "  " : "") + refs[r] + " ";
            if (refs[r] != "none")
                kept += (kept.empty() ? "" : " ") + refs[r];
        }
        expected.push_back(kept);
        document += "<Class id=\"c" + std::to_string(c) + "\" refs=\"" + text + "\"><Properties id=\"n" +
                    std::to_string(c) + "\"/></Class>";
    }
    KVXTestContent test(document + "</Classes></Content>");
    KVXContent& content = test.loaded();
    for (int c = 0; c < owners; ++c) {
        const KVXClass* owner = content.findClass(KVXString(("c" + std::to_string(c)).c_str()));
        ASSERT_NE(owner, nullptr);
        std::string got;
        for (KVXPropertyContainer* set : owner->referencedContainers())
            got += (got.empty() ? "" : " ") + kvxText(set->id());
        EXPECT_EQ(got, expected[size_t(c)]) << "class c" << c;
    }
}

TEST(ContentLoadTest, BaseClassesAndChildEntitiesKeepEveryOwnersOrderAcrossALongDocument)
{
    // Each owner names ids further on, one before it and one nobody holds,
    // in its own order; the counts put owners on both sides of those whose
    // ids are read ahead of them.
    for (int owners : {1, 8, 9, 30}) {
        SCOPED_TRACE(owners);
        std::string classes, entities;
        std::vector<std::string> expected;
        for (int c = 0; c < owners; ++c) {
            std::vector<std::string> refs;
            // Of 9 owners, c = 3 names 5, none, 0 and 4, which leaves "5 0 4"; the last, c = 8,
            // names just none and 0. A single owner has nothing but none in its list, so an empty
            // result is expected.
            if (c + 2 < owners)
                refs.push_back(std::to_string(c + 2));
            refs.push_back("none");
            // Owner 1 names 0 and, where there are several owners, 0 names 1. The loaded classes
            // and entities thus form cycles, which loading has to accept.
            if (c > 0)
                refs.push_back("0");
            if (c + 1 < owners)
                refs.push_back(std::to_string(c + 1));
            std::string classRefs, entityRefs, kept;
            // The class list ends in a blank and the entity list begins with one, so both ends are
            // covered. The expected list holds bare numbers and serves for both kinds.
            for (const std::string& r : refs) {
                classRefs += "c" + r + " ";
                entityRefs += " e" + r;
                if (r != "none")
                    kept += (kept.empty() ? "" : " ") + r;
            }
            expected.push_back(kept);
            classes += "<Class id=\"c" + std::to_string(c) + "\" classRefs=\"" + classRefs + "\"/>";
            entities += "<Entity id=\"e" + std::to_string(c) + "\" entityRefs=\"" + entityRefs + "\"/>";
        }
        KVXTestContent test("<Content><Classes>" + classes + "</Classes><Entities>" + entities +
                            "</Entities></Content>");
        KVXContent& content = test.loaded();
        for (int c = 0; c < owners; ++c) {
            const std::string n = std::to_string(c);
            const KVXClass* owner = content.findClass(KVXString(("c" + n).c_str()));
            const KVXEntity* const* entity = content.entities().find(KVXString(("e" + n).c_str()));
            ASSERT_NE(owner, nullptr);
            ASSERT_NE(entity, nullptr);
            std::string bases, children;
            // Dropping the first letter turns c5, and e5 further down, into the 5 of the expected
            // list.
            for (const KVXClass* base : owner->baseClasses().elements())
                bases += (bases.empty() ? "" : " ") + kvxText(base->id()).substr(1);
            for (const KVXEntity* child : (*entity)->childEntities().elements())
                children += (children.empty() ? "" : " ") + kvxText(child->id()).substr(1);
            EXPECT_EQ(bases, expected[size_t(c)]) << "class c" << c;
            EXPECT_EQ(children, expected[size_t(c)]) << "entity e" << c;
        }
    }
}

TEST(ContentLoadTest, LongReferenceListsKeepTheirOrderAndSkipWhatIsNotHeld)
{
    // Lists of one id up to many: every third id names nothing, blanks run
    // double, and a group's members mix the kinds until one names a later
    // group, from where on all wait.
    for (int count : {1, 7, 8, 9, 16, 17, 30}) {
        SCOPED_TRACE(count);
        std::string classes, features, refs, kept, members, keptMembers;
        // For a count of 7 the class names are c0 gone1 c2 c3 gone4 c5 c6, of which "c0 c2 c3 c5
        // c6" is kept. The members turn through class, nobody and feature, c0 nobody1 f2 c3
        // nobody4 f5 c6, and leave "c0 f2 c3 f5 c6".
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            classes += "<Class id=\"c" + n + "\"/>";
            features += "<Feature id=\"f" + n + "\"/>";
            const bool held = i % 3 != 1;
            const std::string c = held ? "c" + n : "gone" + n;
            refs += (i % 2 ? "  " : " ") + c;
            if (held)
                kept += (kept.empty() ? "" : " ") + c;
            const std::string member = i % 3 == 0 ? "c" + n : i % 3 == 1 ? "nobody" + n : "f" + n;
            members += member + " ";
            if (i % 3 != 1)
                keptMembers += (keptMembers.empty() ? "" : " ") + member;
        }
        std::string featureRefs = refs;
        // Turning c into f makes c2 into f2 and leaves gone1 as it is, since that word has no c.
        // The search may go on from the same place because the letter there has just been changed.
        for (size_t at = 0; (at = featureRefs.find('c', at)) != std::string::npos;)
            featureRefs[at] = 'f';
        std::string keptFeatures = kept;
        for (char& ch : keptFeatures)
            if (ch == 'c')
                ch = 'f';
        // Group g stands before the group later, which it names near its end. Object o is already
        // held at that point and must still come after later in the result, not slip in ahead of
        // it.
        KVXTestContent test("<Content><Classes>" + classes + "</Classes><Features>" + features +
                            "<Feature id=\"fx\" classRefs=\"" + refs + "\"/></Features><Entities>" +
                            "<Entity id=\"e\" classRefs=\"" + refs + "\" featureRefs=\"" + featureRefs +
                            "\"/></Entities><Objects><Object id=\"o\" entityRef=\"e\" featureRefs=\"" +
                            featureRefs + "\"/></Objects><Groups><Group id=\"g\" contentElementRefs=\"" + members +
                            "later o\"/><Group id=\"later\"/></Groups></Content>");
        KVXContent& content = test.loaded();
        // The same pattern is read by three kinds of owner: the feature and the entity take the
        // classes, the entity and the object the features.
        EXPECT_EQ(ids((*content.features().find(u"fx"))->classes().elements()), kept);
        KVXEntity* entity = *content.entities().find(u"e");
        EXPECT_EQ(ids(entity->classes().elements()), kept);
        EXPECT_EQ(memberIds(entity->features().elements()), keptFeatures);
        EXPECT_EQ(memberIds((*content.objects().find(u"o"))->features().elements()), keptFeatures);
        EXPECT_EQ(memberIds((*content.groups().find(u"g"))->members().elements()), keptMembers + " later o");
    }
}

TEST(ContentLoadTest, ReferencesReadAheadFindIdsOfEveryShape)
{
    // Each id is named before it is read, so each is found only at the end
    // of its section or of the document: ids of one unit, past what a slot
    // holds, wide, and with a tab inside (only a blank separates); each list
    // first names the id with one unit more, which nothing holds.
    struct Case {
        const char* what;
        // This is the form in the document, where the tab is a character reference. A plain tab in
        // an attribute would be turned into a blank by the XML parser and split the id in two.
        const char* id;
        // This is the id as it stands after parsing, in UTF-8, to be compared with the loaded ids.
        const char* written;
    } cases[] = {
        {"one unit", "a", "a"},
        {"eight units", "abcdefgh", "abcdefgh"},
        {"nine units", "abcdefghi", "abcdefghi"},
        {"long", "an-id-much-longer-than-a-slot-holds-0", "an-id-much-longer-than-a-slot-holds-0"},
        {"wide", "\xC3\xBC\xE2\x82\xAC", "\xC3\xBC\xE2\x82\xAC"},
        {"with a tab", "t&#9;u", "t\tu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = c.id;
        // For the id abcdefgh the list names abcdefghx and then abcdefgh. A comparison that
        // stopped at eight units would take the first for held as well, and two ids would come
        // back instead of one.
        const std::string refs = " " + id + "x  " + id + " ";
        // Three kinds of reference are tried at once: a base class and a child entity later in
        // their own sections, and a set nested in the object that refers to it. The class, the
        // entity and the set can share one id because each is looked up among its own kind.
        KVXTestContent test("<Content><Classes><Class id=\"first\" classRefs=\"" + refs + "\"/><Class id=\"" + id +
                            "\"/></Classes><Entities><Entity id=\"p\" entityRefs=\"" + refs +
                            "\"/><Entity id=\"" + id + "\"/></Entities><Objects><Object id=\"o\" entityRef=\"p\" "
                            "refs=\"" + refs + "\"><Properties id=\"" + id + "\"/></Object></Objects></Content>");
        KVXContent& content = test.loaded();
        EXPECT_EQ(ids(content.findClass(u"first")->baseClasses().elements()), c.written);
        EXPECT_EQ(memberIds((*content.entities().find(u"p"))->childEntities().elements()), c.written);
        KVXObject* object = *content.objects().find(u"o");
        // The size is asserted first because the next line reads the entry at index 0.
        ASSERT_EQ(object->referencedContainers().size(), 1u);
        EXPECT_EQ(kvxText(object->referencedContainers()[0]->id()), c.written);
    }
}

TEST(ContentLoadTest, IdsOfEveryLengthAreCutAtEveryBlank)
{
    // Three ids of each length from 1 to 9 after 0 to 4 blanks, so that a
    // blank falls on every place among the units that are read together.
    for (size_t length = 1; length <= 9; ++length) {
        for (size_t lead = 0; lead <= 4; ++lead) {
            SCOPED_TRACE(std::to_string(length) + " units after " + std::to_string(lead) + " blanks");
            // With length 3 and one leading blank the list is axx, bxx and cxx with two blanks
            // after each. An odd lead gives double blanks, an even one single blanks.
            std::string classes, refs(lead, ' '), expected;
            for (char tag : {'a', 'b', 'c'}) {
                // A length of 1 leaves just the tag letter, and the different first letters keep
                // the three ids apart at every length.
                const std::string id = std::string(1, tag) + std::string(length - 1, 'x');
                classes += "<Class id=\"" + id + "\"/>";
                refs += id + std::string(1 + lead % 2, ' ');
                expected += (expected.empty() ? "" : " ") + id;
            }
            // The class first stands ahead of the classes it names and the feature comes after
            // them, so the same list is cut once with its ids still to come and once with them
            // already held.
            KVXTestContent test("<Content><Classes><Class id=\"first\" classRefs=\"" + refs + "\"/>" + classes +
                                "</Classes><Features><Feature id=\"f\" classRefs=\"" + refs +
                                "\"/></Features></Content>");
            KVXContent& content = test.loaded();
            // A wrong cut yields an id that nothing holds, and such ids are dropped without an
            // error, so the mistake shows here as a shorter list.
            EXPECT_EQ(ids(content.findClass(u"first")->baseClasses().elements()), expected);
            EXPECT_EQ(ids((*content.features().find(u"f"))->classes().elements()), expected);
        }
    }
}
