/*
 * Runs the file transfers, read-write lock, event and id registry from several threads at once.
 * Promises, joins and short sleeps put the threads into the wanted order, and results are checked
 * after the joins or while a thread is known to hold a lock. Transfers follow one path: an async
 * call returns a ticket, the caller waits on it and then releases it.
 */
#include "PixloreTestSupport.h"

#include "pixlore/posix/WinSynchronization.h"
#include "pixlore/posix/WindowsRunTime.h"
#include "pixlore/runtime/IdRegistry.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace Pixlore;
using PixloreTest::pathSpecifier;
using PixloreTest::readFile;
using PixloreTest::ScratchFolder;

namespace {

// Time for a started thread to reach its blocking call before the main thread goes on.
const auto kSettle = std::chrono::milliseconds(50);

} // namespace

// Threads that write their own stripes of one file, with several transfers in
// flight each, leave exactly the bytes written.
TEST(RunTimeThreads, ConcurrentTransfersOnOneFile)
{
    std::unique_ptr<WindowsRunTime> runTime(createRunTime());
    ScratchFolder folder;
    std::string path = folder.file("shared.bin");
    FileSpecifier spec = pathSpecifier(path);
    int32_t file = runTime->createFileForWrite(&spec);
    ASSERT_GT(file, 0);
    const int kThreads = 6, kStripes = 40, kStripeBytes = 4096;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            // Each buffer must outlive its transfer. Growth of the outer vector moves the inner
            // ones without moving their bytes, so pointers already handed to writeFileAsync stay
            // valid.
            std::vector<std::vector<char>> buffers;
            std::vector<FileIOTicket*> tickets;
            for (int s = 0; s < kStripes; ++s) {
                buffers.emplace_back(kStripeBytes, char('A' + (t * kStripes + s) % 26));
                // Stripes of the threads are interleaved: thread 2, stripe 1 starts at (1 * 6 + 2)
                // * 4096 = 32768.
                uint32_t offset = uint32_t((s * kThreads + t) * kStripeBytes);
                tickets.push_back(runTime->writeFileAsync(buffers.back().data(), kStripeBytes, offset, 0, file));
            }
            for (FileIOTicket* ticket : tickets) {
                EXPECT_TRUE(ticket->waitForever());
                runTime->releaseTicket(ticket);
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    runTime->closeFile(file);

    std::string bytes = readFile(path);
    // 6 * 40 * 4096 = 983040 bytes, with no gap and nothing past the last stripe.
    ASSERT_EQ(bytes.size(), size_t(kThreads * kStripes * kStripeBytes));
    for (int t = 0; t < kThreads; ++t)
        for (int s = 0; s < kStripes; ++s) {
            size_t offset = size_t((s * kThreads + t) * kStripeBytes);
            ASSERT_EQ(bytes.substr(offset, kStripeBytes), std::string(kStripeBytes, char('A' + (t * kStripes + s) % 26)));
        }

    // Readers on separate files of the same run time, side by side.
    int32_t reading = runTime->openFileForRead(&spec);
    // The readers share one file id, and each passes its own offset.
    std::vector<std::future<bool>> readers;
    for (int t = 0; t < kThreads; ++t)
        readers.push_back(std::async(std::launch::async, [&, t] {
            std::vector<char> buffer(kStripeBytes);
            FileIOTicket* ticket = runTime->readFileAsync(buffer.data(), kStripeBytes, uint32_t(t * kStripeBytes), 0, reading);
            bool done = ticket->waitForever();
            runTime->releaseTicket(ticket);
            // The first six stripes are stripe 0 of each thread, so thread 1 expects 'A' + 40 %
            // 26, which is 'O'.
            return done && buffer[0] == char('A' + (t * kStripes) % 26);
        }));
    for (std::future<bool>& reader : readers)
        EXPECT_TRUE(reader.get());
    runTime->closeFile(reading);
}

// With every ticket held, the next transfer sleeps until one is released,
// and the release wakes it.
TEST(RunTimeThreads, TheTicketAfterTheLastWaitsForARelease)
{
    std::unique_ptr<WindowsRunTime> runTime(createRunTime());
    ScratchFolder folder;
    FileSpecifier spec = pathSpecifier(folder.file("pool.tmp"));
    int32_t file = runTime->createTemporaryFile(&spec);
    char byte = 'x';
    std::vector<FileIOTicket*> held;
    // Takes every ticket; none goes back until the main thread releases one below.
    for (int i = 0; i < WindowsRunTime::kTicketCount; ++i)
        held.push_back(runTime->writeFileAsync(&byte, 1, uint32_t(i), 0, file));

    std::atomic<bool> issued{false};
    std::thread late([&] {
        FileIOTicket* ticket = runTime->writeFileAsync(&byte, 1, 500, 0, file);
        issued = true;
        EXPECT_TRUE(ticket->waitForever());
        runTime->releaseTicket(ticket);
    });
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(issued);
    // Waits for the transfer to end before its ticket goes back for reuse.
    held.back()->waitForever();
    runTime->releaseTicket(held.back());
    // Dropped from the list so that the loop at the end does not release it twice.
    held.pop_back();
    late.join();
    EXPECT_TRUE(issued);
    for (FileIOTicket* ticket : held)
        runTime->releaseTicket(ticket);
    // The late byte at offset 500 makes the file 501 bytes long, which holds as long as
    // kTicketCount is at most 501.
    EXPECT_EQ(runTime->setFileSize(file, -1), 501);
    runTime->closeFile(file);
}

// A lock that cannot be had within the time limit is reported as refused.
TEST(RunTimeThreads, RefusedLocksAreReported)
{
    WinReadWriteLock lock;
    std::promise<void> locked, done;
    // The read lock is held on another thread until done is set, so the write attempts below meet
    // a foreign holder.
    std::thread reader([&] {
        EXPECT_TRUE(lock.readLock(-1));
        locked.set_value();
        done.get_future().wait();
        lock.readUnlock();
    });
    locked.get_future().wait();
    EXPECT_FALSE(lock.writeLock(0));
    // A refusal may come late but not before the 30 milliseconds are over, hence the steady clock.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(lock.writeLock(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_TRUE(lock.readLock(0)); // readers share
    lock.readUnlock();
    done.set_value();
    // The join must come before writeLock(0), which does not wait for a reader that is still
    // letting go.
    reader.join();

    EXPECT_TRUE(lock.writeLock(0));
    std::thread other([&] {
        EXPECT_FALSE(lock.readLock(0));
        EXPECT_FALSE(lock.readLock(20));
        EXPECT_FALSE(lock.writeLock(0));
    });
    other.join();
    // This thread should be asleep in writeLock when the main thread unlocks, and must then be
    // granted the lock.
    std::thread waiter([&] {
        EXPECT_TRUE(lock.writeLock(5000));
        lock.writeUnlock();
    });
    std::this_thread::sleep_for(kSettle);
    lock.writeUnlock();
    waiter.join();
}

TEST(RunTimeThreads, EventWakesWaiters)
{
    WinEvent event;
    std::vector<std::thread> waiters;
    std::atomic<int> woken{0};
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            EXPECT_TRUE(event.wait(5000));
            ++woken;
        });
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(woken, 0);
    // One set has to let all four waiters through. Their limit of 5000 ms turns a lost wake into a
    // failed check instead of a hang.
    event.set(true);
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken, 4);
}

TEST(RunTimeThreads, RegistryUnderItsLock)
{
    IdRegistry registry;
    // Called before any thread starts, so they all find the lock in place.
    registry.ensureLock();
    static int objects[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                registry.lock();
                int32_t id = registry.add(&objects[t]);
                // Letting go between add and find gives the other threads a chance to add and
                // remove; the id must still lead to this thread's object.
                registry.unlock();
                registry.lock();
                EXPECT_EQ(registry.find(id), &objects[t]);
                EXPECT_NE(registry.remove(id), nullptr);
                registry.unlock();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(registry.getCount(), 0);
    registry.lock();
    // Removed ids must be used again: without that, the 8000 earlier adds would have pushed this
    // id far beyond 4.
    EXPECT_LE(registry.add(&objects[0]), 4); // at most four ids were ever live at once
    registry.unlock();
}
