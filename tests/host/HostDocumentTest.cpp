// A package made by the writer is opened into the host's document, its
// loading messages are checked, and it is saved again.
#include "TestSupport.h"

#include "host/Document.h"
#include "host/PackageReader.h"
#include "host/SamplePackage.h"
#include "kvxapp/PackageMessages.h"
#include "kvxcore/base/Pointer.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"

#include <cstdlib>
#include <map>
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
    document.registerMessageHandler(&manifestAvailable);
    document.registerMessageHandler(&documentReady);
    ASSERT_TRUE(document.load(KVXString(path.c_str())));
    EXPECT_TRUE(document.isLoaded());
    EXPECT_EQ(manifestAvailable.heard, 1);
    EXPECT_EQ(documentReady.heard, 1);
    EXPECT_EQ(titlesOf(document), (std::vector<std::u16string>{u"Ground floor", u"First floor", u"Bracket"}));
    for (KVXAppSection* s : document.sections()) {
        EXPECT_TRUE(s->descriptorRead());
        EXPECT_EQ(s->foundCount(), int32_t(s->toolkitSection()->resourceCount()));
    }
    document.unregisterMessageHandler(&manifestAvailable);
    document.unregisterMessageHandler(&documentReady);
}

TEST(HostDocumentTest, AListenerThatStopsAStepStopsTheLoad)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("sample.kvx");
    writeSamplePackage(KVXString(path.c_str()), KVXString());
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

TEST(HostDocumentTest, AProtectedPackageAsksForItsPassword)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("locked.kvx");
    writeSamplePackage(KVXString(path.c_str()), KVXString(u"op3n sesame"));
    {
        HostDocument document;
        EXPECT_KVX_THROW(document.load(KVXString(path.c_str())), KVXCore::KVXIOException, u"Password required");
        EXPECT_EQ(document.sectionCount(), 0u);
    }
    {
        HostDocument document;
        PasswordGiver wrong(u"guess");
        document.registerMessageHandler(&wrong);
        EXPECT_KVX_THROW(document.load(KVXString(path.c_str())), KVXCore::KVXIOException, u"Wrong password");
        EXPECT_EQ(wrong.asked, HostDocument::kPasswordAttempts);
        document.unregisterMessageHandler(&wrong);
    }
    HostDocument document;
    PasswordGiver right(u"op3n sesame");
    document.registerMessageHandler(&right);
    ASSERT_TRUE(document.load(KVXString(path.c_str())));
    EXPECT_EQ(right.asked, 1);
    EXPECT_EQ(document.sectionCount(), 3u);
    document.unregisterMessageHandler(&right);
}

// Every resource's bytes but the descriptors', by section title and resource title.
static std::map<std::u16string, std::string> resourceBytes(HostDocument& document)
{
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
    double plotOrder = 0;
    for (KVXAppSection* s : reopened.sections())
        EXPECT_EQ(s->toolkitSection()->plotOrder(), ++plotOrder);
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
    ASSERT_TRUE(streams && streams->valid());
    EXPECT_EQ(wide(streams->get()->mimeType()), u"application/x-y3d");
    const std::u16string entry = wide(streams->get()->href());
    EXPECT_EQ(entry.substr(entry.size() - 4), u".y3d");
}
