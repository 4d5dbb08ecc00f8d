// A package made by the writer is opened into the host's document, its
// loading messages are checked, and it is saved again.
#include "TestSupport.h"

#include "host/Document.h"
#include "host/PackageReader.h"
#include "host/SamplePackage.h"
#include "kvxapp/PackageMessages.h"
#include "kvxcore/base/Pointer.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Manifest.h"
#include "kvx/package/sections/Section.h"
#include "kvx/package/sections/SheetSection.h"
#include "kvx/package/utility/KVXPackageFileDescriptor.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

using namespace KVXApplicationFramework;
using namespace KVXHost;
using KVXCore::KVXString;

namespace {

// Counts messages of one type reaching the document and answers with a status.
struct Watch : KVXAppMessage::Handler {
    Watch(uint64_t type, int status = 0) : _type(type), status(status) {}
    uint64_t type() const override { return _type; }
    // Counts the message whatever the answer. A status of 0 gives no response, which lets the load
    // go on; any other is sent back in a resource-ready response, whichever message type is being
    // watched. The handler keeps no pointer to the response.
    KVXAppMessage::Response* handle(KVXAppMessage*) override
    {
        ++heard;
        if (!status)
            return nullptr;
        auto* r = new KVXAppResourceReadyMessage::Response();
        r->setStatus(status);
        return r;
    }
    uint64_t _type;
    int status;
    int heard = 0;
};

// Gives the same password however often it is asked, so with a wrong one the count shows how many
// attempts the document makes before it gives up.
struct PasswordGiver : KVXAppPackageEncryptedMessage::Handler {
    explicit PasswordGiver(std::u16string password) : password(std::move(password)) {}
    KVXAppMessage::Response* handle(KVXAppPackageEncryptedMessage*) override
    {
        ++asked;
        return new KVXAppPackageEncryptedMessage::Response(KVXString(password.c_str()));
    }
    std::u16string password;
    int asked = 0;
};

std::vector<std::u16string> titlesOf(HostDocument& document)
{
    std::vector<std::u16string> out;
    for (KVXAppSection* s : document.sections())
        out.push_back(wide(s->toolkitSection()->title()));
    return out;
}

// One entry of a hand-made package.
void zipEntry(KVXToolkit::KVXPackageFileDescriptor& package, const std::string& name, const std::string& bytes)
{
    // The package has to be open already. Closing the stream ends this entry before the caller
    // begins the next.
    KVXCore::KVXPointer<KVXCore::KVXZippingOutputStream> out(package.zip(KVXString(name.c_str()), KVXString(), true));
    out->write(bytes.data(), bytes.size());
    out->close();
}

// The start of a manifest of sheets, up to its sections.
const char kSheetsManifestStart[] = "<kvx:Manifest xmlns:kvx=\"KVX-Manifest:6.0\" version=\"6.0\" objectId=\"m\">"
                                    "<kvx:Interfaces><kvx:Interface name=\"rIrez\" href=\"x\" "
                                    "objectId=\"6A1C2B3D-0000-4000-8000-00000000BE01\"/></kvx:Interfaces>"
                                    "<kvx:Properties/><kvx:Sections>";

// Section readiness, seen from a listener on each section.
struct ReadyCounter : KVXAppMessage::Handler {
    uint64_t type() const override { return KVXAppSectionReadyMessage::classType(); }
    KVXAppMessage::Response* handle(KVXAppMessage*) override
    {
        ++count;
        return nullptr;
    }
    int count = 0;
};

} // namespace

TEST(HostDocumentTest, LoadsTheSectionsInPlotOrderAndReadsTheirDescriptors)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("sample.kvx");
    writeSamplePackage(KVXString(path.c_str()), KVXString());
    HostDocument document;
    Watch manifestAvailable(KVXAppManifestAvailableMessage::classType());
    Watch documentReady(KVXAppDocumentReadyMessage::classType());
    // Registered ahead of the load, because both messages are sent while it runs.
    document.registerMessageHandler(&manifestAvailable);
    document.registerMessageHandler(&documentReady);
    ASSERT_TRUE(document.load(KVXString(path.c_str())));
    EXPECT_TRUE(document.isLoaded());
    EXPECT_EQ(manifestAvailable.heard, 1);
    EXPECT_EQ(documentReady.heard, 1);
    EXPECT_EQ(titlesOf(document), (std::vector<std::u16string>{u"Ground floor", u"First floor", u"Bracket"}));
    std::map<std::u16string, std::vector<KVXAppSection*>> byType;
    for (KVXAppSection* s : document.sections()) {
        EXPECT_TRUE(s->descriptorRead());
        // Each resource the section holds was also found during the load; a smaller count would
        // mean that one of them was passed over.
        EXPECT_EQ(s->foundCount(), int32_t(s->toolkitSection()->resourceCount()));
        // Filled in the order shown, so each list is also the order that sectionsOfType has to
        // give for its type.
        byType[std::u16string(static_cast<const char16_t*>(s->sectionType()))].push_back(s);
    }
    // The sections of each type in the order shown.
    for (const auto& type : byType)
        EXPECT_EQ(document.sectionsOfType(KVXString(type.first.c_str())), type.second);
    // The watches are declared after the document and so are destroyed before it; taking them off
    // here keeps the document from outliving a handler it still has registered.
    document.unregisterMessageHandler(&manifestAvailable);
    document.unregisterMessageHandler(&documentReady);
}

TEST(HostDocumentTest, AListenerThatStopsAStepStopsTheLoad)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("sample.kvx");
    writeSamplePackage(KVXString(path.c_str()), KVXString());
    // The load is stopped once when the manifest becomes available and once at the document-ready
    // message. In both cases load returns false without throwing, and the document is left without
    // sections, not half filled.
    for (uint64_t type : {KVXAppManifestAvailableMessage::classType(), KVXAppDocumentReadyMessage::classType()}) {
        HostDocument document;
        Watch stopper(type, KVXAppMessage::Response::kStop);
        document.registerMessageHandler(&stopper);
        EXPECT_FALSE(document.load(KVXString(path.c_str())));
        EXPECT_EQ(stopper.heard, 1);
        EXPECT_EQ(document.sectionCount(), 0u);
        EXPECT_FALSE(document.isLoaded());
        document.unregisterMessageHandler(&stopper);
    }
}

TEST(HostDocumentTest, AListenerToTheLoadingStaysFromOneLoadToTheNextAndMayStayAsTheDocumentGoes)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("sample.kvx");
    writeSamplePackage(KVXString(path.c_str()), KVXString());
    // Declared ahead of the document so that they outlive it: here they are still registered when
    // it is destroyed.
    Watch ready(KVXAppResourceReadyMessage::classType());
    Watch documentReady(KVXAppDocumentReadyMessage::classType());
    {
        HostDocument document;
        document.registerMessageHandler(&ready);
        document.registerMessageHandler(&documentReady);
        ASSERT_TRUE(document.load(KVXString(path.c_str())));
        // Measured rather than written down, so the test does not depend on how many resources the
        // sample has. The second load must add exactly as many again; a lost or doubled
        // registration would change the sum.
        const int once = ready.heard;
        EXPECT_GT(once, 0);
        // Loading again lets go of the sections' registrations only.
        ASSERT_TRUE(document.load(KVXString(path.c_str())));
        EXPECT_EQ(ready.heard, 2 * once);
        EXPECT_EQ(documentReady.heard, 2);
        // Two watches and six handlers for each section: with three sections that makes 20. If the
        // first load's registrations were still there it would be 38.
        EXPECT_EQ(document.handlerCount(), 2 + 6 * document.sectionCount());
    }
    // Destroying the document sends no further ready message to the watch that is still
    // registered.
    EXPECT_EQ(documentReady.heard, 2);
}

TEST(HostDocumentTest, AProtectedPackageAsksForItsPassword)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("locked.kvx");
    writeSamplePackage(KVXString(path.c_str()), KVXString(u"op3n sesame"));
    {
        HostDocument document;
        // With nobody registered to answer, the load fails at once with a message that differs
        // from the one for a wrong password.
        EXPECT_KVX_THROW(document.load(KVXString(path.c_str())), KVXCore::KVXIOException, u"Password required");
        EXPECT_EQ(document.sectionCount(), 0u);
    }
    {
        HostDocument document;
        PasswordGiver wrong(u"guess");
        document.registerMessageHandler(&wrong);
        EXPECT_KVX_THROW(document.load(KVXString(path.c_str())), KVXCore::KVXIOException, u"Wrong password");
        // The handler is asked again after each wrong answer until the limit is reached, and only
        // then does the load throw. The macro catches the exception, so the line that takes the
        // handler off is still reached.
        EXPECT_EQ(wrong.asked, HostDocument::kPasswordAttempts);
        document.unregisterMessageHandler(&wrong);
    }
    HostDocument document;
    PasswordGiver right(u"op3n sesame");
    document.registerMessageHandler(&right);
    ASSERT_TRUE(document.load(KVXString(path.c_str())));
    // A right answer is not asked for twice.
    EXPECT_EQ(right.asked, 1);
    EXPECT_EQ(document.sectionCount(), 3u);
    document.unregisterMessageHandler(&right);
}

// Every resource's bytes but the descriptors', by section title and resource title.
static std::map<std::u16string, std::string> resourceBytes(HostDocument& document)
{
    // Keys look like "Ground floor/" followed by the resource's title. Two resources of one title
    // in the same section would share a key and the later would replace the earlier, so the titles
    // have to differ for every resource to be compared.
    std::map<std::u16string, std::string> out;
    for (KVXAppSection* s : document.sections()) {
        KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceList::Iterator> it(
            s->toolkitSection()->getResourcesByHREF());
        for (; it->valid(); it->next()) {
            KVXToolkit::KVXResource* r = it->value();
            if (r->role() == KVXToolkit::KVXResourceRole::kDescriptor)
                continue;
            KVXCore::KVXPointer<KVXCore::KVXInputStream> in(document.reader()->extract(r->href(), false));
            std::string bytes;
            char buffer[4096];
            // A resource without a stream goes into the map with no bytes, so it still counts and
            // still has to match after the save.
            for (size_t n; in && (n = in->read(buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, n);
            out[wide(s->toolkitSection()->title()) + u"/" + wide(r->title())] = bytes;
        }
    }
    return out;
}

TEST(HostDocumentTest, SavedUnderAnotherNameItReadsTheSame)
{
    KVXTestTempDir dir;
    const std::string first = dir.file("first.kvx"), second = dir.file("second.kvx");
    writeSamplePackage(KVXString(first.c_str()), KVXString());
    std::map<std::u16string, std::string> before;
    {
        HostDocument document;
        ASSERT_TRUE(document.load(KVXString(first.c_str())));
        // Gathered while the document is open, as the bytes are drawn through its reader.
        before = resourceBytes(document);
        document.save(KVXCore::KVXFile(KVXString(second.c_str())), KVXString(), KVXString(), KVXString(),
                      KVXString(), KVXString(), KVXString(), 1, -1);
    }
    ASSERT_EQ(std::system(("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                           "sys.exit(1 if z.testzip() else 0)\" " + second)
                              .c_str()),
              0);
    HostDocument reopened;
    ASSERT_TRUE(reopened.load(KVXString(second.c_str())));
    EXPECT_EQ(titlesOf(reopened), (std::vector<std::u16string>{u"Ground floor", u"First floor", u"Bracket"}));
    // Raised before each comparison, so the sections have to carry 1, 2 and 3 in the order shown.
    double plotOrder = 0;
    for (KVXAppSection* s : reopened.sections())
        EXPECT_EQ(s->toolkitSection()->plotOrder(), ++plotOrder);
    // Two empty maps would be equal as well, so the number of resources is checked before their
    // bytes.
    EXPECT_EQ(before.size(), 5u);
    EXPECT_EQ(resourceBytes(reopened), before);
}

TEST(HostDocumentTest, TheSamplesModelIsAThreeDStreamOfTheMIMETable)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("sample.kvx");
    writeSamplePackage(KVXString(path.c_str()), KVXString());
    HostDocument document;
    ASSERT_TRUE(document.load(KVXString(path.c_str())));
    std::vector<KVXAppSection*> models = document.sectionsOfType(u"com.quorvex.kvx.zArezi");
    ASSERT_EQ(models.size(), 1u);
    KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceIterator> streams(
        models[0]->toolkitSection()->resourcesOfRole(KVXToolkit::KVXResourceRole::k3DStreamingGraphics));
    // The iterator may be null or already at its end; either would mean that the model has no
    // stream of this role.
    ASSERT_TRUE(streams && streams->valid());
    EXPECT_EQ(wide(streams->get()->mimeType()), u"application/x-y3d");
    const std::u16string entry = wide(streams->get()->href());
    // The last four characters: the extension of the entry has to fit the MIME type checked above.
    EXPECT_EQ(entry.substr(entry.size() - 4), u".y3d");
}

TEST(HostDocumentTest, ResourcesInOrderIsTheOrderOfTheIndexByHref)
{
    // Code-unit order ("B" before "a"), a prefix before its longer texts, and
    // resources of one href, which is listed once: among others, alone, two
    // held apart from the indexes and ten in them.
    struct Case {
        std::vector<std::u16string> added;
        std::vector<std::string> listed;
    };
    // In the first row B comes before a, since 0x42 is less than 0x61. Then b comes before b10
    // because a prefix goes first, and b10 before b2 because 1 is less than 2 and the number is
    // not read as one. The second a is not listed again.
    const std::vector<Case> cases = {
        {{u"s\\b2", u"s\\a", u"s\\B", u"s\\b10", u"s\\a", u"s\\b"}, {"s\\B", "s\\a", "s\\b", "s\\b10", "s\\b2"}},
        {{u"s\\a"}, {"s\\a"}},
        {{u"s\\a", u"s\\a"}, {"s\\a"}},
        {std::vector<std::u16string>(10, u"s\\a"), {"s\\a"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added.size());
        // Stands in as the section's owner and does nothing else. It is declared before the
        // section, which is deleted at the end of each round while its owner still exists.
        struct Holder : KVXCore::KVXOwner {
        } holder;
        KVXToolkit::KVXSection* section = new KVXToolkit::KVXSection(u"com.quorvex.kvx.rIrez", u"Sheet", KVXString(),
                                                                     1.2, 1.0, KVXToolkit::KVXSource());
        section->own(&holder);
        for (const std::u16string& href : c.added) {
            auto* resource = new KVXToolkit::KVXResource(KVXString(), u"2d streaming graphics", u"application/x-y2d",
                                                         KVXString(href.c_str()));
            section->addResource(resource, true, false, true, nullptr);
        }
        std::vector<KVXToolkit::KVXResource*> sorted = HostDocument::ResourcesInOrder(*section);
        std::vector<std::string> hrefs;
        for (KVXToolkit::KVXResource* resource : sorted)
            hrefs.push_back(resource->href().toUTF8<std::string>());
        std::vector<KVXToolkit::KVXResource*> indexed;
        KVXCore::KVXPointer<KVXToolkit::KVXResourceContainer::ResourceList::Iterator> all(
            section->getResourcesByHREF());
        for (; all && all->valid(); all->next())
            indexed.push_back(all->value());
        // The texts are checked against the written list, then the pointers against the index:
        // where several resources share an href, both ways have to pick the same one.
        EXPECT_EQ(hrefs, c.listed);
        EXPECT_EQ(sorted, indexed);
        delete section;
    }
}

TEST(HostDocumentTest, SheetsListedAgainstTheirPlotOrderAreShownByIt)
{
    // Hand-made: the manifest lists the sheets against the plot orders their
    // descriptors give, as packages from other writers may. Equal plot
    // orders keep the manifest's order.
    struct Case {
        std::vector<std::pair<std::string, std::string>> sheets; // title, plot order
        std::vector<std::u16string> shown;
    };
    // In the second row E has 0, B and D share 1, A and C share 2, so each pair stays in manifest
    // order. In the last, "-0" and "0" are equal as numbers, which keeps A, B and E in their order
    // between -1 and 0.5; comparing the texts would part them.
    std::vector<Case> cases = {
        {{{"C", "3"}, {"B", "2"}, {"A", "1"}, {"D", "4"}}, {u"A", u"B", u"C", u"D"}},
        {{{"A", "2"}, {"B", "1"}, {"C", "2"}, {"D", "1"}, {"E", "0"}}, {u"E", u"B", u"D", u"A", u"C"}},
        {{{"A", "5"}, {"B", "4"}, {"C", "1"}, {"D", "2"}, {"E", "3"}, {"F", "0"}, {"G", "6"}},
         {u"F", u"C", u"D", u"E", u"B", u"A", u"G"}},
        {{{"A", "0"}, {"B", "-0"}, {"C", "-1"}, {"D", "0.5"}, {"E", "-0"}}, {u"C", u"A", u"B", u"E", u"D"}},
    };
    // Enough sheets, four to a plot order, that a sort which does not keep
    // equal ones in place shows it.
    Case many;
    // Makes a different title of equal length for each number: 0 gives SAa and 27 gives SBb.
    auto title = [](int i) { return std::string{'S', char('A' + i / 26), char('a' + i % 26)}; };
    // The plot orders run 3, 2, 1, 0 and start over, so each value is shared by ten sheets that
    // lie four apart in the manifest.
    for (int i = 0; i < 40; ++i)
        many.sheets.emplace_back(title(i), std::to_string((39 - i) % 4));
    // Builds the expected order without sorting: for each plot order in turn it walks the manifest
    // from front to back. The list starts with sheets 3, 7 and 11, which have plot order 0.
    for (int key = 0; key < 4; ++key)
        for (int i = 0; i < 40; ++i)
            if ((39 - i) % 4 == key) {
                const std::string t = title(i);
                many.shown.emplace_back(t.begin(), t.end());
            }
    cases.push_back(many);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheets.front().first + c.sheets.front().second);
        KVXTestTempDir dir;
        const std::string path = dir.file("reversed.kvx");
        {
            KVXToolkit::KVXPackageFileDescriptor package(KVXCore::KVXFile(path.c_str()), 1, 6, 0);
            package.open();
            auto entry = [&](const std::string& name, const std::string& bytes) { zipEntry(package, name, bytes); };
            // The shared start leaves the manifest and its sections element open; both are closed
            // when the entry is written below.
            std::string manifest = kSheetsManifestStart;
            for (const auto& sheet : c.sheets) {
                const std::string name = "com.quorvex.kvx.rIrez_" + sheet.first;
                manifest += "<kvx:Section type=\"com.quorvex.kvx.rIrez\" name=\"" + name + "\" title=\"" +
                            sheet.first +
                            "\"><kvx:Source/><kvx:Toc><kvx:Resource role=\"descriptor\" mime=\"text/xml\" href=\"" +
                            name + "\\descriptor.xml\"/></kvx:Toc></kvx:Section>";
            }
            entry("manifest.xml", manifest + "</kvx:Sections></kvx:Manifest>");
            for (const auto& sheet : c.sheets)
                entry("com.quorvex.kvx.rIrez_" + sheet.first + "\\descriptor.xml",
                      "<rIrez:Page xmlns:rIrez=\"KVX-rIrez:1.2\" version=\"1.2\" name=\"" + sheet.first +
                          "\" plotOrder=\"" + sheet.second + "\"/>");
            package.close();
        }
        HostDocument document;
        ASSERT_TRUE(document.load(KVXString(path.c_str())));
        EXPECT_EQ(titlesOf(document), c.shown);
        // All sheets here are of one type, so asking for that type has to give the whole list in
        // the same order.
        EXPECT_EQ(document.sectionsOfType(KVXString(KVXToolkit::KVXEPlotSection::kType)), document.sections());
    }
}

TEST(HostDocumentTest, TheLoadsOrderOfResourcesServesOnlyWhileTheSameResourcesAreHeld)
{
    // Enough resources for the load to keep their order, their hrefs listed
    // out of code-unit order ("r10" before "r2").
    KVXTestTempDir dir;
    const std::string path = dir.file("many.kvx");
    const std::string name = "com.quorvex.kvx.rIrez_A";
    {
        KVXToolkit::KVXPackageFileDescriptor package(KVXCore::KVXFile(path.c_str()), 1, 6, 0);
        package.open();
        auto entry = [&](const std::string& entryName, const std::string& bytes) {
            zipEntry(package, entryName, bytes);
        };
        std::string manifest = std::string(kSheetsManifestStart) +
                               "<kvx:Section type=\"com.quorvex.kvx.rIrez\" name=\"" + name +
                               "\" title=\"A\"><kvx:Source/><kvx:Toc>"
                               "<kvx:Resource role=\"descriptor\" mime=\"text/xml\" href=\"" + name +
                               "\\descriptor.xml\"/>";
        // With the descriptor this makes 81 resources. Numbers without leading zeros are what set
        // manifest order and href order apart.
        for (int i = 0; i < 80; ++i) {
            const std::string href = name + "\\r" + std::to_string(i) + ".y2d";
            manifest += "<kvx:Resource role=\"2d streaming graphics\" mime=\"application/x-y2d\" href=\"" + href +
                        "\"/>";
            entry(href, "y2d");
        }
        entry("manifest.xml", manifest + "</kvx:Toc></kvx:Section></kvx:Sections></kvx:Manifest>");
        entry(name + "\\descriptor.xml",
              "<rIrez:Page xmlns:rIrez=\"KVX-rIrez:1.2\" version=\"1.2\" name=\"A\" plotOrder=\"1\"/>");
        package.close();
    }
    HostDocument document;
    ASSERT_TRUE(document.load(KVXString(path.c_str())));
    ASSERT_EQ(document.sections().size(), 1u);
    KVXToolkit::KVXSection* section = document.sections()[0]->toolkitSection();
    ASSERT_EQ(section->resourceCount(), 81u);
    auto find = [&](int i) {
        return section->findResourceByHREF(KVXString((name + "\\r" + std::to_string(i) + ".y2d").c_str()));
    };
    std::unique_ptr<KVXToolkit::KVXResource> handedBack;
    // Belongs to the test and not to the section: it is added below without handing over
    // ownership, so that it can be deleted from outside while the section still lists it.
    std::unique_ptr<KVXToolkit::KVXResource> observed(new KVXToolkit::KVXResource(
        KVXString(), u"thumbnail", u"image/png", u"com.quorvex.kvx.rIrez_A\\r30a"));
    // Each step changes what the section holds, or nothing; the order given
    // is then always the one worked out afresh.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"as loaded", [] {}},
        {"one handed back and another added", [&] {
             // One goes and one comes, so the count is 81 as before and cannot give the change
             // away. Passing false takes the resource out without deleting it, and handedBack
             // becomes its owner. The new href, r0a, also belongs in another place than r7 did.
             handedBack.reset(section->removeResource(find(7), false));
             section->addResource(new KVXToolkit::KVXResource(KVXString(), u"2d streaming graphics",
                                                              u"application/x-y2d", u"com.quorvex.kvx.rIrez_A\\r0a"),
                                  true, false, true, nullptr);
         }},
        {"one removed", [&] { section->removeResource(find(9), true); }},
        {"one observed", [&] { section->addResource(observed.get(), false, false, false, nullptr); }},
        {"the observed one deleted", [&] { observed.reset(); }},
        {"one replaced", [&] {
             // The second flag is what makes this a replacement: the new resource takes the place
             // of the one with the same href, whose href is read before the call.
             section->addResource(new KVXToolkit::KVXResource(KVXString(), u"thumbnail", u"image/png",
                                                              find(12)->href()),
                                  true, true, true, nullptr);
         }},
        {"one of an href held twice", [&] {
             // The same addition with the second flag off, so the resource already there is not
             // replaced and two share the href.
             section->addResource(new KVXToolkit::KVXResource(KVXString(), u"thumbnail", u"image/png",
                                                              find(40)->href()),
                                  true, false, true, nullptr);
         }},
    };
    for (const auto& step : steps) {
        // The steps run in turn on one section, each on top of what the earlier ones left, so
        // their order matters.
        step.second();
        // The static method works the order out from the section as it is now, while the
        // document's own may draw on what it kept from the load. After every step both have to
        // give the same pointers in the same order.
        const std::vector<KVXToolkit::KVXResource*> fresh = HostDocument::ResourcesInOrder(*section);
        EXPECT_EQ(document.resourcesInOrder(*section), fresh) << step.first;
        EXPECT_EQ(fresh.size(), section->resourceCount()) << step.first;
    }
}

TEST(HostDocumentTest, EveryHrefOfTheLoadIsAnnouncedAsItWasThoughAListenerTakesResourcesAway)
{
    // Short and long hrefs, ASCII and not, in a section of few resources
    // and in one of many; the listener deletes some still to come as soon
    // as the first resource is announced.
    const std::string name = "com.quorvex.kvx.rIrez_A";
    const std::string descriptor = name + "\\descriptor.xml";
    // One that sorts early, one not in ASCII, one among near namesakes and one at the end of the
    // filler. Without filler there is no z79, and the listener passes over an href it does not
    // find.
    const std::set<std::string> takenAway = {name + "\\r2.y2d", name + "\\r\xc3\xa9.y2d", "b\tc", "z79"};
    // The same hrefs are tried in a section of 8 resources and in one of 88, the descriptor not
    // counted.
    for (int filler : {0, 80}) {
        std::vector<std::string> hrefs = {"a.y2d",          name + "\\r1.y2d", name + "\\r10.y2d",
                                          name + "\\r\xc3\xa9.y2d", "\xe2\x82\xac",    name + "\\r2.y2d",
                                          "b\tc",           name + "\\" + name + ".y2d"};
        for (int i = 0; i < filler; ++i)
            hrefs.push_back("z" + std::to_string(i));
        KVXTestTempDir dir;
        const std::string path = dir.file("hrefs.kvx");
        {
            KVXToolkit::KVXPackageFileDescriptor package(KVXCore::KVXFile(path.c_str()), 1, 6, 0);
            package.open();
            std::string manifest = std::string(kSheetsManifestStart) +
                                   "<kvx:Section type=\"com.quorvex.kvx.rIrez\" name=\"" + name +
                                   "\" title=\"A\"><kvx:Source/><kvx:Toc>"
                                   "<kvx:Resource role=\"descriptor\" mime=\"text/xml\" href=\"" + descriptor + "\"/>";
            for (const std::string& href : hrefs) {
                // An XML parser turns a raw tab in an attribute into a space, so the tab is
                // written as a character reference. The zip entry itself keeps the raw tab.
                manifest += "<kvx:Resource role=\"2d streaming graphics\" mime=\"application/x-y2d\" href=\"" +
                            (href == "b\tc" ? std::string("b&#9;c") : href) + "\"/>";
                zipEntry(package, href, "y2d");
            }
            zipEntry(package, "manifest.xml", manifest + "</kvx:Toc></kvx:Section></kvx:Sections></kvx:Manifest>");
            zipEntry(package, descriptor,
                     "<rIrez:Page xmlns:rIrez=\"KVX-rIrez:1.2\" version=\"1.2\" name=\"A\" plotOrder=\"1\"/>");
            package.close();
        }
        // Every announcement in turn, the ready ones marked.
        struct Announced : KVXAppMessage::Handler {
            Announced(uint64_t type, std::vector<std::u16string>& heard) : _type(type), heard(heard) {}
            uint64_t type() const override { return _type; }
            KVXAppMessage::Response* handle(KVXAppMessage* message) override
            {
                // One class serves both message types, and the type it was registered for decides
                // the cast. Both instances write to the same list, which is what shows how
                // available and ready messages follow one another.
                if (_type == KVXAppResourceReadyMessage::classType()) {
                    heard.push_back(u"ready " +
                                    wide(static_cast<KVXAppResourceReadyMessage*>(message)->resource()->href()));
                    return nullptr;
                }
                auto* available = static_cast<KVXAppResourceAvailableMessage*>(message);
                heard.push_back(wide(available->href()));
                // The first is the descriptor's, before the resources are gone through.
                if (heard.size() == 2) {
                    // The second message heard is for a.y2d, which sorts before the others.
                    // Deleting now means that the rest are still to come: they have to be
                    // announced by href all the same, though the resource is gone.
                    for (const std::u16string& href : takeAway) {
                        if (KVXToolkit::KVXResource* resource = available->section()->findResourceByHREF(href.c_str()))
                            available->section()->removeResource(resource, true);
                    }
                }
                return nullptr;
            }
            uint64_t _type;
            std::vector<std::u16string>& heard;
            std::vector<std::u16string> takeAway;
        };
        std::vector<std::u16string> heard;
        Announced available(KVXAppResourceAvailableMessage::classType(), heard);
        Announced ready(KVXAppResourceReadyMessage::classType(), heard);
        for (const std::string& href : takenAway)
            available.takeAway.push_back(wide(KVXString(href.c_str())));
        HostDocument document;
        document.registerMessageHandler(&available);
        document.registerMessageHandler(&ready);
        ASSERT_TRUE(document.load(KVXString(path.c_str())));
        document.unregisterMessageHandler(&available);
        document.unregisterMessageHandler(&ready);

        // Each href is paired with whether its resource is still there to become ready. The
        // descriptor is in the list as well, as it comes up again in its sorted place.
        std::vector<std::pair<std::u16string, bool>> inOrder = {{wide(KVXString(descriptor.c_str())), true}};
        // Three are found without filler and four with it, so the section ends with 8 + 1 - 3 = 6
        // or 88 + 1 - 4 = 85 resources.
        size_t gone = 0;
        for (const std::string& href : hrefs) {
            gone += takenAway.count(href);
            inOrder.emplace_back(wide(KVXString(href.c_str())), !takenAway.count(href));
        }
        // Compares UTF-16 code units, so the euro sign comes after every z. No href occurs twice,
        // so the flag does not influence the order.
        std::sort(inOrder.begin(), inOrder.end());
        // The descriptor is announced once ahead of everything, without a ready message of its own
        // at that point. After it each href is followed by its ready mark unless it was taken
        // away: "a.y2d", "ready a.y2d", then the tabbed one alone.
        std::vector<std::u16string> expected = {wide(KVXString(descriptor.c_str()))};
        for (const auto& href : inOrder) {
            expected.push_back(href.first);
            if (href.second)
                expected.push_back(u"ready " + href.first);
        }
        EXPECT_EQ(heard, expected) << filler;
        EXPECT_EQ(document.sections()[0]->toolkitSection()->resourceCount(), hrefs.size() + 1 - gone) << filler;
    }
}

TEST(HostDocumentTest, ClosingDeletesTheSectionsFrontToBackAndTellsAWatcherOfEachAsItGoes)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("sample.kvx");
    writeSamplePackage(KVXString(path.c_str()), KVXString());
    // Notes the sections in the order in which they are deleted. It observes them without owning
    // them.
    struct Gone : KVXCore::KVXOwner {
        std::vector<const KVXCore::KVXOwnable*> order;
        void ownableDeleted(KVXCore::KVXOwnable* ownable) override { order.push_back(ownable); }
    };
    // What a watcher sees as each section leaves: the sections the document
    // and its manifest still hold.
    struct Seen : KVXAppDocument::Watcher {
        HostDocument* document = nullptr;
        std::vector<std::pair<uint32_t, size_t>> held;
        bool ended = false;
        void sectionAdded(KVXAppSection*) override {}
        void sectionRemoved(KVXAppSection*) override
        {
            // Reads both counts at the moment of the call, when the section that is leaving is
            // still included in each.
            held.emplace_back(document->sectionCount(), document->manifest()->sections().size());
        }
        void documentEnded() override { ended = true; }
    };
    // Run with and without a watcher, as the order of deletion must not depend on whether anyone
    // is told of it.
    for (bool watched : {false, true}) {
        SCOPED_TRACE(watched);
        // Both live outside the inner scope because the document reports to them while it is being
        // destroyed at the end of it.
        Gone gone;
        Seen seen;
        std::vector<const KVXCore::KVXOwnable*> expected;
        {
            HostDocument document;
            ASSERT_TRUE(document.load(KVXString(path.c_str())));
            // Sheets and models come first and global sections after them, which is the order the
            // deletions have to follow. Only the addresses are compared later, when the sections
            // no longer exist.
            for (KVXAppSection* section : document.sections())
                expected.push_back(section->toolkitSection());
            for (KVXAppGlobalSection* global : document.globalSections())
                expected.push_back(global->toolkitSection());
            for (const KVXCore::KVXOwnable* section : expected)
                const_cast<KVXCore::KVXOwnable*>(section)->observe(&gone);
            seen.document = &document;
            if (watched)
                document.addWatcher(&seen);
        }
        EXPECT_EQ(gone.order, expected);
        EXPECT_EQ(seen.ended, watched);
        // For three sections the counts run 3, 2, 1, and the document and its manifest go down
        // together. Removing all at once, or emptying one list before the other, would give
        // different pairs.
        const std::vector<std::pair<uint32_t, size_t>> held{{3, 3}, {2, 2}, {1, 1}};
        // Without a watcher nothing may have been noted, so the expected list is empty.
        EXPECT_EQ(seen.held, watched ? held : decltype(held){});
    }
}
