/*
 * Checks a pool that runs worker objects on a fixed number of threads: how it refuses misuse, how
 * handing over a job waits while no thread is free, how a throwing worker leaves its thread
 * usable, and how destruction waits for the threads. Jobs are lambdas wrapped in a worker, and
 * they report through signals and atomics that the test thread waits on before it looks at the
 * results. A wait of 0 has no time limit, so a job that fails to run shows up as a hang. Workers
 * that run must stay alive until the pool has been destroyed.
 */
#include "tests/kvxcore/TestSupport.h"

#include "kvxcore/threads/Signal.h"
#include "kvxcore/threads/ThreadPool.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace KVXCore;

namespace {

// Limit for waits that are expected to time out. With a correct pool the signal cannot come, so a
// slow machine can hide a failure but not cause one.
const uint32_t kBlockedMs = 20;

// The caller owns the controller that run() returns. A bare ControllerPtr(...) statement deletes
// it at once, perhaps while the job still runs, so the tests rely on a dropped controller not
// cancelling its job.
typedef std::unique_ptr<KVXThreadPool::Controller> ControllerPtr;

class FunctionWorker : public KVXThreadWorker {
public:
    explicit FunctionWorker(std::function<void()> job) : _job(std::move(job)) {}
    void begin() override { _job(); }

private:
    std::function<void()> _job;
};

// A signal throws from wait() and raise() until init() has run, so doing it in the constructor
// lets tests declare several in one line.
struct InitializedSignal : KVXSignal {
    InitializedSignal() { init(); }
};

// Counts the threads it was touched on as they exit, after every thread_local of theirs is gone.
struct ExitProbe {
    // Atomic because several pool threads can exit together. The counter has to outlive every
    // thread that points to it.
    std::atomic<int>* exited = nullptr;
    ~ExitProbe()
    {
        if (exited)
            exited->fetch_add(1);
    }
};
thread_local ExitProbe tProbe;

// Holds workers until the given number of them run at the same time.
class Rendezvous {
public:
    explicit Rendezvous(int parties) : _waiting(parties) {}
    // Exactly as many calls as parties are allowed. With 3 parties the count goes 2, 1, 0 and the
    // last caller wakes the others; a fourth call would make it -1 and wait forever, since only 0
    // satisfies the condition.
    void arrive()
    {
        std::unique_lock<std::mutex> hold(_guard);
        if (--_waiting == 0)
            _all.notify_all();
        _all.wait(hold, [this] { return _waiting == 0; });
    }

private:
    std::mutex _guard;
    std::condition_variable _all;
    int _waiting;
};

} // namespace

TEST(ThreadPoolTest, UseBeforeInitAndBadInit)
{
    KVXThreadPool pool;
    // Never actually run, so it may be declared after the pool here.
    FunctionWorker idle([] {});
    EXPECT_KVX_THROW(pool.run(&idle), KVXIllegalStateException, u"Thread pool not initialized");
    EXPECT_KVX_THROW(pool.init(0), KVXInvalidArgumentException, u"Thread count must be greater than zero");
    // A refused init leaves the pool usable for a proper one.
    EXPECT_KVX_THROW(pool.run(&idle), KVXIllegalStateException, u"Thread pool not initialized");
    pool.init(1);
    EXPECT_KVX_THROW(pool.init(1), KVXIllegalStateException, u"Thread pool already initialized");
    EXPECT_KVX_THROW(pool.run(nullptr), KVXNullPointerException, u"Worker must not be null");
}

TEST(ThreadPoolTest, NeverInitializedPoolDestructsCleanly)
{
    for (int i = 0; i < 3; ++i)
        KVXThreadPool pool;
}

TEST(ThreadPoolTest, WithOneThreadSecondRunWaitsForFirstToFinish)
{
    InitializedSignal gate, firstStarted, secondReturned, secondDone;
    std::atomic<bool> firstFinished{false};
    std::atomic<bool> secondSawFirstFinished{false};
    // Occupies the only thread until the gate opens and sets its flag last, so the second worker
    // sees true only if it starts after this one has done its work.
    FunctionWorker first([&] {
        firstStarted.raise();
        gate.wait(0);
        firstFinished.store(true);
    });
    FunctionWorker second([&] {
        secondSawFirstFinished.store(firstFinished.load());
        secondDone.raise();
    });
    // Workers must outlive the pool that runs them.
    KVXThreadPool pool;
    pool.init(1);

    ControllerPtr firstRun(pool.run(&first));
    ASSERT_NE(firstRun, nullptr);
    ASSERT_TRUE(firstStarted.wait(0));
    // run() is expected to block here, so a helper thread calls it; on the test thread nobody
    // would be left to raise the gate.
    std::thread caller([&] {
        ControllerPtr secondRun(pool.run(&second));
        secondReturned.raise();
    });
    EXPECT_FALSE(secondReturned.wait(kBlockedMs)) << "second run did not wait for the busy thread";
    gate.raise();
    EXPECT_TRUE(secondReturned.wait(0));
    EXPECT_TRUE(secondDone.wait(0));
    caller.join();
    EXPECT_TRUE(secondSawFirstFinished.load());
}

TEST(ThreadPoolTest, WorkerThatThrowsKeepsItsThread)
{
    const std::vector<std::pair<const char*, std::function<void()>>> throwers = {
        {"KVX exception", [] { KVX_THROW(KVXIOException, u"File read error", "Test::begin"); }},
        {"standard exception", [] { throw std::runtime_error("boom"); }},
        {"other value", [] { throw 42; }},
    };
    InitializedSignal done;
    std::thread::id throwerThread, nextThread;
    const std::function<void()>* throwOne = nullptr;
    FunctionWorker thrower([&] {
        throwerThread = std::this_thread::get_id();
        (*throwOne)();
    });
    FunctionWorker next([&] {
        nextThread = std::this_thread::get_id();
        done.raise();
    });
    KVXThreadPool pool;
    pool.init(1);

    std::thread::id poolThread;
    for (const auto& t : throwers) {
        SCOPED_TRACE(t.first);
        // The previous round waited for done, so the single pool thread has finished with the old
        // thrower before the pointer changes.
        throwOne = &t.second;
        ControllerPtr(pool.run(&thrower));
        // With one thread this run can only start once the thrower's thread is back.
        ControllerPtr(pool.run(&next));
        // The wait uses up the raise, so the same signal serves all three rounds. It also orders
        // the plain thread ids: both are written before the raise and read after it.
        ASSERT_TRUE(done.wait(0));
        EXPECT_EQ(nextThread, throwerThread);
        // A default id stands for no thread, so the first round records the id and the later
        // rounds are compared with it.
        if (poolThread == std::thread::id())
            poolThread = nextThread;
        EXPECT_EQ(nextThread, poolThread);
    }
}

TEST(ThreadPoolTest, RunsEveryJobOnAtMostCountThreadsAtOnce)
{
    const uint32_t kThreads = 3;
    const int kJobs = 60;

    // The first kThreads jobs meet, so the pool must run them side by side.
    Rendezvous meeting(kThreads);
    std::atomic<int> active{0}, mostActive{0}, finished{0};
    InitializedSignal allDone;
    std::mutex seenGuard;
    std::set<std::thread::id> seen;
    std::vector<std::unique_ptr<FunctionWorker>> workers;
    for (int i = 0; i < kJobs; ++i) {
        workers.emplace_back(new FunctionWorker([&, i] {
            int now = active.fetch_add(1) + 1;
            int most = mostActive.load();
            // Raises the maximum without a lock. A failed exchange reloads most, so the loop ends
            // once this value is stored or another job has stored one at least as high.
            while (now > most && !mostActive.compare_exchange_weak(most, now)) {
            }
            {
                std::lock_guard<std::mutex> hold(seenGuard);
                seen.insert(std::this_thread::get_id());
            }
            // Jobs 0 to 2 are held between the two updates of active until all three are there, so
            // active reaches 3 on three different threads. Later jobs must not arrive, because the
            // meeting is already used up.
            if (i < int(kThreads))
                meeting.arrive();
            active.fetch_sub(1);
            // fetch_add returns the old value, so only the job that sees 59 raises the signal.
            if (finished.fetch_add(1) + 1 == kJobs)
                allDone.raise();
        }));
    }
    KVXThreadPool pool;
    pool.init(kThreads);
    for (auto& worker : workers)
        ControllerPtr(pool.run(worker.get()));
    ASSERT_TRUE(allDone.wait(0));
    EXPECT_EQ(finished.load(), kJobs);
    // The meeting forces this up to 3, and a fourth job running at the same time would make it 4.
    EXPECT_EQ(mostActive.load(), int(kThreads));
    EXPECT_EQ(seen.size(), size_t(kThreads));
}

TEST(ThreadPoolTest, DestroyingIdlePoolJoinsEveryThread)
{
    for (uint32_t count : {1u, 4u}) {
        SCOPED_TRACE(count);
        std::atomic<int> exited{0};
        InitializedSignal allDone;
        // Every pool thread takes one job at the same time and leaves a probe behind.
        Rendezvous meeting{int(count)};
        std::atomic<uint32_t> finished{0};
        FunctionWorker probe([&] {
            // Touching the thread_local here is what makes its destructor run when this pool
            // thread exits.
            tProbe.exited = &exited;
            meeting.arrive();
            if (finished.fetch_add(1) + 1 == count)
                allDone.raise();
        });
        {
            KVXThreadPool pool;
            pool.init(count);
            for (uint32_t i = 0; i < count; ++i)
                ControllerPtr(pool.run(&probe));
            ASSERT_TRUE(allDone.wait(0));
            // Threads stay alive between jobs, so none may have exited before the pool's
            // destructor runs.
            EXPECT_EQ(exited.load(), 0);
        }
        EXPECT_EQ(exited.load(), int(count)) << "a pool thread was still running after the pool was gone";
    }
}

TEST(ThreadPoolTest, DestroyingPoolWaitsForRunningWorker)
{
    auto pool = std::make_unique<KVXThreadPool>();
    // Two threads, so that one is idle and one busy when the pool is destroyed.
    pool->init(2);
    InitializedSignal started, gate, destroyed;
    std::atomic<bool> finished{false};
    FunctionWorker busy([&] {
        started.raise();
        gate.wait(0);
        finished.store(true);
    });
    ControllerPtr(pool->run(&busy));
    ASSERT_TRUE(started.wait(0));

    // reset() blocks until the worker ends, so it gets its own thread and this one stays free to
    // open the gate.
    std::thread destroyer([&] {
        pool.reset();
        destroyed.raise();
    });
    EXPECT_FALSE(destroyed.wait(kBlockedMs)) << "the pool went away under a running worker";
    gate.raise();
    EXPECT_TRUE(destroyed.wait(0));
    destroyer.join();
    EXPECT_TRUE(finished.load());
}

TEST(ThreadPoolTest, PoolCanBeFedFromSeveralThreads)
{
    const int kCallers = 4, kEach = 25;
    std::atomic<int> finished{0};
    InitializedSignal allDone;
    // One worker object may run on both pool threads at once, so its job touches only an atomic
    // and a signal. The 100th finish, 4 * 25, raises the signal.
    FunctionWorker job([&] {
        if (finished.fetch_add(1) + 1 == kCallers * kEach)
            allDone.raise();
    });
    KVXThreadPool pool;
    pool.init(2);
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                ControllerPtr(pool.run(&job));
        });
    }
    for (std::thread& c : callers)
        c.join();
    ASSERT_TRUE(allDone.wait(0));
    EXPECT_EQ(finished.load(), kCallers * kEach);
}
