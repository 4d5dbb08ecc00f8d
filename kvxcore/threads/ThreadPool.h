#ifndef KVXCORE_THREADPOOL_H
#define KVXCORE_THREADPOOL_H

#include "kvxcore/base/CoreMemory.h"
#include "kvxcore/threads/Mutex.h"
#include "kvxcore/threads/Semaphore.h"
#include "kvxcore/threads/Signal.h"
#include "kvxcore/threads/Thread.h"

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace KVXCore {

// One job for a pool thread. The pool neither copies nor deletes it.
class KVXThreadWorker {
public:
    virtual ~KVXThreadWorker() = default;
    // Does the whole job on a pool thread; whatever it throws is dropped.
    virtual void begin() = 0;
};

// A fixed set of threads running workers; run waits while none is idle.
class KVXThreadPool : public virtual KVXCoreMemory {
public:
    // Handed out by run; deleting it leaves the thread alone.
    class Controller : public virtual KVXCoreMemory {
    public:
        Controller(const Controller&) = delete;
        Controller& operator=(const Controller&) = delete;
        ~Controller() override;

    private:
        friend class KVXThreadPool;
        Controller(KVXThread* thread, KVXThreadPool* pool);

        [[maybe_unused]] KVXThread* _thread;
        [[maybe_unused]] KVXThreadPool* _pool;
    };

    KVXThreadPool();
    KVXThreadPool(const KVXThreadPool&) = delete;
    KVXThreadPool& operator=(const KVXThreadPool&) = delete;
    // Ends and joins every thread, waiting for workers that are still running.
    ~KVXThreadPool() override;

    void init(uint32_t threadCount);
    // The caller deletes the controller.
    Controller* run(KVXThreadWorker* worker);

private:
    friend class KVXThread;

    class _Monitor : public KVXThreadWorker, public virtual KVXCoreMemory {
    public:
        enum Request : int32_t { kNone = 0, kResume = 1, kEnd = 2, kKill = 3, kSuspend = 4 };

        _Monitor();
        void begin() override;

        std::atomic<bool> running;
        KVXSignal wake;
        KVXSignal done;
        KVXThreadMutex mutex; // for whoever posts a request
        KVXThread* target;
        int32_t request;
    };

    KVXThread* _takeThread();
    void _returnThread(KVXThread* thread);
    void _shutdown();
    void _abandonInit();
    void _endThreads();
    void _releaseLocks();

    bool _initialized;
    std::vector<std::unique_ptr<KVXThread>> _threads;
    std::deque<KVXThread*> _idle;
    std::unique_ptr<KVXThreadMutex> _mutex;
    std::unique_ptr<KVXSemaphore> _semaphore;
    _Monitor _monitor;
    std::unique_ptr<KVXThread> _monitorThread;
};

} // namespace KVXCore

#endif
