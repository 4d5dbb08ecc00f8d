/*
 * Exercises the thumbnail pool and its job on TestSection sheets. Most pool tests follow one path:
 * create, start, enqueue, wait on the pool's counters, stop, and then look at the sheet and at
 * takeFinished. A Gate on a sheet holds its job midway, so that stop or a second request meets a
 * job that is certainly running. The ThumbnailJob tests use a ThumbThread directly on the test's
 * thread. enqueue takes a bare pointer, so a sheet has to live until the pool has stopped.
 */
#include "ThumbnailTestSupport.h"

#include "QuillsetEditor/thumbnails/DiskResource.h"
#include "QuillsetEditor/thumbnails/ThumbThread.h"
#include "QuillsetEditor/thumbnails/ThumbsThreadPoolImp.h"

#include <chrono>
#include <future>

using namespace ThumbnailTest;
using KVXCore::KVXString;
namespace Role = KVXToolkit::KVXResourceRole;

namespace {

class ThumbnailPool : public ::testing::Test {
protected:
    void SetUp() override { image = makeImage(folder, "sheet.png", "-size 300x200 gradient:red-blue"); }

    // Waits until the pool is done with count requests.
    static void awaitServed(ThumbsThreadPoolImp& pool, size_t count)
    {
        // servedCount runs up over the pool's whole life and also counts requests that were
        // refused. There is no time limit: a request that is never served hangs the test.
        while (pool.servedCount() < count)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    Folder folder;
    std::string image;
    ImagingLibrary library{true};
};

std::unique_ptr<TestSection> rasterSheet(const char16_t* name, const std::string& image)
{
    std::unique_ptr<TestSection> section(new TestSection(name));
    section->addOfRole(Role::kRasterOverlay, image);
    section->addOfRole(Role::kDescriptor);
    return section;
}

} // namespace

TEST_F(ThumbnailPool, ARasterSheetGetsItsThumbnailOnThePoolThreads)
{
    std::unique_ptr<ThumbsThreadPoolImp> pool(static_cast<ThumbsThreadPoolImp*>(ThumbsThreadPool::Create()));
    ASSERT_TRUE(pool->start(true));
    auto sheet = rasterSheet(u"sheet1", image);
    pool->enqueue(sheet.get());
    awaitServed(*pool, 1);
    // The sheet is declared after the pool and so destroyed first; without stop here the pool
    // could still hold its pointer.
    pool->stop();

    auto thumbnails = sheet->thumbnails();
    ASSERT_EQ(thumbnails.size(), 1u);
    KVXToolkit::KVXImageResource* thumbnail = thumbnails[0];
    EXPECT_EQ(utf8(thumbnail->title()), "Thumbnail Preview");
    EXPECT_EQ(utf8(thumbnail->mimeType()), "image/png");
    EXPECT_EQ(thumbnail->extents()[2], 256);
    // 300x200 shrinks to a width of 256, and 200 * 256 / 300 = 170.7 is rounded to 171.
    EXPECT_EQ(thumbnail->extents()[3], 171);
    EXPECT_EQ(thumbnail->colorDepth(), 24);
    EXPECT_EQ(thumbnail->transform()[0], 1);
    EXPECT_EQ(thumbnail->transform()[5], 1);
    std::vector<ThumbsThreadPoolImp::Finished> finished = pool->takeFinished();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].sectionName, KVXString(u"sheet1"));
    EXPECT_EQ(finished[0].outcome, ThumbnailOutcome::kMade);
    // The name was asked on the monitor's thread and on the job's: two pool
    // threads, neither the host's.
    EXPECT_EQ(sheet->nameThreads.size(), 2u);
    EXPECT_EQ(sheet->nameThreads.count(std::this_thread::get_id()), 0u);
    // The local copy is gone; the thumbnail's file lives with the resource.
    ASSERT_EQ(sheet->extractedFiles().size(), 1u);
    EXPECT_FALSE(exists(sheet->extractedFiles()[0]));
    auto* disk = dynamic_cast<DiskResource<KVXToolkit::KVXImageResource>*>(thumbnail);
    ASSERT_NE(disk, nullptr);
    const std::string thumbnailFile = utf8(disk->file().name());
    EXPECT_NE(thumbnailFile.find("/gen_thumb"), std::string::npos);
    std::unique_ptr<KVXCore::KVXInputStream> bytes(thumbnail->getInputStream(false));
    ASSERT_TRUE(bytes);
    char signature[8] = {};
    EXPECT_EQ(bytes->read(signature, 8), 8u);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    bytes.reset();
    sheet.reset();
    EXPECT_FALSE(exists(thumbnailFile));
}

// Three refusals: streaming graphics beside the raster image, no resources at all, and markup
// without an image. Each counts as served, yet no job starts.
TEST_F(ThumbnailPool, SheetsWithOtherContentGetNoJob)
{
    std::unique_ptr<ThumbsThreadPoolImp> pool(static_cast<ThumbsThreadPoolImp*>(ThumbsThreadPool::Create()));
    ASSERT_TRUE(pool->start(true));
    auto graphics = rasterSheet(u"graphics", image);
    graphics->addOfRole(Role::k2DStreamingGraphics);
    TestSection bare(u"bare");
    TestSection markupOnly(u"markup");
    markupOnly.addOfRole(Role::k2DVectorMarkup);
    pool->enqueue(graphics.get());
    pool->enqueue(&bare);
    pool->enqueue(&markupOnly);
    awaitServed(*pool, 3);
    pool->stop();
    EXPECT_EQ(pool->startedCount(), 0u);
    EXPECT_TRUE(pool->takeFinished().empty());
    EXPECT_EQ(graphics->extractions, 0);
}

TEST_F(ThumbnailPool, StopCancelsTheRunningJobAndReturnsAfterIt)
{
    std::unique_ptr<ThumbsThreadPoolImp> pool(static_cast<ThumbsThreadPoolImp*>(ThumbsThreadPool::Create()));
    ASSERT_TRUE(pool->start(true));
    Gate gate;
    auto sheet = rasterSheet(u"slow", image);
    sheet->gate = &gate;
    pool->enqueue(sheet.get());
    gate.awaitArrivals(1);
    // stop blocks until the job ends, and the job waits for the gate that this thread opens, so
    // stop needs a thread of its own.
    std::future<void> stopping = std::async(std::launch::async, [&] { pool->stop(); });
    // The timeout shows that stop is still waiting for the held job. The 50 ms also let it place
    // its cancel before the gate opens; otherwise the job could finish and leave a thumbnail.
    EXPECT_EQ(stopping.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    gate.open();
    stopping.get();
    EXPECT_TRUE(sheet->thumbnails().empty());
    EXPECT_TRUE(pool->takeFinished().empty());
    ASSERT_EQ(sheet->extractedFiles().size(), 1u);
    EXPECT_FALSE(exists(sheet->extractedFiles()[0]));
    EXPECT_EQ(pool->runningCount(), 0u);
}

TEST_F(ThumbnailPool, StopLeavesQueuedRequestsUnserved)
{
    std::unique_ptr<ThumbsThreadPoolImp> pool(static_cast<ThumbsThreadPoolImp*>(ThumbsThreadPool::Create()));
    ASSERT_TRUE(pool->start(true));
    Gate gate;
    auto first = rasterSheet(u"first", image);
    first->gate = &gate;
    auto second = rasterSheet(u"second", image);
    auto third = rasterSheet(u"third", image);
    pool->enqueue(first.get());
    gate.awaitArrivals(1);
    // The monitor waits in the core pool with the second; the third queues.
    pool->enqueue(second.get());
    pool->enqueue(third.get());
    // A count of 1 means the monitor has taken the second request and just the third is left, so
    // the order of events is fixed before stop is called.
    while (pool->queuedCount() != 1)
        std::this_thread::yield();
    std::future<void> stopping = std::async(std::launch::async, [&] { pool->stop(); });
    // stop puts an entry of its own into the queue, which raises the count to 2. Waiting for it
    // makes sure that stop has begun before the gate lets the first job go on.
    while (pool->queuedCount() != 2)
        std::this_thread::yield();
    gate.open();
    stopping.get();
    // The first job was not cancelled here, unlike in the test above: it ends normally after stop
    // has begun. The second had left the queue already, and the test leaves its outcome open.
    EXPECT_EQ(first->thumbnails().size(), 1u);
    EXPECT_EQ(third->extractions, 0);
    EXPECT_TRUE(third->thumbnails().empty());
    EXPECT_EQ(pool->runningCount(), 0u);
    // Accepted after the stop, never served.
    pool->enqueue(third.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(third->extractions, 0);
}

TEST_F(ThumbnailPool, ADuplicateRequestWhileItsJobRunsIsRefused)
{
    std::unique_ptr<ThumbsThreadPoolImp> pool(static_cast<ThumbsThreadPoolImp*>(ThumbsThreadPool::Create()));
    ASSERT_TRUE(pool->start(true));
    Gate gate;
    auto sheet = rasterSheet(u"twice", image);
    sheet->gate = &gate;
    pool->enqueue(sheet.get());
    gate.awaitArrivals(1);
    pool->enqueue(sheet.get());
    // The count reaches 1 while the first job still stands at the gate, so the request served is
    // the refused duplicate.
    awaitServed(*pool, 1);
    EXPECT_EQ(pool->startedCount(), 1u);
    gate.open();
    awaitServed(*pool, 2);
    pool->stop();
    EXPECT_EQ(sheet->thumbnails().size(), 1u);
    EXPECT_EQ(sheet->extractions, 1);
}

TEST_F(ThumbnailPool, StopWithoutMonitorOnlyStops)
{
    std::unique_ptr<ThumbsThreadPoolImp> pool(static_cast<ThumbsThreadPoolImp*>(ThumbsThreadPool::Create()));
    auto sheet = rasterSheet(u"sheet", image);
    // Before start the queue is not ready: the request is lost quietly.
    pool->enqueue(sheet.get());
    EXPECT_EQ(pool->queuedCount(), 0u);
    // false readies the queue without starting a monitor; a stop then has no monitor to wait for
    // and must still return.
    ASSERT_TRUE(pool->start(false));
    pool->stop();
    pool->startMonitor();
    pool->stop();
    pool->enqueue(sheet.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sheet->extractions, 0);
    // The queue still accepts requests after a stop. The count of 1 is this request alone: the one
    // from before start was lost, and the stops left no entry behind.
    EXPECT_EQ(pool->queuedCount(), 1u);
}

TEST_F(ThumbnailPool, ManySheetsOneAfterAnother)
{
    std::unique_ptr<ThumbsThreadPoolImp> pool(static_cast<ThumbsThreadPoolImp*>(ThumbsThreadPool::Create()));
    ASSERT_TRUE(pool->start(true));
    std::vector<std::unique_ptr<TestSection>> sheets;
    for (int i = 0; i < 12; ++i) {
        const std::u16string name = u"sheet" + std::u16string(1, char16_t(u'a' + i));
        sheets.push_back(rasterSheet(name.c_str(), image));
        pool->enqueue(sheets.back().get());
    }
    // stop leaves queued requests unserved, so all twelve have to be served first.
    awaitServed(*pool, sheets.size());
    pool->stop();
    for (auto& sheet : sheets)
        EXPECT_EQ(sheet->thumbnails().size(), 1u);
    EXPECT_EQ(pool->takeFinished().size(), sheets.size());
}

// The job on its own, run on the test's thread.
class ThumbnailJob : public ThumbnailPool {};

// A job holds back until release. cancel has to end that wait too, or run would never return here;
// the handler still hears of the end, though nothing was extracted.
TEST_F(ThumbnailJob, CancelledBeforeReleaseStillReportsItsEnd)
{
    auto sheet = rasterSheet(u"early", image);
    ThumbThread job(sheet.get());
    ASSERT_TRUE(job.isUsable());
    FinishedSpy spy;
    job.registerMessageHandler(&spy);
    job.cancel();
    job.run();
    EXPECT_TRUE(job.waitDone());
    EXPECT_TRUE(job.hasExited());
    EXPECT_EQ(spy.names, std::vector<std::string>{"early"});
    EXPECT_EQ(sheet->extractions, 0);
}

TEST_F(ThumbnailJob, CancelledAfterTheThumbnailWasAddedKeepsItWithoutAMessage)
{
    auto sheet = rasterSheet(u"late", image);
    ThumbThread job(sheet.get());
    FinishedSpy spy;
    job.registerMessageHandler(&spy);
    // The hook runs inside job.run, right after the thumbnail is added: too late to undo it, yet
    // early enough to hold back the message.
    sheet->afterAdd = [&] { job.cancel(); };
    job.release();
    job.run();
    EXPECT_EQ(sheet->thumbnails().size(), 1u);
    EXPECT_TRUE(spy.names.empty());
}

TEST_F(ThumbnailJob, AFailingImagingCallAddsNothingAndCleansUp)
{
    // Built with false, this takes the place of the fixture's library for the length of the test
    // and makes the imaging call fail.
    ImagingLibrary none(false);
    auto sheet = rasterSheet(u"failing", image);
    ThumbThread job(sheet.get());
    FinishedSpy spy;
    job.registerMessageHandler(&spy);
    job.release();
    job.run();
    EXPECT_TRUE(sheet->thumbnails().empty());
    EXPECT_EQ(spy.names, std::vector<std::string>{"failing"});
    ASSERT_EQ(sheet->extractedFiles().size(), 1u);
    EXPECT_FALSE(exists(sheet->extractedFiles()[0]));
}

TEST_F(ThumbnailJob, TheLastRasterImageWinsAndMarkupIsIgnored)
{
    TestSection sheet(u"two");
    sheet.addOfRole(Role::kRasterOverlay, image);
    sheet.addOfRole(Role::kNMXMarkup);
    sheet.addOfRole(u"markup private");
    ThumbThread job(&sheet);
    // The constructor alone decides: neither job here is released or run. Markup roles beside the
    // raster image, even a private one, keep the sheet usable, while a font rules it out.
    EXPECT_TRUE(job.isUsable());
    EXPECT_EQ(utf8(job.image()->href()), "image.png");
    TestSection other(u"other");
    other.addOfRole(Role::kRasterOverlay, image);
    other.addOfRole(Role::kFont);
    EXPECT_FALSE(ThumbThread(&other).isUsable());
}

TEST(ThumbnailResource, TheDiskFileGoesWithTheResource)
{
    Folder folder;
    const std::string path = folder.file("gen_thumb_x");
    std::ofstream(path) << "bytes";
    {
        // The inner block ends the resource's life. in is declared after it and therefore closes
        // first, before the file is deleted.
        DiskResource<KVXToolkit::KVXImageResource> resource(
            KVXCore::KVXFile(path.c_str()), true, KVXString(u"t"), KVXString(u"thumbnail"), KVXString(u"image/png"),
            KVXString(), KVXString(), KVXString(), KVXString());
        std::unique_ptr<KVXCore::KVXInputStream> in(resource.getInputStream(false));
        ASSERT_TRUE(in);
        char text[5] = {};
        EXPECT_EQ(in->read(text, 5), 5u);
        EXPECT_EQ(std::string(text, 5), "bytes");
    }
    EXPECT_FALSE(exists(path));
    // Already gone: nothing happens.
    { DiskResource<KVXToolkit::KVXResource> again(KVXCore::KVXFile(path.c_str()), true, KVXString(u"t"),
                                                  KVXString(u"thumbnail"), KVXString(u"image/png"), KVXString()); }
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(ThumbThread::isPngThumbnailType(KVXString(u"img/png")));
    EXPECT_TRUE(ThumbThread::isPngThumbnailType(KVXString(u"image/png")));
    EXPECT_FALSE(ThumbThread::isPngThumbnailType(KVXString(u"image/jpeg")));
}

TEST_F(ThumbnailPool, DeletingAPoolThatWasNotStoppedStopsItFirst)
{
    auto sheet = rasterSheet(u"orphan", image);
    Gate gate;
    sheet->gate = &gate;
    std::unique_ptr<ThumbsThreadPoolImp> pool(static_cast<ThumbsThreadPoolImp*>(ThumbsThreadPool::Create()));
    ASSERT_TRUE(pool->start(true));
    pool->enqueue(sheet.get());
    gate.awaitArrivals(1);
    // reset blocks until the held job ends, so another thread opens the gate; the 20 ms give the
    // pool time to cancel the job first, hence no thumbnail.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.open();
    });
    pool.reset();
    opener.join();
    EXPECT_TRUE(sheet->thumbnails().empty());
}
