/*
 * Checks the mutex, semaphore, signal, atomic counter and thread classes one at a time, including
 * what they throw when used out of order. The locks and the signal need init() before use and
 * refuse a second one. Blocking is tested with a helper thread that raises a signal once it gets
 * through: a short wait that times out means it is blocked, while wait(0) has no limit and expects
 * it to come. A signal holds at most one pending raise and gives it to a single wait, which the
 * signal and semaphore tests build on.
 */
#include "tests/kvxcore/TestSupport.h"

#include "kvxcore/threads/Atomic.h"
#include "kvxcore/threads/Mutex.h"
#include "kvxcore/threads/Semaphore.h"
#include "kvxcore/threads/Signal.h"
#include "kvxcore/threads/Thread.h"

#include <functional>
#include <thread>
#include <vector>

using namespace KVXCore;

namespace {

// Long enough that a thread which could go on has gone on; short enough to keep the run quick.
const uint32_t kBlockedMs = 20;

// Pairs a call with its name, which SCOPED_TRACE prints so that a failure inside the loops tells
// which call it was.
struct SyncCall {
    const char* name;
    std::function<void(KVXSynchronization&)> call;
};

const std::vector<SyncCall> kSyncCalls = {
    {"lock", [](KVXSynchronization& s) { s.lock(); }},
    {"trylock", [](KVXSynchronization& s) { s.trylock(); }},
    {"unlock", [](KVXSynchronization& s) { s.unlock(); }},
};

// Every call on a lock that was never initialised, or was destroyed, raises instead of blocking.
template <typename Exception>
void expectRefusedUntilInitialized(KVXSynchronization& never, KVXSynchronization& destroyed,
                                   const char16_t* message)
{
    // Gives this lock a full life first, so the loop covers both ways of being unusable: never set
    // up and already torn down.
    destroyed.init();
    destroyed.destroy();
    for (KVXSynchronization* sync : {&never, &destroyed}) {
        for (const SyncCall& c : kSyncCalls) {
            SCOPED_TRACE(c.name);
            EXPECT_KVX_THROW(c.call(*sync), Exception, message);
        }
    }
}

} // namespace

TEST(MutexTest, RefusesUseWhenNotInitialized)
{
    KVXThreadMutex never, destroyed;
    expectRefusedUntilInitialized<KVXUnexpectedException>(never, destroyed, u"Mutex not initialized");
}

TEST(MutexTest, InitTwiceThrowsAndInitAfterDestroyWorks)
{
    KVXThreadMutex mutex;
    mutex.init();
    EXPECT_KVX_THROW(mutex.init(), KVXUnexpectedException, u"Mutex already initialized");
    mutex.destroy();
    mutex.init();
    EXPECT_TRUE(mutex.trylock());
    mutex.unlock();
}

TEST(MutexTest, IsRecursiveAndExcludesOtherThreads)
{
    KVXThreadMutex mutex;
    mutex.init();
    // The attempt has to come from another thread, because the mutex is recursive and the owner's
    // own trylock would succeed. A successful attempt is undone at once, so the probe leaves the
    // mutex as it was.
    auto tryElsewhere = [&mutex] {
        bool entered = false;
        std::thread other([&] {
            entered = mutex.trylock();
            if (entered)
                mutex.unlock();
        });
        other.join();
        return entered;
    };

    mutex.lock();
    // Now held twice by this thread, so it takes two unlocks before another thread can enter: the
    // depth goes 2, 1, 0 and the probe answers false, false, true.
    EXPECT_TRUE(mutex.trylock());
    EXPECT_FALSE(tryElsewhere());
    mutex.unlock();
    EXPECT_FALSE(tryElsewhere()) << "still held once";
    mutex.unlock();
    EXPECT_TRUE(tryElsewhere());
}

TEST(MutexTest, SerialisesUpdatesFromManyThreads)
{
    KVXThreadMutex mutex;
    mutex.init();
    // Deliberately not atomic: only the mutex keeps the 4 * 2000 additions from overwriting each
    // other.
    int64_t total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                mutex.lock();
                ++total;
                mutex.unlock();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(total, 8000);
}

TEST(SemaphoreTest, RefusesUseWhenNotInitialized)
{
    KVXSemaphore never(2), destroyed(2);
    expectRefusedUntilInitialized<KVXIllegalStateException>(never, destroyed, u"Semaphore not initialized");
}

TEST(SemaphoreTest, InitChecks)
{
    KVXSemaphore twice(1);
    twice.init();
    EXPECT_KVX_THROW(twice.init(), KVXIllegalStateException, u"Semaphore already initialized");

    for (int32_t count : {0, -1, INT32_MIN}) {
        SCOPED_TRACE(count);
        // The constructor accepts a count below 1; it is init() that refuses it. The semaphore
        // then still counts as uninitialised, which the lock() below confirms.
        KVXSemaphore empty(count);
        EXPECT_KVX_THROW(empty.init(), KVXUnexpectedException, u"Failed to initialize semaphore");
        EXPECT_KVX_THROW(empty.lock(), KVXIllegalStateException, u"Semaphore not initialized");
    }
}

TEST(SemaphoreTest, TrylockNeverSucceedsEvenWhenFree)
{
    KVXSemaphore semaphore(3);
    semaphore.init();
    EXPECT_KVX_THROW(semaphore.trylock(), KVXNotImplementedException,
                     u"This feature is not available on Win32 systems");
    // The failed try took nothing: all three counts are still there.
    semaphore.lock();
    semaphore.lock();
    semaphore.lock();
}

namespace {

// Takes one count on another thread and tells whether that had to wait for a release by us.
bool lockWaitsForUnlock(KVXSemaphore& semaphore)
{
    KVXSignal taken;
    taken.init();
    std::thread taker([&] {
        semaphore.lock();
        taken.raise();
    });
    // False means the taker got a free count at once; true means it was still blocked after the
    // short wait.
    bool waited = !taken.wait(kBlockedMs);
    // Leaves the count as it was on entry in both cases. At 0 the release goes to the blocked
    // taker, and otherwise it gives back the count the taker took.
    semaphore.unlock();
    if (waited) {
        EXPECT_TRUE(taken.wait(0));
    }
    taker.join();
    return waited;
}

} // namespace

TEST(SemaphoreTest, CountsInitialAndMaximum)
{
    KVXSemaphore semaphore(2);
    semaphore.init();
    semaphore.lock();
    semaphore.lock();
    // Both counts are taken, so a third lock has to wait. The helper leaves the count at 0 again.
    EXPECT_TRUE(lockWaitsForUnlock(semaphore));

    // Releases beyond the maximum are not kept.
    semaphore.unlock();
    semaphore.unlock();
    semaphore.unlock();
    semaphore.lock();
    semaphore.lock();
    // The three releases take the count to 1, 2 and again 2, and the two locks bring it back to 0.
    // Had the third release been kept, one count would be left and the taker would not wait.
    EXPECT_TRUE(lockWaitsForUnlock(semaphore));
}

TEST(SignalTest, RefusesUseWhenNotInitialized)
{
    KVXSignal signal;
    EXPECT_KVX_THROW(signal.wait(1), KVXIllegalStateException, u"Signal not initialized");
    EXPECT_KVX_THROW(signal.raise(), KVXIllegalStateException, u"Signal not initialized");
    signal.init();
    EXPECT_KVX_THROW(signal.init(), KVXIllegalStateException, u"Signal already initialized");
}

TEST(SignalTest, TimedWaitOnUnraisedSignalTimesOut)
{
    KVXSignal signal;
    signal.init();
    EXPECT_FALSE(signal.wait(10));
}

TEST(SignalTest, EarlyRaisesAreConsumedByOneWait)
{
    KVXSignal signal;
    signal.init();
    signal.raise();
    // Raises do not add up: the second finds the signal already raised, so one wait succeeds and
    // the next times out.
    signal.raise();
    EXPECT_TRUE(signal.wait(kBlockedMs));
    EXPECT_FALSE(signal.wait(kBlockedMs));
    signal.raise();
    EXPECT_TRUE(signal.wait(0));
}

TEST(SignalTest, UntimedWaitReturnsOnRaiseFromAnotherThread)
{
    KVXSignal signal;
    signal.init();
    // The raise may come before or after the wait begins. Both orders work, because an early raise
    // stays pending until a wait takes it.
    std::thread raiser([&] { signal.raise(); });
    EXPECT_TRUE(signal.wait(0));
    raiser.join();
}

TEST(SignalTest, OneRaiseReleasesOneWaiter)
{
    KVXSignal signal;
    KVXSignal woke;
    signal.init();
    woke.init();
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        // Each waiter raises woke only after its own wait has returned, so woke tells how many
        // were let go.
        waiters.emplace_back([&] {
            signal.wait(0);
            woke.raise();
        });
    }
    signal.raise();
    EXPECT_TRUE(woke.wait(0));
    EXPECT_FALSE(woke.wait(kBlockedMs)) << "a single raise released both waiters";
    // The first raise is known to be consumed by now, since woke has come once. Raising twice
    // without that wait in between could merge into one raise and leave a waiter stuck.
    signal.raise();
    EXPECT_TRUE(woke.wait(0));
    for (std::thread& t : waiters)
        t.join();
}

TEST(AtomicCounterTest, AddsAndSubtractsOneReturningTheNewValue)
{
    struct Case {
        int32_t start, incremented, decremented;
    };
    // The limits wrap around: one more than INT32_MAX gives INT32_MIN, and one less than INT32_MIN
    // gives INT32_MAX.
    const Case cases[] = {
        {0, 1, -1},
        {-1, 0, -2},
        {INT32_MAX, INT32_MIN, INT32_MAX - 1},
        {INT32_MIN, INT32_MIN + 1, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        int32_t counter = c.start;
        EXPECT_EQ(atomicIncrement(&counter), c.incremented);
        EXPECT_EQ(counter, c.incremented);
        counter = c.start;
        EXPECT_EQ(atomicDecrement(&counter), c.decremented);
        EXPECT_EQ(counter, c.decremented);
    }
}

TEST(AtomicCounterTest, LosesNoUpdateUnderContention)
{
    int32_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&counter, t] {
            for (int i = 0; i < 5000; ++i) {
                // Odd threads go down and up again for a net 0 per pass, even threads go up twice.
                // Two even threads with 5000 passes of +2 give the expected 20000.
                if (t % 2)
                    atomicDecrement(&counter);
                else
                    atomicIncrement(&counter);
                atomicIncrement(&counter);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 20000);
}

TEST(ThreadTest, PlatformIsOfTheNTKind)
{
    EXPECT_FALSE(isWindows9x());
}

TEST(ThreadTest, KillSuspendAndResumeAreNotSupported)
{
    const std::vector<std::pair<const char*, std::function<void(KVXThread&)>>> calls = {
        {"kill", [](KVXThread& t) { t.kill(); }},
        {"suspend", [](KVXThread& t) { t.suspend(); }},
        {"resume", [](KVXThread& t) { t.resume(); }},
    };
    // Has no worker and is never started, so the refusal does not depend on a running thread.
    KVXThread thread(nullptr);
    for (const auto& c : calls) {
        SCOPED_TRACE(c.first);
        EXPECT_KVX_THROW(c.second(thread), KVXNotImplementedException, u"Not supported");
    }
}

TEST(ThreadTest, UnstartedThreadJoinsAtOnce)
{
    KVXThread thread(nullptr);
    // Neither call may block or throw when there is no thread to wait for, however often join() is
    // repeated.
    thread.join();
    thread.join();
}
