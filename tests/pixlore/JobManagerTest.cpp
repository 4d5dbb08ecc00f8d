#include "PagingTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstring>

using namespace Pixlore;
using PixloreTest::expectRaises;
using PixloreTest::PagingFixture;
using PixloreTest::TestJob;

namespace {

const int32_t kBlock = 16384;

class JobManagerTest : public PagingFixture {
protected:
    // A table of rows x columns pages, every page written with its pattern.
    PageTableId writtenTable(int32_t rows, int32_t columns, int32_t pageBytes, int32_t tag)
    {
        PageTableId table = manager->createPageTable(rows, columns, pageBytes);
        for (int32_t row = 0; row < rows; ++row)
            for (int32_t column = 0; column < columns; ++column) {
                manager->allocatePage(table, row, column);
                std::vector<char> page = pagePattern(pageBytes, tag, row, column, 1);
                manager->writePage(table, PageId{row, column}, page.data());
            }
        return table;
    }

    static bool holdsRow(const void* buffer, int32_t pageBytes, int32_t tag, int32_t row, int32_t columns,
                         int32_t generation = 1)
    {
        for (int32_t column = 0; column < columns; ++column) {
            std::vector<char> page = pagePattern(pageBytes, tag, row, column, generation);
            if (std::memcmp(static_cast<const char*>(buffer) + column * pageBytes, page.data(), page.size()) != 0)
                return false;
        }
        return true;
    }

    static void fillRow(void* buffer, int32_t pageBytes, int32_t tag, int32_t row, int32_t columns, int32_t generation)
    {
        for (int32_t column = 0; column < columns; ++column) {
            std::vector<char> page = pagePattern(pageBytes, tag, row, column, generation);
            std::memcpy(static_cast<char*>(buffer) + column * pageBytes, page.data(), page.size());
        }
    }
};

} // namespace

// With a budget of F units left, a job that cannot have its 40 gets the first
// of 20, 14, 10, 5 and 4 that F exceeds, or F itself.
TEST_F(JobManagerTest, TheBufferLadder)
{
    struct Case {
        int32_t freeUnits;
        int32_t granted;
    } cases[] = {{40, 40}, {41, 40}, {25, 20}, {15, 14}, {11, 10}, {6, 5}, {5, 4}, {3, 3}, {1, 1}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.freeUnits);
        manager->setMemoryLimit(test.freeUnits * 16);
        TestJob job(manager.get(), kBlock, 1, 40);
        const JobBuffer* view = job.acquireBuffer();
        EXPECT_EQ(view->units, test.granted);
        EXPECT_EQ(view->unitBytes, kBlock);
        ASSERT_NE(view->buffer, nullptr);
        std::memset(view->buffer, 1, size_t(view->units) * kBlock); // all of it is there
    }
}

TEST_F(JobManagerTest, MemoryLimits)
{
    EXPECT_EQ(manager->setMemoryLimit(1600), 100);
    EXPECT_EQ(manager->getMemoryLimit(), 1600);
    // Less than one block is one block, not the default budget.
    EXPECT_EQ(manager->setMemoryLimit(8), 1);
    EXPECT_EQ(manager->getMemoryLimit(), 16);
    EXPECT_GT(manager->setMemoryLimit(0), 1);
    // A manager never told a limit takes the default when a job first needs memory.
    TemporaryPagingAndJobManager fresh(&runTime);
    EXPECT_EQ(fresh.getMemoryLimit(), 0);
    TestJob job(&fresh, kBlock, 1, 2);
    EXPECT_EQ(job.acquireBuffer()->units, 2);
    EXPECT_GT(fresh.getMemoryLimit(), 0);
}

// Units smaller than a block still get whole blocks.
TEST_F(JobManagerTest, UnitsThatAreNotWholeBlocksRoundUp)
{
    manager->setMemoryLimit(1024);
    TestJob job(manager.get(), 4096, 1, 3);
    const JobBuffer* view = job.acquireBuffer();
    ASSERT_EQ(view->units, 3);
    std::memset(view->buffer, 7, 3 * 4096);
    EXPECT_EQ(manager->getFreeUnits(kBlock), 63);
}

// No budget at all and nobody to give memory back: one unit beyond the
// budget keeps the job going instead of waiting without end.
TEST_F(JobManagerTest, AJobWithNoBudgetAndNoOneToWaitForStillGetsAUnit)
{
    manager->setMemoryLimit(16);
    TestJob job(manager.get(), 2 * kBlock, 1, 4);
    const JobBuffer* view = job.acquireBuffer();
    EXPECT_EQ(view->units, 1);
    ASSERT_NE(view->buffer, nullptr);
    std::memset(view->buffer, 0, 2 * kBlock);
}

// Memory held by another job of the same thread cannot come back while the
// thread waits: the second job goes on at once with a unit beyond the budget.
TEST_F(JobManagerTest, AJobNeverWaitsForItsOwnThread)
{
    manager->setMemoryLimit(4 * 16);
    TestJob holder(manager.get(), kBlock, 1, 4);
    ASSERT_EQ(holder.acquireBuffer()->units, 4);
    TestJob nested(manager.get(), kBlock, 1, 4);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(nested.acquireBuffer()->units, 1);
    // A wait for a release would have lasted the whole bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(TemporaryPagingAndJobManager::kStarvedWaits *
                                        TemporaryPagingAndJobManager::kStarvedWaitMilliseconds / 2));
}

TEST_F(JobManagerTest, APartialBufferGrowsWhenBudgetReturns)
{
    manager->setMemoryLimit(25 * 16);
    std::unique_ptr<TestJob> hog(new TestJob(manager.get(), kBlock, 1, 10));
    EXPECT_EQ(hog->acquireBuffer()->units, 10);
    TestJob job(manager.get(), kBlock, 1, 40);
    EXPECT_EQ(job.acquireBuffer()->units, 14);
    job.releaseBuffer();
    hog.reset();
    EXPECT_EQ(job.acquireBuffer()->units, 20);
    EXPECT_EQ(manager->getFreeUnits(kBlock), 5);
}

TEST_F(JobManagerTest, ReleasedBuffersAreTakenBackOnlyUnderPressureWithManyJobs)
{
    manager->setMemoryLimit(10 * 16);
    TestJob first(manager.get(), kBlock, 1, 4), second(manager.get(), kBlock, 1, 4);
    first.acquireBuffer();
    const JobBuffer* view = second.acquireBuffer();
    void* kept = view->buffer;
    second.releaseBuffer(); // two jobs: kept for the next band
    EXPECT_EQ(view->buffer, kept);
    EXPECT_EQ(manager->getFreeUnits(kBlock), 2);
    EXPECT_EQ(second.acquireBuffer()->buffer, kept);
    TestJob third(manager.get(), kBlock, 1, 2);
    third.acquireBuffer();
    second.releaseBuffer(); // three jobs, fewer than five units free
    EXPECT_EQ(view->buffer, nullptr);
    EXPECT_EQ(manager->getFreeUnits(kBlock), 4);
    EXPECT_EQ(manager->getJobCount(), 3);
}

// A budget of three pages for bands of eight: the job works in pieces of the
// buffer it gets, and every page comes back as it was written.
TEST_F(JobManagerTest, PagesWrittenUnderASmallMemoryLimitComeBackByteIdentical)
{
    manager->setMemoryLimit(3 * 16);
    const int32_t rows = 5, columns = 8;
    PageTableId table = manager->createPageTable(rows, columns, kBlock);
    for (int32_t pass = 0; pass < 2; ++pass) {
        TestJob job(manager.get(), kBlock, rows, columns);
        for (int32_t row = 0; row < rows; ++row) {
            const JobBuffer* view = job.acquireBuffer();
            ASSERT_EQ(view->units, 2); // the ladder's share that three free pages exceed
            for (int32_t column = 0; column < columns; column += view->units) {
                int32_t count = std::min(view->units, columns - column);
                std::vector<PageId> ids = rowIds(row, column, count);
                if (pass == 0) {
                    for (int32_t page = 0; page < count; ++page) {
                        std::vector<char> bytes = pagePattern(kBlock, 8, row, column + page, 1);
                        std::memcpy(static_cast<char*>(view->buffer) + page * kBlock, bytes.data(), bytes.size());
                    }
                    manager->writePages(table, ids.data(), count, view->buffer);
                    continue;
                }
                std::memset(view->buffer, 0, size_t(count) * kBlock);
                manager->readPages(table, count, ids.data(), view->buffer);
                for (int32_t page = 0; page < count; ++page) {
                    std::vector<char> bytes = pagePattern(kBlock, 8, row, column + page, 1);
                    ASSERT_EQ(std::memcmp(static_cast<char*>(view->buffer) + page * kBlock, bytes.data(),
                                          bytes.size()), 0)
                        << row << " " << column + page;
                }
            }
            job.releaseBuffer();
        }
    }
    EXPECT_EQ(manager->getFreeUnits(kBlock), 3);
}

// Three bands: band 1 is read ahead while band 0 is worked on, band 2 while
// band 1 is; every row is read once. The view always shows the band.
TEST_F(JobManagerTest, AThreeBandJobReadsTheNextBandAhead)
{
    PageTableId table = writtenTable(3, 4, kBlock, 1);
    TestJob job(manager.get(), kBlock, 3, 4);
    runTime.forget();
    size_t readsAfter[3];
    for (int32_t row = 0; row < 3; ++row) {
        const JobBuffer* view = job.acquireBuffer();
        ASSERT_EQ(view->units, 4);
        std::vector<PageId> ids = rowIds(row, 0, 4);
        manager->readPages(table, 4, ids.data(), view->buffer);
        EXPECT_TRUE(holdsRow(view->buffer, kBlock, 1, row, 4)) << row;
        readsAfter[row] = runTime.reads().size();
        job.releaseBuffer();
    }
    EXPECT_EQ(readsAfter[0], 2u);
    EXPECT_EQ(readsAfter[1], 3u);
    EXPECT_EQ(readsAfter[2], 3u);
    std::vector<PixloreTest::WatchedRunTime::Transfer> reads = runTime.reads();
    EXPECT_EQ(reads[1].offset, 4 * kBlock); // row 1, into the second buffer
    EXPECT_NE(reads[1].buffer, reads[0].buffer);
    EXPECT_EQ(reads[2].buffer, reads[0].buffer);
}

// A job that finds no room for its band gives up its read ahead first.
TEST_F(JobManagerTest, ASecondBufferGoesBeforeTheBand)
{
    PageTableId table = writtenTable(3, 4, kBlock, 7);
    manager->setMemoryLimit(8 * 16);
    TestJob reading(manager.get(), kBlock, 3, 4), other(manager.get(), kBlock, 1, 4), third(manager.get(), kBlock, 1, 1);
    const JobBuffer* view = reading.acquireBuffer();
    std::vector<PageId> ids = rowIds(0, 0, 4);
    manager->readPages(table, 4, ids.data(), view->buffer); // row 1 is read ahead
    EXPECT_EQ(manager->getFreeUnits(kBlock), 0);
    reading.releaseBuffer(); // three jobs and no room: the band buffer goes back
    EXPECT_EQ(other.acquireBuffer()->units, 4);
    view = reading.acquireBuffer();
    EXPECT_EQ(view->units, 4);
    ids = rowIds(1, 0, 4);
    manager->readPages(table, 4, ids.data(), view->buffer);
    EXPECT_TRUE(holdsRow(view->buffer, kBlock, 7, 1, 4));
}

TEST_F(JobManagerTest, TwoBandAndReversedJobsNeverReadAhead)
{
    PageTableId table = writtenTable(3, 4, kBlock, 2);
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        int32_t bands = reversed ? 3 : 2;
        TestJob job(manager.get(), kBlock, bands, 4, reversed);
        runTime.forget();
        for (int32_t step = 0; step < bands; ++step) {
            int32_t row = reversed ? 2 - step : step;
            const JobBuffer* view = job.acquireBuffer();
            std::vector<PageId> ids = rowIds(row, 0, 4);
            manager->readPages(table, 4, ids.data(), view->buffer);
            EXPECT_TRUE(holdsRow(view->buffer, kBlock, 2, row, 4));
            ASSERT_EQ(runTime.reads().size(), size_t(step + 1));
            EXPECT_EQ(runTime.reads().back().buffer, view->buffer);
            job.releaseBuffer();
        }
    }
}

// A row written while it was being read ahead is read again; a request for
// the same row and columns of another table is not served from the read ahead.
TEST_F(JobManagerTest, AReadAheadNeverServesStaleOrForeignPages)
{
    PageTableId table = writtenTable(4, 2, kBlock, 3);
    PageTableId other = writtenTable(4, 2, kBlock, 4);
    TestJob job(manager.get(), kBlock, 4, 2);
    const JobBuffer* view = job.acquireBuffer();
    std::vector<PageId> ids = rowIds(0, 0, 2);
    manager->readPages(table, 2, ids.data(), view->buffer); // row 1 is read ahead
    std::vector<char> newer(2 * kBlock);
    fillRow(newer.data(), kBlock, 3, 1, 2, 2);
    ids = rowIds(1, 0, 2);
    manager->writePages(table, ids.data(), 2, newer.data());
    view = job.acquireBuffer();
    manager->readPages(table, 2, ids.data(), view->buffer);
    EXPECT_TRUE(holdsRow(view->buffer, kBlock, 3, 1, 2, 2));
    ids = rowIds(2, 0, 2);
    view = job.acquireBuffer();
    manager->readPages(table, 2, ids.data(), view->buffer); // row 3 is read ahead
    EXPECT_TRUE(holdsRow(view->buffer, kBlock, 3, 2, 2));
    ids = rowIds(3, 0, 2);
    view = job.acquireBuffer();
    manager->readPages(other, 2, ids.data(), view->buffer);
    EXPECT_TRUE(holdsRow(view->buffer, kBlock, 4, 3, 2));
}

// Bands written from the job's buffer are written behind: the job carries
// on in the second buffer, and every band lands where it belongs.
TEST_F(JobManagerTest, BandsAreWrittenBehind)
{
    PageTableId table = manager->createPageTable(3, 4, kBlock);
    TestJob job(manager.get(), kBlock, 3, 4);
    std::vector<void*> buffers;
    for (int32_t row = 0; row < 3; ++row) {
        const JobBuffer* view = job.acquireBuffer();
        ASSERT_EQ(view->units, 4);
        buffers.push_back(view->buffer);
        fillRow(view->buffer, kBlock, 5, row, 4, 1);
        std::vector<PageId> ids = rowIds(row, 0, 4);
        manager->writePages(table, ids.data(), 4, view->buffer);
        job.releaseBuffer();
    }
    EXPECT_NE(buffers[1], buffers[0]);
    EXPECT_EQ(buffers[2], buffers[0]);
    std::vector<char> bytes(4 * kBlock);
    for (int32_t row = 0; row < 3; ++row) {
        std::vector<PageId> ids = rowIds(row, 0, 4);
        manager->readPages(table, 4, ids.data(), bytes.data());
        EXPECT_TRUE(holdsRow(bytes.data(), kBlock, 5, row, 4)) << row;
    }
    // A write behind that fails raises and hands nothing over.
    runTime.fails = [](const PixloreTest::WatchedRunTime::Transfer& transfer) { return transfer.writing; };
    const JobBuffer* view = job.acquireBuffer();
    void* before = view->buffer;
    std::vector<PageId> ids = rowIds(0, 0, 4);
    expectRaises<FileIOException>(5, [&] { manager->writePages(table, ids.data(), 4, view->buffer); });
    runTime.fails = nullptr;
    EXPECT_EQ(job.acquireBuffer()->buffer, before);
}

// Each band read, changed and written back, as pasting does: the read ahead
// and the write behind share the second buffer without mixing bands up.
TEST_F(JobManagerTest, ReadChangeAndWriteBackEveryBand)
{
    const int32_t rows = 6;
    PageTableId table = writtenTable(rows, 3, kBlock, 6);
    TestJob job(manager.get(), kBlock, rows, 3);
    for (int32_t row = 0; row < rows; ++row) {
        const JobBuffer* view = job.acquireBuffer();
        std::vector<PageId> ids = rowIds(row, 0, 3);
        manager->readPages(table, 3, ids.data(), view->buffer);
        ASSERT_TRUE(holdsRow(view->buffer, kBlock, 6, row, 3)) << row;
        fillRow(view->buffer, kBlock, 6, row, 3, 2);
        manager->writePages(table, ids.data(), 3, view->buffer);
        job.releaseBuffer();
    }
    std::vector<char> bytes(3 * kBlock);
    for (int32_t row = 0; row < rows; ++row) {
        std::vector<PageId> ids = rowIds(row, 0, 3);
        manager->readPages(table, 3, ids.data(), bytes.data());
        EXPECT_TRUE(holdsRow(bytes.data(), kBlock, 6, row, 3, 2)) << row;
    }
}

TEST_F(JobManagerTest, JobsComeAndGo)
{
    std::unique_ptr<TestJob> job(new TestJob(manager.get(), kBlock, 3, 4));
    EXPECT_GT(job->getId(), 0);
    EXPECT_EQ(job->getJobManager(), manager.get());
    EXPECT_EQ(manager->getJobCount(), 1);
    int64_t free = manager->getFreeUnits(kBlock);
    job->acquireBuffer();
    EXPECT_EQ(manager->getFreeUnits(kBlock), free - 4);
    job.reset();
    EXPECT_EQ(manager->getJobCount(), 0);
    EXPECT_EQ(manager->getFreeUnits(kBlock), free);
    // Jobs still registered when the manager goes give their memory back.
    TestJob* left = new TestJob(manager.get(), kBlock, 1, 2);
    left->acquireBuffer();
    manager.reset();
    EXPECT_EQ(left->getId(), -1);
    delete left; // its manager is gone; it must not reach it
}
