/*
 * Exercises the manifest from both sides: the reader that turns XML events into provide calls, and
 * KVXManifest, which keeps, indexes and writes what it is given. RecordingReader logs and deletes
 * each provided object, so the reader tests see just order and filtering, while the later tests
 * parse into a real manifest or fill it by hand. Many sections there belong to a separate KVXOwner
 * and are merely observed by the manifest, so deleting one must take it out of the manifest's
 * lists and indexes. The content manager is tested alone and as the object a manifest shares with
 * its sections.
 */
#include "tests/package/PackageTestSupport.h"
#include "tests/package/SectionTestSupport.h"

#include "kvx/package/content/Content.h"
#include "kvx/package/content/ContentManager.h"
#include "kvx/package/sections/GlobalSection.h"
#include "kvx/package/sections/Interface.h"
#include "kvx/package/sections/Manifest.h"
#include "kvx/package/content/Property.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvx/package/sections/SheetSection.h"
#include "kvx/package/reader/ManifestReader.h"

#include "kvxcore/base/Pointer.h"

#include <string>
#include <vector>

using namespace KVXToolkit;
using namespace KVXCore;

namespace {

// The package the recorded contents would be read from.
KVXTestPackageReader& contentSource()
{
    // A function static lives until the program ends, so its address stays valid for the readers
    // and the manifest that are given it.
    static KVXTestPackageReader reader;
    return reader;
}

// Records what the reader provides, deleting every object.
class RecordingReader : public KVXManifestReader {
public:
    std::vector<std::string> provided;
    explicit RecordingReader(uint8_t mask) : KVXManifestReader(&contentSource(), mask) {}

    double provideVersion(double v) override
    {
        // std::to_string writes six decimals, so 6.5 is recorded as "version 6.500000".
        provided.push_back("version " + std::to_string(v));
        return v;
    }
    const char* provideObjectId(const char* id) override
    {
        provided.push_back(std::string("objectId ") + id);
        return id;
    }
    // The object is deleted here, so null is returned in place of a dangling pointer. The other
    // overrides that take an object do the same, and those that log its fields do so before the
    // delete.
    KVXDependency* provideDependency(KVXDependency* d) override
    {
        provided.push_back("dependency");
        delete d;
        return nullptr;
    }
    KVXInterface* provideInterface(KVXInterface* i) override
    {
        provided.push_back("interface " + i->objectId().toUTF8<std::string>());
        delete i;
        return nullptr;
    }
    KVXProperty* provideProperty(KVXProperty* p) override
    {
        provided.push_back("property " + p->name().toUTF8<std::string>());
        delete p;
        return nullptr;
    }
    KVXSection* provideSection(KVXSection* s) override
    {
        // The whole line is built before the delete, since the type, name, source and resources
        // are read from the section itself.
        std::string text = "section " + s->type().toUTF8<std::string>() + " " + s->name().toUTF8<std::string>() +
                           " source=" + s->source().href().toUTF8<std::string>();
        // The loop tests the iterator before calling valid() on it, so a null result simply adds
        // no res= parts.
        KVXPointer<KVXResourceContainer::ResourceList::Iterator> it(s->getResourcesByHREF());
        for (; it && it->valid(); it->next())
            text += " res=" + it->value()->href().toUTF8<std::string>();
        provided.push_back(text);
        delete s;
        return nullptr;
    }
    KVXContent* provideContent(KVXContent* c) override
    {
        provided.push_back("content " + c->contentId().toUTF8<std::string>());
        delete c;
        return nullptr;
    }
};

// Holds the cases the reader must tell apart: names with and without the kvx: prefix, an Other
// among the properties, and a NotASection with children of its own. The section has four
// resources, one directly under it, two in Toc and one in Deeper. Only the two directly in Toc are
// expected to be read.
const std::string kDocument =
    "<kvx:Manifest version=\"6.5\" objectId=\"M1\">"
    "<kvx:Interfaces><kvx:Interface objectId=\"I1\" name=\"n\"/><Interface objectId=\"I2\"/></kvx:Interfaces>"
    "<kvx:Properties><kvx:Property name=\"P\" value=\"v\"/><Other name=\"x\"/></kvx:Properties>"
    "<kvx:Contents><kvx:Content href=\"C1.content.xml\" contentId=\"C1\" mime=\"text/xml\"/></kvx:Contents>"
    "<kvx:Sections>"
    "<kvx:Section type=\"com.quorvex.kvx.rIrez\" name=\"S1\" title=\"T\"><kvx:Source href=\"src\"/>"
    "<kvx:Resource role=\"r\" href=\"S1\\direct\"/>"
    "<kvx:Toc><kvx:Resource role=\"r\" href=\"S1\\a\"/><Resource role=\"r\" href=\"S1\\b\"/>"
    "<kvx:Deeper><kvx:Resource href=\"S1\\deep\"/></kvx:Deeper></kvx:Toc></kvx:Section>"
    "<kvx:NotASection><kvx:Source href=\"ignored\"/><kvx:Toc><kvx:Resource href=\"x\"/></kvx:Toc></kvx:NotASection>"
    "</kvx:Sections>"
    "<kvx:Dependencies><kvx:Dependency/></kvx:Dependencies>"
    "</kvx:Manifest>";

// A section another owner keeps, provided to the manifest, which observes it.
KVXSection* ProvideObserved(KVXManifest& manifest, KVXOwner& owner, const char16_t* name)
{
    KVXSection* section = new KVXEPlotSection(name, u"t", nullptr);
    // The owner has to be set before the section is provided. The manifest then observes the
    // section instead of taking it over, which leaves the test free to delete it.
    section->own(&owner);
    return manifest.provideSection(section);
}

} // namespace

TEST(ManifestReader, ProvidesEveryPartInDocumentOrder)
{
    RecordingReader reader(KVXManifestReader::kProvideAll);
    kvxParse(kDocument, reader);
    // Elements without a prefix, such as the interface I2, are read like the others. Other and
    // NotASection leave no entry, and neither do the resources S1\direct and S1\deep.
    EXPECT_EQ(reader.provided,
              (std::vector<std::string>{"version 6.500000", "objectId M1", "interface I1", "interface I2", "property P",
                                        "content C1",
                                        "section com.quorvex.kvx.rIrez S1 source=src res=S1\\a res=S1\\b",
                                        "dependency"}));
}

TEST(ManifestReader, MaskAndRootDecideWhatIsRead)
{
    struct Case {
        uint8_t mask;
        std::string document;
        size_t count;
    };
    // The count is the number of recorded entries. Interfaces and contents together give 2 + 1 =
    // 3. kProvideVersion gives 1, so the objectId is not covered by that bit. The unprefixed
    // Manifest gives 2, its version and its section, as it has no objectId. A root with the rIrez:
    // prefix, or a Manifest nested inside Other, gives nothing even under kProvideAll.
    const Case cases[] = {
        {KVXManifestReader::kProvideSections, kDocument, 1},
        {KVXManifestReader::kProvideVersion, kDocument, 1},
        {KVXManifestReader::kProvideInterfaces | KVXManifestReader::kProvideContents, kDocument, 3},
        {0, kDocument, 0},
        {KVXManifestReader::kProvideAll, "<Manifest version=\"6\"><Sections><Section name=\"a\"/></Sections></Manifest>",
         2},
        {KVXManifestReader::kProvideAll, "<rIrez:Manifest version=\"6\"><Sections><Section/></Sections></rIrez:Manifest>",
         0},
        {KVXManifestReader::kProvideAll, "<Other><Manifest version=\"6\"/></Other>", 0},
    };
    for (const Case& c : cases) {
        RecordingReader reader(c.mask);
        kvxParse(c.document, reader);
        EXPECT_EQ(reader.provided.size(), c.count) << int(c.mask) << " " << c.document;
        // A count of 1 could also come from an entry of another kind, so the text is checked as
        // well. The test for empty keeps the index valid when the count has already failed.
        if (c.mask == KVXManifestReader::kProvideSections && !reader.provided.empty()) {
            EXPECT_EQ(reader.provided[0].rfind("section ", 0), 0u);
        }
    }
}

TEST(ManifestReader, FirstVersionAttributeWins)
{
    RecordingReader reader(KVXManifestReader::kProvideAll);
    // version and kvx:version are the same attribute to the reader. Each of version and objectId
    // is provided once, with the first value in the list, so 7 and b are never seen.
    KVXAttributeList attributes{"version", "6.1", "kvx:version", "7", "objectId", "a", "objectId", "b"};
    reader.onStartElement("kvx:Manifest", attributes);
    EXPECT_EQ(reader.provided, (std::vector<std::string>{"version 6.100000", "objectId a"}));
    // The start tag was delivered by hand and no end tag follows, so the root still counts as
    // open.
    EXPECT_EQ(reader.depth(), 1);
}

TEST(ManifestReader, ItemLeftOpenByABrokenDocumentIsFreed)
{
    // Under the leak checker: the section built for the open item is deleted.
    RecordingReader reader(KVXManifestReader::kProvideAll);
    bool raised = false;
    try {
        // The text stops with Section, Sections and Manifest still open. The section is provided
        // only when its own end tag arrives, so the parse fails with nothing recorded, although
        // the section had already been built.
        kvxParse("<Manifest><Sections><Section type=\"com.quorvex.kvx.rIrez\"><Toc><Resource href=\"a\"/></Toc>",
                 reader);
    } catch (const KVXException&) {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_TRUE(reader.provided.empty());
}

TEST(Manifest, KeepsWhatItReads)
{
    // Declared before the manifest that is given its address, so it is destroyed after it.
    KVXTestPackageReader packageReader;
    packageReader.entries[u"S1\\a"] = "bytes of a";
    KVXManifest manifest(KVXString(), &packageReader);
    kvxParse(kDocument + "", manifest);
    EXPECT_EQ(manifest.version(), 6.5);
    EXPECT_EQ(wide(manifest.objectId()), u"M1");
    ASSERT_EQ(manifest.interfaces().size(), 2u);
    ASSERT_TRUE(manifest.findProperty(u"P", KVXString()));
    ASSERT_EQ(manifest.sections().size(), 1u);
    KVXSection* section = manifest.findSection(u"S1");
    ASSERT_TRUE(section);
    EXPECT_TRUE(dynamic_cast<KVXEPlotSection*>(section));
    // A section read from the document uses the manifest's content manager and is owned by the
    // manifest, unlike the observed sections in the tests below.
    EXPECT_EQ(section->contentManager(), manifest.contentManager());
    EXPECT_EQ(section->owner(), static_cast<KVXOwner*>(&manifest));
    KVXResource* a = section->findResourceByHREF(u"S1\\a");
    ASSERT_TRUE(a);
    KVXPointer<KVXInputStream> in(a->getInputStream(false));
    ASSERT_TRUE(in.get());
    // The stream comes from the package entry whose name equals the resource's href, and "bytes of
    // a" is 10 bytes long.
    EXPECT_EQ(in->available(), 10u);
    ASSERT_EQ(manifest.contentManager()->contentCount(), 1u);
    EXPECT_EQ(wide(manifest.contentManager()->primaryContent()->href()), u"C1.content.xml");
}

TEST(Manifest, DuplicatesAreDroppedAndFreed)
{
    KVXManifest manifest(u"id", &contentSource());
    kvxParse("<Manifest><Interfaces><Interface objectId=\"I\" name=\"first\"/><Interface objectId=\"I\" "
             "name=\"second\"/></Interfaces><Contents><Content contentId=\"C\"/><Content contentId=\"C\"/>"
             "</Contents><Dependencies><Dependency/></Dependencies></Manifest>",
             manifest);
    // Interfaces are matched by objectId, so the second one is dropped although its name differs,
    // and the first stays. Contents are matched by contentId in the same way.
    ASSERT_EQ(manifest.interfaces().size(), 1u);
    EXPECT_EQ(wide(manifest.interfaces()[0]->name()), u"first");
    EXPECT_EQ(manifest.contentManager()->contentCount(), 1u);
}

TEST(Manifest, WritesTheDocument)
{
    KVXManifest manifest(u"OBJ");
    // A manifest needs at least one interface before it can be written. Until then serializing it
    // throws.
    EXPECT_KVX_THROW(kvxSerialize(manifest, kKVXXMLManifest), KVXDoesNotExistException,
                     u"There must be at least one document interface");
    manifest.provideInterface(new KVXInterface(u"rIrez", KVXInterface::viewerHref, KVXInterface::rIrezID));
    KVXSection* sheet = new KVXEPlotSection(u"S", u"Sheet", nullptr);
    KVXSection* global = new KVXEPlotGlobalSection(u"G", u"Global", nullptr);
    manifest.provideSection(sheet);
    manifest.provideSection(global);
    const std::string document = kvxSerialize(manifest, kKVXXMLManifest);
    EXPECT_EQ(document.rfind("<kvx:Manifest xmlns:kvx=\"KVX-Manifest:6.0\" version=\"6.0\" objectId=\"OBJ\">"
                             "<kvx:Interfaces><kvx:Interface",
                             0),
              0u)
        << document;
    // An empty property list is still written as an element, whereas Contents is left out
    // altogether when there are none.
    EXPECT_NE(document.find("<kvx:Properties/>"), std::string::npos) << document;
    EXPECT_EQ(document.find("Contents"), std::string::npos);
    // Global sections are written ahead of plain ones, whatever the order they were provided in:
    // here S came first.
    EXPECT_LT(document.find("name=\"G\""), document.find("name=\"S\""));
    EXPECT_TRUE(kvxWellFormed(document));

    // A section deleted by someone else leaves every list.
    KVXOwner other;
    KVXSection* observed = new KVXEPlotSection(u"Gone", u"x", nullptr);
    observed->own(&other);
    manifest.provideSection(observed);
    EXPECT_EQ(manifest.findSection(u"Gone"), observed);
    // The section is used again on the next line, so this call must leave it alive. The manifest's
    // observation has to outlast the change of owner too, or the delete below would leave a
    // dangling pointer in its lists.
    observed->disown(&other, true);
    observed->own(&other);
    delete observed;
    EXPECT_EQ(manifest.findSection(u"Gone"), nullptr);
    EXPECT_EQ(manifest.sections().size(), 1u);
    EXPECT_EQ(kvxSerialize(manifest, kKVXXMLManifest).find("Gone"), std::string::npos);
}

// The name index keeps each name as it was provided, the later of two alike
// wins, and a section deleted elsewhere leaves it whatever it is called now.
TEST(Manifest, NameIndexKeepsProvidedNamesUntilTheSectionsGo)
{
    KVXManifest manifest(u"OBJ");
    KVXOwner other;
    auto observed = [&](const char16_t* name) { return ProvideObserved(manifest, other, name); };
    KVXSection* renamed = observed(u"x");
    KVXSection* first = observed(u"y");
    // The second y takes over the index entry of the first, while both sections stay in the list.
    KVXSection* second = observed(u"y");
    // The index is not updated by a rename: the section is still found as x, and its present name
    // finds nothing.
    renamed->rename(u"1");
    EXPECT_EQ(manifest.findSection(u"x"), renamed);
    EXPECT_EQ(manifest.findSection(renamed->name()), nullptr);
    EXPECT_EQ(manifest.findSection(u"y"), second);
    // The entry for y now belongs to the second section, so removing the first must leave it
    // alone. Removal has to compare the section as well as the name.
    delete first;
    EXPECT_EQ(manifest.findSection(u"y"), second);
    // The section no longer carries the name it was indexed under, so its entry cannot be found
    // through name() at this point. The entry for x must go all the same.
    delete renamed;
    EXPECT_EQ(manifest.findSection(u"x"), nullptr);
    EXPECT_EQ(manifest.findSection(u"y"), second);
    delete second;
    EXPECT_EQ(manifest.findSection(u"y"), nullptr);
    EXPECT_TRUE(manifest.sections().empty());
}

TEST(Manifest, SectionProvidedAgainUnderANewNameLeavesNoNameBehindOnceDeleted)
{
    KVXManifest manifest(u"OBJ");
    KVXOwner other;
    auto observed = [&](const char16_t* name) { return ProvideObserved(manifest, other, name); };
    // Providing a section again after a rename adds its new name beside the old one. The name is
    // read back from the section instead of being assumed equal to the id passed to rename.
    auto renamed = [&](KVXSection* section, const char16_t* id) {
        section->rename(id);
        manifest.provideSection(section);
        return section->name();
    };
    KVXSection* section = observed(u"old");
    const KVXString renamedName = renamed(section, u"new");
    EXPECT_EQ(manifest.findSection(u"old"), section);
    EXPECT_EQ(manifest.findSection(renamedName), section);
    delete section;
    EXPECT_EQ(manifest.findSection(u"old"), nullptr);
    EXPECT_EQ(manifest.findSection(renamedName), nullptr);

    // A name taken over by another section is no longer the first one's.
    KVXSection* first = observed(u"a");
    KVXSection* second = observed(u"b");
    // The name made from x goes to the first section and then passes to the second, which keeps it
    // even after moving on to the name made from y. Deleting the first section may therefore
    // remove only a. Deleting the second clears b, the name taken over and the last name.
    const KVXString firstName = renamed(first, u"x");
    const KVXString takenName = renamed(second, u"x");
    const KVXString lastName = renamed(second, u"y");
    EXPECT_EQ(manifest.findSection(firstName), second);
    delete first;
    EXPECT_EQ(manifest.findSection(firstName), second);
    EXPECT_EQ(manifest.findSection(u"a"), nullptr);
    delete second;
    for (const KVXString& name : {KVXString(u"b"), takenName, lastName})
        EXPECT_EQ(manifest.findSection(name), nullptr);
    EXPECT_TRUE(manifest.sections().empty());
}

TEST(Manifest, VersionText)
{
    // The text is cut to three characters: 6.11 becomes 6.1, and 10.0 ends in a bare point because
    // its last digit no longer fits.
    const std::pair<double, std::u16string> cases[] = {{6.0, u"6.0"}, {6.11, u"6.1"}, {6.2, u"6.2"}, {10.0, u"10."}};
    for (const auto& c : cases)
        EXPECT_EQ(wide(KVXManifest::VersionText(c.first)), c.second) << c.first;
}

TEST(Manifest, ContentManagerOwnershipFollowsTheFlags)
{
    KVXManifest manifest(u"id");
    KVXContentManager* first = manifest.contentManager();
    // The manager a manifest starts out with is its own, which is why replacing it below deletes
    // it.
    EXPECT_EQ(first->owner(), static_cast<KVXOwner*>(&manifest));
    // Held sections of either list follow the manager that replaces the
    // deleted one; a section already gone is not asked.
    KVXOwner other;
    auto observed = [&](KVXSection* section) {
        section->own(&other);
        return manifest.provideSection(section);
    };
    KVXSection* plain = observed(new KVXEPlotSection(u"s", u"t", nullptr));
    KVXSection* global = observed(new KVXEPlotGlobalSection(u"g", u"t", nullptr));
    delete observed(new KVXEPlotSection(u"gone", u"t", nullptr));
    EXPECT_EQ(plain->contentManager(), first);

    KVXContentManager lent;
    // The second argument says whether the manifest takes ownership. It is false for this local
    // object, which so gets no owner and is only observed. The third lets the replaced manager be
    // deleted, but only if the manifest owned it.
    manifest.setContentManager(&lent, false, true); // the owned one is deleted
    EXPECT_EQ(manifest.contentManager(), &lent);
    EXPECT_EQ(plain->contentManager(), &lent);
    EXPECT_EQ(global->contentManager(), &lent);
    // The test deletes these two itself, as they belong to the other owner. The manifest must drop
    // them from the plain and the global list.
    delete plain;
    delete global;
    EXPECT_TRUE(manifest.sections().empty());
    EXPECT_TRUE(manifest.globalSections().empty());
    EXPECT_EQ(lent.owner(), nullptr);
    EXPECT_TRUE(lent.isObservedBy(&manifest));

    KVXContentManager* owned = new KVXContentManager();
    manifest.setContentManager(owned, true, true); // the lent one is left alone
    // lent is destroyed before the manifest, being declared after it, so the manifest must have
    // stopped observing it by then.
    EXPECT_FALSE(lent.isObservedBy(&manifest));
    EXPECT_EQ(owned->owner(), static_cast<KVXOwner*>(&manifest));

    KVXContentManager* gone = new KVXContentManager();
    // The manager is passed without ownership, so the test has to delete it. The manifest learns
    // of the deletion by observing it and falls back to null instead of keeping a stale pointer.
    manifest.setContentManager(gone, false, true);
    delete gone;
    EXPECT_EQ(manifest.contentManager(), nullptr);
}

TEST(ContentManager, KeepsContentsByIdWithAPrimary)
{
    KVXTestPackageReader reader;
    reader.entries[u"B.content.xml"] = "<doc/>";
    KVXContentManager manager(&reader);
    // The first content inserted becomes the primary one, so it is B here and stays B when A
    // follows.
    KVXContent* b = manager.insertContent(new KVXContent(&reader, u"B"));
    KVXContent* a = manager.insertContent(new KVXContent(&reader, u"A"));
    KVXContent* twin = new KVXContent(&reader, u"A");
    // An insert under an id already held returns the content it was given but does not keep it.
    // The caller still owns the twin and must delete it, and the id goes on finding the first A.
    EXPECT_EQ(manager.insertContent(twin), twin);
    EXPECT_EQ(manager.getContent(u"A"), a);
    delete twin;
    EXPECT_EQ(manager.primaryContent(), b);
    // An empty id stands for the primary content.
    EXPECT_EQ(manager.getContent(KVXString()), b);
    // The list is in order of id, A before B, unlike the written form below, where B comes first.
    EXPECT_EQ(manager.contents(), (std::vector<KVXContent*>{a, b}));
    EXPECT_FALSE(b->isLoaded());
    KVXPointer<KVXInputStream> in(b->getInputStream());
    ASSERT_TRUE(in.get());
    // The stream of a content that is not loaded comes straight from the package entry, named by
    // the id plus ".content.xml". "<doc/>" is 6 bytes.
    EXPECT_EQ(in->available(), 6u);

    const std::string contents = kvxSerialize(manager, kKVXXMLManifest);
    EXPECT_EQ(contents, "<kvx:Contents><kvx:Content href=\"B.content.xml\" contentId=\"B\" mime=\"text/xml\"/>"
                        "<kvx:Content href=\"A.content.xml\" contentId=\"A\" mime=\"text/xml\"/></kvx:Contents>");
    // The second argument names the next primary content. It is checked before anything is
    // removed, so an unknown id throws and both contents stay.
    EXPECT_KVX_THROW(manager.removeContent(u"B", u"nobody", true), KVXUnexpectedException,
                     u"Could not set primary content since the requested content was not found");
    EXPECT_EQ(manager.contentCount(), 2u);
    // With true the removed content is deleted and null is returned, so b must not be used from
    // here on. With false, as below, it is handed back and the caller has to delete it.
    EXPECT_EQ(manager.removeContent(u"B", u"A", true), nullptr);
    EXPECT_EQ(manager.primaryContent(), a);
    EXPECT_EQ(manager.removeContent(u"A", KVXString(), false), a);
    EXPECT_EQ(manager.primaryContent(), nullptr);
    delete a;
    EXPECT_EQ(manager.contentCount(), 0u);
    // A manager without contents writes nothing at all, not even an empty element.
    EXPECT_EQ(kvxSerialize(manager, kKVXXMLManifest), "");
}

TEST(Manifest, SectionsOfMixedKindsGoToTheirLists)
{
    // Kinds one after another in no order: each section's own kind decides.
    KVXManifest manifest(KVXString(), nullptr);
    std::vector<KVXSection*> sections, globals;
    for (int i = 0; i < 9; ++i) {
        const KVXString name(std::to_string(i).c_str());
        KVXSection* section = nullptr;
        // The values 3 and 7 take the default branch and the rest go by i % 3, so the cases run 0,
        // 1, 2, 3, 1, 2, 0, 3, 2. Sections 0, 2, 5, 6 and 8 are expected in the plain list and 1,
        // 3, 4 and 7 in the global one.
        switch (i % 4 == 3 ? 3 : i % 3) {
        case 0:
            section = new KVXEPlotSection(name, KVXString(), nullptr);
            break;
        case 1:
            section = new KVXEPlotGlobalSection(name, KVXString(), nullptr);
            break;
        case 2:
            // The type text speaks of a global section, but the object is a plain KVXSection. The
            // class decides, not the text, so it belongs with the plain sections.
            section = new KVXSection(KVXString(u"com.quorvex.kvx.rIrezGlobal"), name, KVXString(), nullptr);
            break;
        default:
            section = new KVXZAreziGlobalSection(name, KVXString(), nullptr);
            break;
        }
        (dynamic_cast<KVXGlobalSection*>(section) ? globals : sections).push_back(section);
        manifest.provideSection(section);
    }
    EXPECT_EQ(manifest.sections(), sections);
    EXPECT_EQ(manifest.globalSections(), globals);
}

TEST(Manifest, ForgetsEverySectionAtOnceOnlyWhenItOwnsNone)
{
    // Observed plain and global sections, one deleted before; with or without
    // one the manifest owns.
    for (bool ownsOne : {false, true}) {
        SCOPED_TRACE(ownsOne);
        KVXOwner other;
        std::vector<KVXSection*> made;
        {
            // The inner block ends the manifest while the sections in made may still exist. In the
            // case with an owned section they are deleted only after the manifest is gone.
            KVXManifest manifest(u"OBJ");
            for (const char16_t* name : {u"a", u"b", u"c"})
                made.push_back(ProvideObserved(manifest, other, name));
            KVXSection* global = new KVXEPlotGlobalSection(KVXString(u"g"), KVXString(), nullptr);
            global->own(&other);
            made.push_back(manifest.provideSection(global));
            delete made[1];
            // made now holds a, c and g, so made[1] below is c and made.back() is the global
            // section.
            made.erase(made.begin() + 1);
            if (ownsOne)
                manifest.provideSection(new KVXEPlotSection(u"m", u"t", nullptr));
            const KVXManifest::SectionList before = manifest.sections();
            // The call is all or nothing. With one owned section it returns false and leaves
            // lists, indexes and observation untouched. Without one it drops everything, stops
            // observing the sections and returns true.
            EXPECT_EQ(manifest.forgetSectionsOwnedElsewhere(), !ownsOne);
            for (KVXSection* section : made)
                EXPECT_EQ(section->isObservedBy(&manifest), ownsOne);
            if (ownsOne) {
                EXPECT_EQ(manifest.sections(), before);
                EXPECT_EQ(manifest.globalSections(), KVXManifest::SectionList{made.back()});
                EXPECT_EQ(manifest.findSection(u"c"), made[1]);
                // The three are a, c and the owned m. b was deleted, and the global section is not
                // counted.
                EXPECT_EQ(manifest.sectionsOfType(made[0]->type()).size(), 3u);
            } else {
                EXPECT_TRUE(manifest.sections().empty());
                EXPECT_TRUE(manifest.globalSections().empty());
                EXPECT_EQ(manifest.findSection(u"a"), nullptr);
                EXPECT_FALSE(manifest.holdsSection(made[0]));
                EXPECT_TRUE(manifest.sectionsOfType(made[0]->type()).empty());
                // Deleted now, they reach a manifest that no longer holds them.
                for (KVXSection* section : made)
                    delete section;
                // Emptied so that the loop after the block does not delete the same sections
                // twice.
                made.clear();
            }
        }
        for (KVXSection* section : made)
            delete section;
    }
}

// Many plain and global sections deleted elsewhere in a scattered order, the
// lists read between deletions: every survivor is still found by address,
// name and type, in the order provided, and providing one again adds nothing.
TEST(Manifest, SectionsDeletedInAnyOrderLeaveTheOthersFound)
{
    KVXManifest manifest(u"OBJ");
    KVXOwner other;
    std::vector<KVXSection*> alive;
    for (int i = 0; i < 300; ++i) {
        const KVXString name(std::to_string(i).c_str());
        // One in five is global, 60 of the 300. The cast gives both arms of the conditional the
        // same pointer type, which it needs in order to compile.
        KVXSection* section = i % 5 == 0 ? static_cast<KVXSection*>(new KVXEPlotGlobalSection(name, u"g", nullptr))
                                         : new KVXEPlotSection(name, u"t", nullptr);
        section->own(&other);
        manifest.provideSection(section);
        alive.push_back(section);
    }
    // alive keeps the order of provision, so splitting it by kind yields the lists the manifest
    // must return. A failing ASSERT leaves only this lambda, and the test itself goes on.
    auto check = [&] {
        KVXManifest::SectionList plain, global;
        for (KVXSection* section : alive) {
            (dynamic_cast<KVXGlobalSection*>(section) ? global : plain).push_back(section);
            ASSERT_TRUE(manifest.holdsSection(section));
            ASSERT_EQ(manifest.findSection(section->name()), section);
        }
        EXPECT_EQ(manifest.sections(), plain);
        EXPECT_EQ(manifest.globalSections(), global);
        EXPECT_EQ(manifest.sectionsOfType(plain.front()->type()), plain);
    };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Every seventh from a moving start, then the lists are read.
        for (size_t at = size_t(round) * 3; at < alive.size(); at += 7 - size_t(round)) {
            // Copied first, because the section and its name are gone once it is deleted.
            const KVXString name = alive[at]->name();
            delete alive[at];
            // Erasing moves the later elements down by one, so round 0 removes those that stood at
            // 0, 8, 16 and so on. The start moves up by 3 a round and the step shrinks by 1: round
            // 3 begins at 9 and steps by 4.
            alive.erase(alive.begin() + long(at));
            EXPECT_EQ(manifest.findSection(name), nullptr);
        }
        check();
        // The section comes from the middle of the list, so moving it to the end would show up in
        // the order as surely as a second entry.
        manifest.provideSection(alive[alive.size() / 2]);
        check();
    }
    for (KVXSection* section : alive)
        delete section;
    EXPECT_TRUE(manifest.sections().empty());
    EXPECT_TRUE(manifest.globalSections().empty());
}
