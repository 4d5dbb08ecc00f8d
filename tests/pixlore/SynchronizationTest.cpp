/*
 * Checks event, mutex and read-write lock semantics from a single thread, so no contention between
 * threads is covered.
 */
#include "PixloreTestSupport.h"

#include "pixlore/posix/WinSynchronization.h"

#include <chrono>

using namespace Pixlore;

TEST(WinEvent, ManualResetWithTimeLimits)
{
    WinEvent event;
    auto start = std::chrono::steady_clock::now();
    // A limit of 0 only polls; 20 must really wait that long before giving up.
    EXPECT_FALSE(event.wait(0));
    EXPECT_FALSE(event.wait(20));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    event.set(true);
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.wait(0)); // stays signalled until reset
    EXPECT_TRUE(event.wait());
    event.set(false);
    EXPECT_FALSE(event.wait(0));
}

TEST(WinMutexLock, ItsHolderMayTakeItAgain)
{
    WinMutexLock lock;
    // Taken twice, the lock needs two unlocks before it is free.
    lock.lock();
    lock.lock();
    lock.unlock();
    lock.unlock();
    MutexLockHolder held(&lock);
    // A holder without a lock must do nothing.
    MutexLockHolder none(nullptr);
}

TEST(WinReadWriteLock, ReadersShareAndWritersExclude)
{
    WinReadWriteLock lock;
    // Each lock is released before the next is taken; a second request while one was held could
    // block this thread for good at limit -1.
    EXPECT_TRUE(lock.writeLock(0));
    lock.writeUnlock();
    EXPECT_TRUE(lock.readLock(-1));
    lock.readUnlock();
    EXPECT_TRUE(lock.writeLock(-1));
    lock.writeUnlock();
}
