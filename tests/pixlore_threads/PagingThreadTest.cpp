#include "PagingTestSupport.h"

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

using namespace Pixlore;
using PixloreTest::PagingFixture;
using PixloreTest::TestJob;

namespace {

const int32_t kBlock = 16384;

using PagingThreads = PagingFixture;

} // namespace

// A job that finds the whole budget taken waits for it and is woken when the
// holder gives it back, getting its whole band rather than a stopgap unit.
TEST_F(PagingThreads, AStarvingJobIsWokenByARelease)
{
    manager->setMemoryLimit(4 * 16);
    std::unique_ptr<TestJob> holder(new TestJob(manager.get(), kBlock, 1, 4));
    ASSERT_EQ(holder->acquireBuffer()->units, 4);
    std::promise<void> started;
    std::future<int32_t> granted = std::async(std::launch::async, [&] {
        TestJob waiting(manager.get(), kBlock, 1, 4);
        started.set_value();
        return waiting.acquireBuffer()->units;
    });
    started.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    holder.reset();
    EXPECT_EQ(granted.get(), 4);
}

// Threads page their own tables through jobs, with read-ahead and
// write-behind, while others write pages of one shared tile row at once:
// everything lands where it belongs, and the shared row gets one extent.
TEST_F(PagingThreads, JobsAndWritersOnSeveralThreads)
{
    const int32_t rows = 5, columns = 3;
    PageTableId shared = manager->createPageTable(1, 8, kBlock);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int32_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            PageTableId table = manager->createPageTable(rows, columns, kBlock);
            TestJob job(manager.get(), kBlock, rows, columns);
            for (int32_t generation = 1; generation <= 2; ++generation)
                for (int32_t row = 0; row < rows; ++row) {
                    const JobBuffer* view = job.acquireBuffer();
                    std::vector<PageId> ids = rowIds(row, 0, columns);
                    if (generation == 2) {
                        manager->readPages(table, columns, ids.data(), view->buffer);
                        for (int32_t column = 0; column < columns; ++column) {
                            std::vector<char> page = pagePattern(kBlock, t, row, column, 1);
                            if (std::memcmp(static_cast<char*>(view->buffer) + column * kBlock, page.data(),
                                            size_t(kBlock)) != 0)
                                ++wrong;
                        }
                    }
                    for (int32_t column = 0; column < columns; ++column) {
                        std::vector<char> page = pagePattern(kBlock, t, row, column, generation);
                        std::memcpy(static_cast<char*>(view->buffer) + column * kBlock, page.data(), size_t(kBlock));
                    }
                    manager->writePages(table, ids.data(), columns, view->buffer);
                    job.releaseBuffer();
                }
        });
    for (int32_t column = 0; column < 8; ++column)
        threads.emplace_back([&, column] {
            std::vector<char> page = pagePattern(kBlock, 9, 0, column, 1);
            manager->writePage(shared, PageId{0, column}, page.data());
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    std::vector<char> row(8 * size_t(kBlock));
    std::vector<PageId> ids = rowIds(0, 0, 8);
    manager->readPages(shared, 8, ids.data(), row.data());
    for (int32_t column = 0; column < 8; ++column) {
        std::vector<char> page = pagePattern(kBlock, 9, 0, column, 1);
        EXPECT_EQ(std::memcmp(row.data() + column * kBlock, page.data(), size_t(kBlock)), 0) << column;
    }
    // One extent for the shared row, one per row of each job's table, and the free rest.
    EXPECT_EQ(manager->getPagingVolume(0)->getExtents().size(), size_t(1 + 4 * rows + 1));
}
