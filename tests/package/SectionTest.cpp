/*
 * Checks a section through its whole life: construction, attributes, the manifest entry and
 * descriptor it writes, the descriptor and object definitions it reads back, and its deletion.
 * Documents to be read come from a test package reader, whose entries map hrefs to text, so a test
 * changes or removes an entry to cause a failure. Writing is tested by comparing serialized text,
 * with a pattern where a generated name occurs. Several tests work on one section step by step, so
 * their later expectations depend on the earlier calls.
 */
#include "tests/package/SectionTestSupport.h"

#include "kvx/package/sections/DataSection.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/sections/ModelSection.h"
#include "kvx/package/resources/ObjectDefinition.h"
#include "kvx/package/sections/SheetSection.h"

using namespace KVXToolkit;
using KVXCore::KVXString;

namespace {

std::string text(const KVXString& s)
{
    return narrow(wide(s));
}

// Reports bytes it never hands out.
class LyingStream : public KVXCore::KVXInputStream {
public:
    int reads = 0;
    uint64_t available() override { return 10; }
    size_t read(void*, size_t) override
    {
        ++reads;
        return 0;
    }
    int64_t seek(int, int64_t) override { return 0; }
};

// Passes a new id generator on each call, since writing the manifest may have to make up a file
// name for a resource.
std::string manifestEntry(KVXSection& section)
{
    KVXCore::KVXUUID ids;
    return kvxSerialize(section, kKVXXMLManifest, &ids);
}

} // namespace

TEST(SectionTest, ConstructorsAndRename)
{
    KVXTestPackageReader reader;
    // This constructor takes type, name, title and package reader. It leaves the version at 0 and
    // the plot order at -1, and all three publish options start switched on.
    KVXSection read(u"com.quorvex.kvx.history", u"hist", u"History", &reader);
    EXPECT_EQ(read.version(), 0.0);
    EXPECT_EQ(read.plotOrder(), -1.0);
    EXPECT_EQ(read.packageReader(), &reader);
    EXPECT_FALSE(read.contentManager());
    const KVXSection::tPublishOptions& options = read.getPublishOptions();
    EXPECT_TRUE(options.renameOnPublish && options.publishDescriptor && options.listResourcesInManifest);

    // The other constructor takes an object id, version, plot order and source instead of a
    // reader. It leaves the name empty, so such a section has none until something sets it.
    KVXSection made(u"t", u"Title", u"OID", 2.5, 7, KVXSource(u"h", u"p", u"o"));
    EXPECT_EQ(wide(made.name()), u"");
    EXPECT_EQ(wide(made.objectId()), u"OID");
    EXPECT_EQ(made.version(), 2.5);
    EXPECT_EQ(made.plotOrder(), 7);
    EXPECT_EQ(wide(made.source().provider()), u"p");
    EXPECT_FALSE(made.packageReader());

    // The new name is the type, an underscore and the given text. It is not built on the current
    // name, so the second rename gives "..._x" and not "..._abc_x".
    read.rename(u"abc");
    EXPECT_EQ(wide(read.name()), u"com.quorvex.kvx.history_abc");
    read.rename(u"x");
    EXPECT_EQ(wide(read.name()), u"com.quorvex.kvx.history_x");
}

TEST(SectionTest, ParseAttributeList)
{
    KVXSection section(u"", u"", u"", nullptr);
    EXPECT_KVX_THROW(section.parseAttributeList(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"No attributes provided");
    // Names and values alternate. Both "kvx:name" and "name" stand for the name and the first one
    // wins, so "second" is dropped. The "rIrez" prefix is not accepted here, which leaves the type
    // to the later plain attribute.
    KVXAttributeList attributes{"kvx:name", "first", "name",     "second", "rIrez:type", "ignored",
                                "type",     "T",     "kvx:title", "Title", "other",      "x"};
    section.parseAttributeList(attributes);
    EXPECT_EQ(wide(section.name()), u"first");
    EXPECT_EQ(wide(section.type()), u"T");
    EXPECT_EQ(wide(section.title()), u"Title");
}

TEST(SectionTest, ManifestEntry)
{
    KVXSection section(u"com.quorvex.kvx.Data", u"d1", u"Data & more", nullptr);
    section.setSource(KVXSource(u"orig.kvx", u"", u"S1"));
    section.addResource(kvxResource(u"thumbnail", u"old\\t.png", u"T1"), true, true, true, nullptr);
    // The resource is named inside the section's folder on the way.
    std::string entry = manifestEntry(section);
    // A pattern is needed because the file name is generated: "old\t.png" becomes the folder d1,
    // 22 characters and the old extension. The source has no provider, and the entry leaves that
    // attribute out.
    EXPECT_TRUE(std::regex_match(entry, std::regex("<kvx:Section type=\"com\\.quorvex\\.kvx\\.Data\" name=\"d1\" "
                                                   "title=\"Data &amp; more\"><kvx:Source href=\"orig\\.kvx\" "
                                                   "objectId=\"S1\"/><kvx:Toc><kvx:Resource role=\"thumbnail\" "
                                                   "mime=\"image/png\" href=\"d1\\\\.{22}\\.png\"/></kvx:Toc>"
                                                   "</kvx:Section>")))
        << entry;
    // The qualified call asks the resource container part of the section, which has to hold the
    // same name as the section itself.
    EXPECT_EQ(wide(section.KVXResourceContainer::name()), u"d1");

    // Without the listing, the whole Toc element is left out rather than written empty. The source
    // element doesn't depend on this option.
    KVXSection::tPublishOptions options;
    options.listResourcesInManifest = false;
    section.setPublishOptions(options);
    EXPECT_EQ(manifestEntry(section), "<kvx:Section type=\"com.quorvex.kvx.Data\" name=\"d1\" "
                                      "title=\"Data &amp; more\"><kvx:Source href=\"orig.kvx\" objectId=\"S1\"/>"
                                      "</kvx:Section>");
}

TEST(SectionTest, DescriptorContentAddsTheHiddenPropertiesOnce)
{
    KVXSection section(u"t", u"s", u"", nullptr);
    section.setLabel(u"Label");
    section.setInitialURI(u"uri");
    // This text and the resource set below are two ways to name the icon. While the resource is
    // set, its object id goes into the descriptor, and this text is only the fallback.
    section.setLabelIconResourceID(u"used only without a resource");
    KVXResource* icon = kvxResource(u"icon", u"s\\icon.png");
    section.addResource(icon, true, true, true, nullptr);
    section.setLabelIconResource(icon);
    section.setId(u"P");

    std::string first = kvxDescriptor(section);
    // The icon was created without an object id. Writing the descriptor gives it one of 22
    // characters, because the hidden property needs an id to refer to.
    EXPECT_FALSE(icon->objectId().isEmpty());
    EXPECT_EQ(icon->objectId().chars(), 22u);
    EXPECT_EQ(kvxPropertyList(section),
              "hidden/_Label=Label;hidden/_LabelIconResourceID=" + text(icon->objectId()) + ";hidden/_InitialURI=uri;");
    // A search with rfind from position 0 can match only at the start, so this checks how the
    // descriptor begins without fixing the rest of the text.
    EXPECT_EQ(first.rfind("<kvx:Properties id=\"P\"><kvx:Property name=\"_Label\" value=\"Label\" category=\"hidden\"/>", 0),
              0u)
        << first;
    // Writing again must neither add the three hidden properties a second time nor give the icon a
    // new id, as either would change the text.
    EXPECT_EQ(kvxDescriptor(section), first);
    EXPECT_EQ(section.propertyCount(), 3u);

    // Once the icon resource leaves the section, its id text is used.
    section.removeResource(icon, true);
    EXPECT_FALSE(section.labelIconResource());
    kvxDescriptor(section);
    // The existing property now carries the other id. Its value is therefore worked out anew on
    // each writing and not kept from the first one.
    EXPECT_EQ(wide(section.findProperty(u"_LabelIconResourceID", u"hidden")->value()), u"used only without a resource");

    KVXSection::tPublishOptions options;
    options.publishDescriptor = false;
    section.setPublishOptions(options);
    EXPECT_EQ(kvxDescriptor(section), "");
}

// The three failures come at successive stages: no reader to read with, no descriptor resource in
// the section, and a descriptor resource whose content can't be opened.
TEST(SectionTest, ReadDescriptorFailures)
{
    KVXTestPackageReader reader;
    KVXSection section(u"t", u"s", u"", &reader);
    EXPECT_KVX_THROW(section.readDescriptor(nullptr), KVXCore::KVXInvalidArgumentException,
                     u"A section descriptor reader interface must be provided");
    // For a sheet section a null reader is allowed, as it reads its own descriptor. The call
    // therefore gets past the first check and fails only because no descriptor is there.
    KVXEPlotSection sheet(u"s", u"", &reader);
    EXPECT_KVX_THROW(sheet.readDescriptor(nullptr), KVXCore::KVXDoesNotExistException,
                     u"This section does not have a descriptor");
    // A descriptor whose entry the package does not hold.
    kvxGiveDescriptor(sheet, reader, "<Page/>");
    // Removes the content but leaves the descriptor resource in the section, so the lookup
    // succeeds and opening the stream is what fails.
    reader.entries.clear();
    EXPECT_KVX_THROW(sheet.readDescriptor(nullptr), KVXCore::KVXIOException, u"The resource has no input stream");
}

TEST(SectionTest, ParseErrorsAndStreamEdges)
{
    KVXTestPackageReader reader;
    KVXEPlotSection sheet(u"s", u"", &reader);
    // The line break puts the wrong closing tag on the second line, which is the line number the
    // message has to give.
    kvxGiveDescriptor(sheet, reader, "<Page name=\"a\">\n<Properties></Page>");
    EXPECT_KVX_THROW(sheet.readDescriptor(nullptr), KVXCore::KVXIOException, u"mismatched tag [line: 2]");

    // A zero byte is no XML, even as the last byte of the document.
    reader.entries[kKVXTestDescriptorHref] = std::string("<Page name=\"z\"/>") + '\0';
    EXPECT_KVX_THROW(sheet.readDescriptor(nullptr), KVXCore::KVXIOException,
                     u"not well-formed (invalid token) [line: 1]");

    // A stream that reports bytes but hands none out is a read error, not a hang.
    LyingStream lying;
    EXPECT_KVX_THROW(sheet.readDescriptor(sheet, lying), KVXCore::KVXIOException, u"Failed to read the document");
    // One read is enough for the error. A loop that went on until the announced 10 bytes had
    // arrived would never end.
    EXPECT_EQ(lying.reads, 1);
}

TEST(SectionTest, DescriptorResourcesReplaceThoseOfTheSameHref)
{
    KVXTestPackageReader reader;
    KVXEPlotSection sheet(u"s", u"", &reader);
    // Same href as the resource in the descriptor below but another object id, so the ids tell
    // which of the two the section holds afterwards.
    sheet.addResource(kvxResource(u"2d streaming graphics", u"s\\a.y2d", u"OLD"), true, true, true, nullptr);
    kvxGiveDescriptor(sheet, reader,
                      "<Page><Resources><Resource role=\"2d streaming graphics\" href=\"s\\a.y2d\" objectId=\"NEW\"/>"
                      "</Resources></Page>");
    // The call returns the descriptor resource itself. The count of 2 is that resource plus the
    // one graphics resource, so NEW took the place of OLD instead of being added beside it.
    EXPECT_EQ(sheet.readDescriptor(nullptr), sheet.findResourceByHREF(kKVXTestDescriptorHref));
    EXPECT_EQ(sheet.resourceCount(), 2u);
    EXPECT_EQ(wide(sheet.findResourceByHREF(u"s\\a.y2d")->objectId()), u"NEW");
    EXPECT_FALSE(sheet.findResourceByObjectID(u"OLD"));

    // A document that lists its own descriptor's href: what is held under it is handed back.
    reader.entries[kKVXTestDescriptorHref] =
        "<Page><Resources><Resource role=\"descriptor\" href=\"s\\descriptor.xml\" title=\"again\"/></Resources></Page>";
    // While this document is read, the section's descriptor resource is replaced by the one the
    // document lists. The title "again" shows that the returned pointer is the new resource, so a
    // pointer fetched before the call should not be used after it.
    KVXResource* descriptor = sheet.readDescriptor(nullptr);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(wide(descriptor->title()), u"again");
}

TEST(SectionTest, ResourceContentMapping)
{
    KVXSection section(u"t", u"s", u"", nullptr);
    KVXResource* a = kvxResource(u"content definition", u"s\\a", u"A");
    a->insertContentID(u"c1");
    a->insertContentID(u"c2");
    section.addResource(a, true, true, true, nullptr);
    KVXResource* b = kvxResource(u"content definition", u"s\\b", u"B");
    section.addResource(b, true, true, true, nullptr);

    // Writes the mapping as "object id:content id;" pairs. Entries of one resource appear in the
    // order they were added, which the checks below rely on.
    auto mapping = [&section] {
        KVXSection::ContentIdMap map;
        section.getResourceContentMapping(map);
        std::string out;
        for (const auto& entry : map)
            out += text(entry.first) + ":" + text(entry.second) + ";";
        return out;
    };
    EXPECT_EQ(mapping(), "A:c1;A:c2;");
    // The first id is removed and the second added at the end, so A goes from c1, c2 to c2, c3.
    // The next line finds its resource by object id, and its empty first id means that nothing is
    // removed. Content id c1 may then belong to B.
    section.updateResourceContentMapping(a, u"c1", u"c3");
    section.updateResourceContentMapping(u"B", u"", u"c1");
    EXPECT_EQ(mapping(), "A:c2;A:c3;B:c1;");
    // Equal ids: removed and added again, one entry left.
    section.updateResourceContentMapping(a, u"c2", u"c2");
    EXPECT_EQ(mapping(), "A:c3;A:c2;B:c1;");
    EXPECT_EQ(a->contentIds().size(), 2u);
    // An id already held is not entered twice.
    section.updateResourceContentMapping(a, u"", u"c3");
    EXPECT_EQ(section.contentMap().count(a), 2u);

    // The cast picks the overload that takes a resource, as a bare nullptr could also be meant for
    // the one that takes an object id.
    EXPECT_KVX_THROW(section.updateResourceContentMapping(static_cast<KVXResource*>(nullptr), u"", u"x"),
                     KVXCore::KVXNullPointerException, u"The resource should not be null.");
    EXPECT_KVX_THROW(section.updateResourceContentMapping(u"NONE", u"", u"x"), KVXCore::KVXNullPointerException,
                     u"A resource with the given object ID was not found.");

    // Taking a resource out of the section takes its content ids out of the mapping as well, so
    // only B is left.
    section.removeResource(a, true);
    EXPECT_EQ(mapping(), "B:c1;");
}

// Reads two definition documents of different roles into one object, then one document with a
// narrower mask, and ends with documents that fail.
TEST(SectionTest, ObjectDefinitionsOfAllResources)
{
    KVXTestPackageReader reader;
    reader.entries[u"s\\od.xml"] = "<ObjectDefinition version=\"1.5\"><Objects><Object id=\"o1\"/></Objects>"
                                   "</ObjectDefinition>";
    reader.entries[u"s\\markup.xml"] = "<ObjectDefinition><Objects><Object id=\"o2\"/></Objects></ObjectDefinition>";
    KVXSection section(u"t", u"s", u"", &reader);
    // The markup definition is added first and has no version, so the 1.5 expected below has to
    // come from the second document, and the objects of both must be found in one result.
    for (auto [role, href] : {std::pair<const char16_t*, const char16_t*>{u"markup object definition", u"s\\markup.xml"},
                              {u"object definition", u"s\\od.xml"}}) {
        // The resource gets the package reader because its content is opened through it, by the
        // href set below.
        KVXResource* resource = new KVXResource(&reader);
        resource->setRole(role);
        resource->setHref(href);
        section.addResource(resource, true, true, true, nullptr);
    }

    std::unique_ptr<KVXObjectDefinition> all(section.getObjectDefinition());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->version(), 1.5);
    EXPECT_TRUE(all->findObject(u"o1"));
    EXPECT_TRUE(all->findObject(u"o2"));

    std::unique_ptr<KVXObjectDefinition> one(
        section.getObjectDefinition(KVXObjectDefinitionReader::kProvideObjects, section.findResourceByHREF(u"s\\od.xml")));
    // With kProvideObjects alone the version is not taken over, so it stays 0 although the
    // document says 1.5. The object o2 is missing because only the given resource was read.
    EXPECT_EQ(one->version(), 0.0);
    EXPECT_TRUE(one->findObject(u"o1"));
    EXPECT_FALSE(one->findObject(u"o2"));

    // A document that fails takes its half-read definition with it.
    reader.entries[u"s\\markup.xml"] = "<ObjectDefinition><Objects><Object id=\"o3\">";
    EXPECT_THROW(section.getObjectDefinition(), KVXCore::KVXIOException);
    reader.entries.erase(u"s\\markup.xml");
    // One resource without content makes the whole call fail, even though s\od.xml could still be
    // read. No partial result is returned.
    EXPECT_KVX_THROW(section.getObjectDefinition(), KVXCore::KVXIOException, u"The resource has no input stream");
}

TEST(SectionTest, FactoryBuildsPlainSections)
{
    KVXSection::Factory factory(u"com.quorvex.kvx.history");
    KVXTestPackageReader reader;
    std::unique_ptr<KVXSection> own(factory.build(u"n", u"t", &reader));
    EXPECT_EQ(wide(own->type()), u"com.quorvex.kvx.history");
    EXPECT_EQ(wide(own->name()), u"n");
    EXPECT_EQ(wide(own->title()), u"t");
    EXPECT_EQ(own->packageReader(), &reader);
    // With four arguments the first is the type and replaces the factory's own. With three, as
    // above, the factory's type is used.
    std::unique_ptr<KVXSection> other(factory.build(u"other", u"n", u"t", nullptr));
    EXPECT_EQ(wide(other->type()), u"other");
}

TEST(SectionTest, ObserversAreToldWhileTheKindIsWhole)
{
    // An observer that tells the kinds apart, as a holder of global and other sections does.
    struct Observer : KVXCore::KVXOwner {
        std::string told;
        // While a C++ object is destroyed, its dynamic type shrinks to the base whose destructor
        // is running. These casts find "global" or "data" only if observers are told before that
        // part of the object is gone.
        void ownableDeleted(KVXCore::KVXOwnable* ownable) override
        {
            told += dynamic_cast<KVXGlobalSection*>(ownable) ? "global;" : "";
            told += dynamic_cast<KVXDataSection*>(ownable) ? "data;" : "";
            told += dynamic_cast<KVXSection*>(ownable) ? "section;" : "";
        }
    };
    Observer observer;
    KVXSection* sections[] = {new KVXEPlotGlobalSection(u"g", u"", nullptr), new KVXDataSection(u"d", u"", nullptr),
                              new KVXSection(u"t", u"s", u"", nullptr)};
    for (KVXSection* section : sections) {
        section->observe(&observer);
        delete section;
    }
    // The five entries belong to three deletions: "global;section;", then "data;section;", then
    // "section;" for the plain one.
    EXPECT_EQ(observer.told, "global;section;data;section;section;");
}

TEST(SectionTest, EverySectionKnowsWhetherItReadsItsOwnDescriptor)
{
    // A section class that is a reader without being one of the kinds.
    struct SelfReading : KVXSection, KVXSectionDescriptorReader {
        // Inherits from the section and the reader separately, so the section has to find its
        // reader part even though the class belongs to none of the known kinds.
        SelfReading() : KVXSection(u"t", u"r", u"", nullptr), KVXSectionDescriptorReader(nullptr, 0) {}
    };
    struct Case {
        KVXSection* section;
        bool reads;
    };
    const Case cases[] = {
        {new KVXEPlotSection(u"s", u"", nullptr), true},       {new KVXEPlotGlobalSection(u"g", u"", nullptr), true},
        {new KVXZAreziGlobalSection(u"zg", u"", nullptr), true}, {new KVXDataSection(u"d", u"", nullptr), true},
        {new KVXZAreziSection(u"m", u"", nullptr), true},      {new SelfReading(), true},
        {new KVXSection(u"t", u"p", u"", nullptr), false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KVXSection> section(c.section);
        KVXSectionDescriptorReader* reader = section->ownDescriptorReader();
        EXPECT_EQ(reader != nullptr, c.reads) << text(section->name());
        // The reader is a different base of the same object and may lie at another address than
        // the section. The cast across gives the right pointer to compare with, and null for the
        // plain section.
        EXPECT_EQ(reader, dynamic_cast<KVXSectionDescriptorReader*>(section.get())) << text(section->name());
    }
}

// A section read from a package holds none of its label, label icon,
// initial URI, source and object id until one is set; each reads back alone, and
// setting it back to nothing leaves the others as they were.
TEST(SectionTest, LabelIconUriSourceAndIdReadBackOneByOne)
{
    KVXTestPackageReader reader;
    // The values also serve as loop bounds and as indexes into the expected texts, so kIcon has to
    // stay last and the order must match that of the array below.
    enum Field { kLabel, kIconId, kUri, kSource, kObjectId, kIcon };
    for (int field = kLabel; field <= kIcon; ++field) {
        // Each field is tested once in an otherwise empty section and once with the other five
        // set, which makes 12 rounds. Values that shared storage by mistake would show up in one
        // of them.
        for (bool others : {false, true}) {
            SCOPED_TRACE(std::to_string(field) + (others ? " with the others set" : ""));
            KVXSection section(u"com.quorvex.kvx.Data", u"d", u"", &reader);
            KVXResource* icon = kvxResource(u"icon", u"d\\icon.png");
            section.addResource(icon, true, true, true, nullptr);
            // Sets one field to its sample value or back to nothing, where nothing means an empty
            // text, an empty source or a null icon.
            auto set = [&](int which, bool on) {
                switch (which) {
                case kLabel: section.setLabel(on ? u"L" : u""); break;
                case kIconId: section.setLabelIconResourceID(on ? u"I" : u""); break;
                case kUri: section.setInitialURI(on ? u"U" : u""); break;
                case kSource: section.setSource(on ? KVXSource(u"h", u"p", u"o") : KVXSource()); break;
                case kObjectId: section.setObjectId(on ? u"O" : u""); break;
                case kIcon: section.setLabelIconResource(on ? icon : nullptr); break;
                }
            };
            auto held = [&](int which) {
                switch (which) {
                case kLabel: return text(section.label());
                case kIconId: return text(section.labelIconResourceID());
                case kUri: return text(section.initialURI());
                // The three parts are joined, so "hpo" is expected when all are held and an empty
                // string when none is.
                case kSource:
                    return text(section.source().href()) + text(section.source().provider()) +
                           text(section.source().objectId());
                case kObjectId: return text(section.objectId());
                default: return std::string(section.labelIconResource() == icon ? "icon" : "");
                }
            };
            const std::string on[] = {"L", "I", "U", "hpo", "O", "icon"};
            for (int other = kLabel; other <= kIcon; ++other)
                if (others && other != field)
                    set(other, true);
            set(field, true);
            // All six fields are read after each change, not just the changed one. In the first
            // check a field has its value if it is the one set or the others are set too; in the
            // second, only if it is one of the others.
            for (int which = kLabel; which <= kIcon; ++which)
                EXPECT_EQ(held(which), which == field || others ? on[which] : "") << which;
            set(field, false);
            for (int which = kLabel; which <= kIcon; ++which)
                EXPECT_EQ(held(which), which != field && others ? on[which] : "") << which;
            // With no source, the manifest entry still writes an empty one.
            const std::string entry = manifestEntry(section);
            // At this point the tested field has been cleared again. A source is therefore left
            // only if the others were set and the source is not the tested field: for kLabel with
            // others set, the entry must not contain the empty element.
            const bool noSource = field == kSource || !others;
            EXPECT_EQ(entry.find("<kvx:Source/>") != std::string::npos, noSource) << entry;
            // The icon leaving the section is forgotten.
            set(kIcon, true);
            section.removeResource(icon, true);
            EXPECT_FALSE(section.labelIconResource());
        }
    }
}

// The type a section holds, shared for the kinds' types and its own copy
// for any other, through every change between the two.
TEST(SectionTest, TypeTextFollowsEveryChangeOfType)
{
    // The order matters: it goes from a known type to a private one, to empty, to known, to
    // private, to the same private text again, and back to known.
    const char16_t* types[] = {u"com.quorvex.kvx.rIrez", u"private.type", u"", u"com.quorvex.kvx.Data",
                               u"another.private.type", u"another.private.type", u"com.quorvex.kvx.Data"};
    KVXSection section(u"t", u"n", u"", nullptr);
    for (const char16_t* type : types) {
        KVXAttributeList attributes{"type", narrow(type).c_str()};
        section.parseAttributeList(attributes);
        EXPECT_EQ(wide(section.type()), std::u16string(type));
        // Braces make this a variable. With round brackets, C++ would read the line as the
        // declaration of a function.
        KVXSectionTypeText held{KVXString(type)};
        EXPECT_EQ(wide(held.get()), std::u16string(type));
        // Going through "x" and back tests assignment in both directions for each type, while the
        // section above is changed straight from one listed type to the next.
        held = KVXString(u"x");
        EXPECT_EQ(wide(held.get()), u"x");
        held = KVXString(type);
        EXPECT_EQ(wide(held.get()), std::u16string(type));
    }
}
