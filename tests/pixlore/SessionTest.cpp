/*
 * Exercises the single global session: creating and releasing it, sizing its paging volumes,
 * choosing a codec for a file, registering images, and who owns the objects handed to it. Each
 * test creates its session through the fixture, which points the paging at a scratch folder and
 * releases whatever session is left at the end. Stub codecs with preset answers and a resolver
 * that counts its deletions make the session's decisions visible. Setters that return the previous
 * object are checked through that return value.
 */
#include "CodecTestSupport.h"
#include "ImageTestSupport.h"
#include "PixloreTestSupport.h"

#include "pixlore/paging/DelayLoadPageSystem.h"
#include "pixlore/paging/DirectReadPagingSystem.h"
#include "pixlore/images/ImageRep.h"
#include "pixlore/session/PIXLORESession.h"
#include "pixlore/paging/PagingFileExtentTable.h"
#include "pixlore/images/StaticImage.h"
#include "pixlore/runtime/SessionCallbacks.h"
#include "pixlore/paging/TemporaryPagingAndJobManager.h"
#include "pixlore/codecs/SideFileResolver.h"

#include <sys/statvfs.h>

using namespace Pixlore;
using CodecTest::StubCodec;
using PixloreTest::expectRaises;
using PixloreTest::pathSpecifier;
using PixloreTest::ScratchFolder;

namespace {

using TestImage = StaticImage;

// Adds one to the caller's counter when destroyed, so a test can tell whether the session deleted
// it after the object itself is gone. It resolves nothing.
class CountedResolver : public SideFileResolver {
public:
    explicit CountedResolver(int& deleted) : _deleted(deleted) {}
    ~CountedResolver() override { ++_deleted; }
    bool resolve(ImageFormatCodec*, const FileSpecifier&, const StringBuffer&, FileSpecifier&) override
    {
        return false;
    }
    bool resolveReference(ImageFormatCodec*, const FileSpecifier&, const FileSpecifier&, FileSpecifier&) override
    {
        return false;
    }

private:
    int& _deleted;
};

// Offers no volume; the test needs only its address, to follow where the session passes it.
class NoProvider : public PagingVolumeProvider {
public:
    int32_t requestVolume(int32_t, FileSpecifier&, int64_t&) override { return 0; }
};

class NoMonitor : public ProgressMonitor {
public:
    bool progress(int32_t, int32_t) override { return true; }
};

int64_t freeBytes(const std::string& folder)
{
    struct statvfs figures;
    statvfs(folder.c_str(), &figures);
    return int64_t(figures.f_bavail) * int64_t(figures.f_frsize);
}

// createSession hands back a session that already exists, so one left over from another test would
// quietly be used in place of a new one; SetUp stops the test in that case. TearDown can run
// without a session, since releasing twice is harmless.
class Session : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PIXLORESession::getSession(), nullptr); }
    void TearDown() override { PIXLORESession::releaseSession(); }

    PIXLORESession* create(int64_t bytes = 0)
    {
        // The size travels as an unsigned low half and a signed high half: 1 << 33 becomes 0 and
        // 2, and -5 becomes 4294967291 and -1.
        PIXLORESession* session = PIXLORESession::createSession(pathSpecifier(folder.path()), uint32_t(bytes),
                                                                int32_t(uint64_t(bytes) >> 32));
        session->setMemoryLimit(1024);
        return session;
    }
    static TemporaryPagingAndJobManager* manager(PIXLORESession* session)
    {
        return dynamic_cast<TemporaryPagingAndJobManager*>(session->getJobManager());
    }
    static int64_t firstVolumeSize(PIXLORESession* session)
    {
        // A fresh volume is a single free extent, so its size is the volume's size. This holds
        // only before pages are allocated.
        return manager(session)->getPagingVolume(0)->getExtents()[0].size;
    }

    // A member outlives TearDown, so the folder is still there while the session is being
    // released.
    ScratchFolder folder;
};

} // namespace

TEST_F(Session, OneSessionAtATime)
{
    PIXLORESession* session = create(1 << 20);
    EXPECT_EQ(PIXLORESession::getSession(), session);
    ScratchFolder other;
    // With a session open both arguments are ignored, which the unchanged size of the first volume
    // confirms.
    EXPECT_EQ(PIXLORESession::createSession(pathSpecifier(other.file("ignored")), 5, 0), session);
    EXPECT_EQ(firstVolumeSize(session), 1 << 20);
    PIXLORESession::releaseSession();
    EXPECT_EQ(PIXLORESession::getSession(), nullptr);
    PIXLORESession::releaseSession();
    EXPECT_EQ(PIXLORESession::getSession(), nullptr);
}

TEST_F(Session, TheFirstPagingVolumeTakesThreeQuartersOfTheFreeSpaceUnlessSized)
{
    // Zero and negative sizes ask for the default. 8 GiB has a low half of 0, so it would pass for
    // unsized if the high half were lost.
    for (int64_t bytes : {int64_t(0), int64_t(-5), int64_t(1) << 33}) {
        SCOPED_TRACE(bytes);
        PIXLORESession* session = create(bytes);
        // The free space is measured after the volume was made, so this agrees only if making the
        // volume does not use up the space it offers.
        double expected = bytes > 0 ? double(bytes) : 0.75 * double(freeBytes(folder.path()));
        EXPECT_NEAR(double(firstVolumeSize(session)), expected, 0.01 * expected + 1);
        PIXLORESession::releaseSession();
    }
}

TEST_F(Session, APagingFileThatCannotBeMadeLeavesNoSession)
{
    expectRaises<FileIOException>(1, [&] {
        PIXLORESession::createSession(pathSpecifier(folder.file("missing/folder")), 0, 0);
    });
    EXPECT_EQ(PIXLORESession::getSession(), nullptr);
    // A failed creation must not stand in the way of the next one.
    PIXLORESession* session = create();
    EXPECT_TRUE(session->addPagingVolume(pathSpecifier(folder.path()), 4096));
    // Creating a session raises when its folder is missing, but adding a volume to an open session
    // just answers false and leaves the count at 2.
    EXPECT_FALSE(session->addPagingVolume(pathSpecifier(folder.file("missing/folder")), 0));
    EXPECT_EQ(manager(session)->getPagingVolumeCount(), 2);
    EXPECT_EQ(addSessionPagingVolume(nullptr), session->getPagingManager());
    EXPECT_EQ(manager(session)->getPagingVolumeCount(), 3);
    PIXLORESession::releaseSession();
    EXPECT_EQ(addSessionPagingVolume(nullptr), nullptr);
}

TEST_F(Session, CodecsOfAnotherInterfaceAreRefused)
{
    PIXLORESession* session = create();
    StubCodec three(",3,0,1,0,0068,0002,Old,TESTBUILD"), five(",5,0,1,0,0068,0002,New,TESTBUILD");
    EXPECT_FALSE(session->registerCodec(&three));
    EXPECT_FALSE(session->registerCodec(&five));
    EXPECT_EQ(session->getCodecCount(), 0);
    // The eleventh codec goes past the capacity of 10 and makes it grow to 20. The session stores
    // the addresses without copying the codecs, as getCodec(0) shows.
    std::vector<StubCodec> codecs(11);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(session->registerCodec(&codecs[size_t(i)]));
    EXPECT_EQ(session->getCodecCapacity(), 10);
    EXPECT_TRUE(session->registerCodec(&codecs[10]));
    EXPECT_EQ(session->getCodecCapacity(), 20);
    EXPECT_TRUE(session->registerCodec(&codecs[0])); // twice is allowed
    // Eleven codecs plus the repeated one, so valid indexes run from 0 to 11 and those on either
    // side give null.
    EXPECT_EQ(session->getCodecCount(), 12);
    EXPECT_EQ(session->getCodec(0), &codecs[0]);
    EXPECT_EQ(session->getCodec(-1), nullptr);
    EXPECT_EQ(session->getCodec(12), nullptr);
    FormatCodecApiVersionInterface four;
    EXPECT_TRUE(session->isCodecApiCompatible(four));
}

TEST_F(Session, FindCodecAsksOrdinaryCodecsFirstAndFallbacksTwice)
{
    PIXLORESession* session = create();
    int deleted = 0;
    CountedResolver* resolver = new CountedResolver(deleted);
    session->setFileResolver(resolver);
    FileSpecifier file = pathSpecifier(folder.file("image"));
    ImageFormatCodec* chosen = nullptr;
    EXPECT_EQ(session->findCodec(file, chosen), 2);

    // Answer 0 is a full match, 1 an unsupported variant, 2 no match and 3 a damaged file.
    // Ordinary codecs are asked first, and any answer but 2 settles the search. Fallbacks follow,
    // first looking for a 0 and then for a 1. In the fourth row the ordinary codec says 2 and the
    // fallbacks 1 and 2, so the first fallback wins after three identifications: the second look
    // reuses the answers. A fallback's 3 is returned without choosing a codec, as the last row
    // shows.
    struct Case {
        const char* name;
        std::vector<std::pair<bool, int32_t>> codecs; // fallback, answer
        int32_t result;
        int chosen; // -1: none
        int asked;  // identifications made; each codec is asked at most once
    } cases[] = {
        {"a damaged file wins at once", {{false, 3}, {false, 0}, {true, 0}}, 3, 0, 1},
        {"ordinary codecs before fallbacks", {{true, 0}, {false, 2}, {false, 1}}, 1, 2, 2},
        {"a fallback's full match", {{false, 2}, {true, 1}, {false, 2}, {true, 0}}, 0, 3, 4},
        {"then a fallback's unsupported variant", {{true, 1}, {false, 2}, {true, 2}}, 1, 0, 3},
        {"no match: the last answer", {{false, 2}, {true, 3}}, 3, -1, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PIXLORESession::releaseSession();
        session = create();
        session->setFileResolver(new CountedResolver(deleted));
        std::vector<StubCodec> codecs(test.codecs.size());
        for (size_t i = 0; i < codecs.size(); ++i) {
            codecs[i].fallback = test.codecs[i].first;
            codecs[i].answer = test.codecs[i].second;
            session->registerCodec(&codecs[i]);
        }
        // Cleared so that a codec chosen in an earlier round cannot pass for this round's result.
        chosen = nullptr;
        EXPECT_EQ(session->findCodec(file, chosen), test.result);
        EXPECT_EQ(chosen, test.chosen < 0 ? nullptr : &codecs[size_t(test.chosen)]);
        int asked = 0;
        for (const StubCodec& codec : codecs) {
            asked += codec.identifyCalls;
            if (codec.identifyCalls > 0) {
                EXPECT_EQ(codec.lastResolver, session->getSideFileResolver());
            }
        }
        EXPECT_EQ(asked, test.asked);
    }
}

TEST_F(Session, TheImageLoadModeChangesOnlyWithoutImages)
{
    PIXLORESession* session = create();
    EXPECT_EQ(session->getImageLoadMode(), 0);
    session->setImageLoadMode(2);
    TestImage first, second;
    session->registerImage(&first);
    session->registerImage(&second);
    EXPECT_GT(first.getRegistryId(), 0);
    EXPECT_NE(first.getRegistryId(), second.getRegistryId());
    EXPECT_EQ(session->getImageCount(), 2);
    // The image registered last comes first.
    EXPECT_EQ(session->getImageAt(0), &second);
    EXPECT_EQ(session->getImageAt(2), nullptr);
    try {
        session->setImageLoadMode(1);
        ADD_FAILURE() << "nothing was raised";
    } catch (PIXLOREException* raised) {
        // Exceptions are thrown as pointers, so the caught object is handed to an owner before the
        // checks.
        CaughtException owned(raised);
        EXPECT_NE(dynamic_cast<PIXLORESettingsException*>(raised), nullptr);
        EXPECT_EQ(raised->getCode(), 0);
        EXPECT_STREQ(raised->getMessage().data(), "Must be called before loading any images");
    }
    // The refused call leaves the earlier mode in force.
    EXPECT_EQ(session->getImageLoadMode(), 2);
    PixloreTest::ForeignImage plain;
    session->registerImage(&plain); // not an ImageImp: ignored
    session->unregisterImage(&first);
    session->unregisterImage(&second);
    // Removing an image twice does nothing. The count of 0 that follows also shows that the plain
    // image was never entered.
    session->unregisterImage(&second);
    EXPECT_EQ(session->getImageCount(), 0);
    session->setImageLoadMode(1);
    EXPECT_EQ(session->getImageLoadMode(), 1);
}

TEST_F(Session, SettingsAndServices)
{
    PIXLORESession* session = create();
    int32_t major, minor, third, fourth, fifth;
    EXPECT_EQ(session->getVersion(major, minor, third, fourth, fifth), 68);
    EXPECT_EQ((std::vector<int32_t>{major, minor, third, fourth, fifth}), (std::vector<int32_t>{4, 0, 2, 0, 68}));
    EXPECT_EQ(session->getSourceRetention(), 1);
    session->setSourceRetention(2);
    EXPECT_EQ(session->getSourceRetention(), 2);
    EXPECT_TRUE(session->areDirectTileReadsEnabled());
    session->setDirectTileReadsDisabled(true);
    EXPECT_FALSE(session->areDirectTileReadsEnabled());
    session->setMemoryLimit(3200);
    EXPECT_EQ(session->getMemoryLimit(), 3200);
    NoMonitor monitor;
    EXPECT_EQ(session->setProgressMonitor(&monitor), nullptr);
    EXPECT_EQ(session->getProgressMonitor(), &monitor);
    // Taking the monitor out again matters because it is a local, gone before TearDown releases
    // the session; the provider below is taken out likewise.
    EXPECT_EQ(session->setProgressMonitor(nullptr), &monitor);
    NoProvider provider;
    EXPECT_EQ(session->setPagingVolumeProvider(&provider), nullptr);
    // The manager returns the provider that was given to the session, so the session must have
    // passed it on.
    EXPECT_EQ(manager(session)->setPagingVolumeProvider(nullptr), &provider); // handed on
    EXPECT_NE(session->getRunTime(), nullptr);
    EXPECT_NE(session->getSessionLock(), nullptr);
    DelayLoadPageSystem* delayLoad = session->getDelayLoadPageSystem();
    EXPECT_EQ(session->getDelayLoadPageSystem(), delayLoad);
    DirectReadPagingSystem* directRead = session->getDirectReadPagingSystem();
    EXPECT_EQ(session->getDirectReadPagingSystem(), directRead);
    EXPECT_EQ(delayLoad->getInvalidPageTable(), session->getPagingManager()->getInvalidPageTable());
}

TEST_F(Session, TheSessionDeletesOnlyTheResolverItHolds)
{
    int deleted = 0;
    PIXLORESession* session = create();
    CountedResolver* first = new CountedResolver(deleted);
    CountedResolver* second = new CountedResolver(deleted);
    EXPECT_EQ(session->setFileResolver(first), nullptr);
    // A replaced resolver goes back to the caller undeleted. Releasing the session then deletes
    // only the second, so the test has to delete the first itself.
    EXPECT_EQ(session->setFileResolver(second), first);
    PIXLORESession::releaseSession();
    EXPECT_EQ(deleted, 1);
    delete first;
    EXPECT_EQ(deleted, 2);
}
