/*
 * Runs workers supplied by the caller on a fixed set of threads. init creates and starts them,
 * plus one extra thread that runs the monitor's request loop; run then takes an idle thread, hands
 * it the worker and returns a controller. The semaphore counts idle threads while the mutex guards
 * the queue that holds them. The destructor and a failed init share one shutdown path, which ends
 * and joins the threads before the locks go.
 */
#include "kvxcore/threads/ThreadPool.h"

#include "kvxcore/base/Exception.h"

#include <algorithm>
#include <new>

namespace KVXCore {

KVXThreadPool::Controller::Controller(KVXThread* thread, KVXThreadPool* pool) : _thread(thread), _pool(pool) {}

KVXThreadPool::Controller::~Controller() = default;

KVXThreadPool::_Monitor::_Monitor() : running(true), target(nullptr), request(kNone)
{
    wake.init();
    done.init();
    mutex.init();
}

void KVXThreadPool::_Monitor::begin()
{
    while (running.load()) {
        // Waits without time limit, so the loop sleeps until a request or the shutdown raises
        // wake.
        if (!wake.wait(0))
            continue;
        try {
            if (target) {
                switch (request) {
                case kResume:
                    target->resume();
                    break;
                case kEnd:
                    target->end();
                    break;
                case kKill:
                    target->kill();
                    break;
                case kSuspend:
                    target->suspend();
                    break;
                default:
                    break;
                }
            }
        } catch (...) {
        }
        target = nullptr;
        request = kNone;
        done.raise();
    }
}

KVXThreadPool::KVXThreadPool() : _initialized(false) {}

KVXThreadPool::~KVXThreadPool()
{
    _shutdown();
}

void KVXThreadPool::_shutdown()
{
    // Threads go first and locks last, because _returnThread needs both locks when a thread comes
    // back from its worker.
    _endThreads();
    // The monitor thread is asked to end before the monitor is woken: woken
    // first, it could return from its worker with no request pending and
    // queue itself as an idle pool thread.
    try {
        if (_monitorThread)
            _monitorThread->end();
        _monitor.running.store(false);
        _monitor.wake.raise();
        _monitor.done.raise();
        if (_monitorThread)
            _monitorThread->join();
    } catch (...) {
    }
    _monitorThread.reset();
    _releaseLocks();
}

void KVXThreadPool::init(uint32_t threadCount)
{
    if (_initialized)
        KVX_THROW(KVXIllegalStateException, u"Thread pool already initialized", "KVXCore::KVXThreadPool::init");
    if (threadCount == 0)
        KVX_THROW(KVXInvalidArgumentException, u"Thread count must be greater than zero",
                  "KVXCore::KVXThreadPool::init");

    try {
        _mutex.reset(new (std::nothrow) KVXThreadMutex());
        // One count for each idle thread, capped because the semaphore takes a signed number. With
        // 4 threads, a fifth run waits until one is returned.
        _semaphore.reset(new (std::nothrow) KVXSemaphore(int32_t(std::min<uint32_t>(threadCount, INT32_MAX))));
        if (!_mutex || !_semaphore)
            KVX_THROW(KVXMemoryException, u"Failed to allocate mutex", "KVXCore::KVXThreadPool::init");
        _mutex->init();
        _semaphore->init();

        _threads.reserve(threadCount);
        for (uint32_t i = 0; i < threadCount; ++i) {
            std::unique_ptr<KVXThread> thread(new (std::nothrow) KVXThread(this));
            if (!thread)
                KVX_THROW(KVXMemoryException, u"Failed to allocate thread", "KVXCore::KVXThreadPool::init");
            KVXThread* started = thread.get();
            _threads.push_back(std::move(thread));
            // Queued before it starts; run cannot take it early, as _initialized is still false.
            _idle.push_back(started);
            started->_begin();
        }

        _monitorThread.reset(new (std::nothrow) KVXThread(this));
        if (!_monitorThread)
            KVX_THROW(KVXMemoryException, u"Failed to allocate monitor thread", "KVXCore::KVXThreadPool::init");
        _monitorThread->_begin();
        _monitorThread->_run(&_monitor);
    } catch (const std::bad_alloc&) {
        _abandonInit();
        KVX_THROW(KVXMemoryException, u"Failed to allocate thread", "KVXCore::KVXThreadPool::init");
    } catch (...) {
        _abandonInit();
        throw;
    }
    _initialized = true;
}

KVXThreadPool::Controller* KVXThreadPool::run(KVXThreadWorker* worker)
{
    if (!_initialized)
        KVX_THROW(KVXIllegalStateException, u"Thread pool not initialized", "KVXCore::KVXThreadPool::run");
    // A thread woken without a worker would be lost to the pool.
    if (!worker)
        KVX_THROW(KVXNullPointerException, u"Worker must not be null", "KVXCore::KVXThreadPool::run");

    KVXThread* thread = _takeThread();
    Controller* controller = new (std::nothrow) Controller(thread, this);
    if (!controller) {
        // The thread was already taken, so both the queue entry and the count are given back;
        // otherwise the pool would be one thread smaller for good.
        _mutex->lock();
        _idle.push_back(thread);
        _mutex->unlock();
        _semaphore->unlock();
        KVX_THROW(KVXMemoryException, u"Failed to allocate thread controller", "KVXCore::KVXThreadPool::run");
    }
    thread->_run(worker);
    return controller;
}

KVXThread* KVXThreadPool::_takeThread()
{
    // Waited for before the mutex is locked: waiting with the mutex held would keep _returnThread
    // from adding a thread. Holding a count also means that the queue has an entry to take.
    _semaphore->lock();
    _mutex->lock();
    KVXThread* thread = _idle.front();
    _idle.pop_front();
    _mutex->unlock();
    return thread;
}

void KVXThreadPool::_returnThread(KVXThread* thread)
{
    // The monitor thread never joins the idle threads.
    if (thread == _monitorThread.get())
        return;
    _mutex->lock();
    _idle.push_back(thread);
    _mutex->unlock();
    // Released only after the thread is queued, so a woken _takeThread finds it.
    _semaphore->unlock();
}

// Undoes a partial start so that the pool is as constructed.
void KVXThreadPool::_abandonInit()
{
    _shutdown();
    // _shutdown cleared this; left false, the monitor loop of a later init would end at once.
    _monitor.running.store(true);
}

void KVXThreadPool::_endThreads()
{
    // In creation order; a thread busy in a worker is waited for until it returns.
    for (std::unique_ptr<KVXThread>& thread : _threads) {
        try {
            thread->end();
        } catch (...) {
        }
        // Tried separately from end, so a failure there does not skip the wait.
        try {
            thread->join();
        } catch (...) {
        }
        thread.reset();
    }
    _threads.clear();
}

void KVXThreadPool::_releaseLocks()
{
    _idle.clear();
    if (_mutex)
        _mutex->destroy();
    if (_semaphore)
        _semaphore->destroy();
    _mutex.reset();
    _semaphore.reset();
}

} // namespace KVXCore
