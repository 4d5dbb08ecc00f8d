/*
 * Runs workers one after another on a single std::thread that sleeps on a signal between them.
 * _begin() starts the thread, _run() stores a worker and wakes it, and end() posts a request that
 * makes the loop finish. After a worker returns, the thread gives itself back to its pool, if it
 * has one and no request is pending. The request is read and written under the lock, while the
 * worker pointer relies on the signal for its order.
 */
#include "kvxcore/threads/Thread.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/threads/ThreadPool.h"

#include <exception>

namespace KVXCore {

bool isWindows9x()
{
    return false;
}

KVXThread::KVXThread(KVXThreadPool* pool)
    : _pool(pool), _worker(nullptr), _state(kCreated), _request(kNoRequest)
{
}

KVXThread::~KVXThread()
{
    if (!_thread.joinable())
        return;
    // A std::thread must not be destroyed while it runs: end it and wait,
    // unless the thread is deleting itself.
    if (_thread.get_id() == std::this_thread::get_id()) {
        _thread.detach();
        return;
    }
    try {
        end();
    } catch (...) {
    }
    // The loop looks at the request only between workers, so this waits until a running worker has
    // returned.
    _thread.join();
}

void KVXThread::_begin()
{
    // Both must be ready before the thread exists, because _Routine uses them at once.
    _signal.init();
    _lock.init();
    try {
        _thread = std::thread(&KVXThread::_Routine, this);
    } catch (const std::exception&) {
        KVX_THROW(KVXUnexpectedException, u"Failed to create new thread", "KVXCore::KVXThread::_begin");
    }
}

void KVXThread::_run(KVXThreadWorker* worker)
{
    // The signal orders this write before the thread's read.
    _worker = worker;
    _signal.raise();
}

void KVXThread::end()
{
    _lock.lock();
    // Stored before the signal is raised, so that the woken thread is sure to find it.
    _request = kEndRequest;
    _lock.unlock();
    _signal.raise();
}

void KVXThread::kill()
{
    KVX_THROW(KVXNotImplementedException, u"Not supported", "KVXCore::KVXThread::kill");
}

void KVXThread::suspend()
{
    KVX_THROW(KVXNotImplementedException, u"Not supported", "KVXCore::KVXThread::suspend");
}

void KVXThread::resume()
{
    KVX_THROW(KVXNotImplementedException, u"Not supported", "KVXCore::KVXThread::resume");
}

void KVXThread::join()
{
    if (!_thread.joinable())
        return;
    if (_thread.get_id() == std::this_thread::get_id())
        KVX_THROW(KVXIllegalStateException, u"A thread cannot join itself", "KVXCore::KVXThread::join");
    _thread.join();
}

int32_t KVXThread::_readRequest()
{
    _lock.lock();
    int32_t request = _request;
    _lock.unlock();
    return request;
}

// Tests and clears the request in one locked step, so one end() is taken once.
bool KVXThread::_takeEndRequest()
{
    _lock.lock();
    bool ending = _request == kEndRequest;
    if (ending)
        _request = kNoRequest;
    _lock.unlock();
    return ending;
}

void KVXThread::_setState(int32_t state)
{
    _lock.lock();
    _state = state;
    _lock.unlock();
}

void KVXThread::_Routine(KVXThread* thread)
{
    try {
        thread->_setState(kRunning);
        while (!thread->_takeEndRequest()) {
            if (!thread->_signal.wait(0))
                continue;
            // A pending request goes first: the loop test takes it, and a worker stored in the
            // meantime is not begun.
            if (thread->_readRequest() != kNoRequest)
                continue;
            KVXThreadWorker* worker = thread->_worker;
            // Only a run wakes an idle thread with no request; without a
            // worker the thread is still queued and must not queue again.
            if (!worker)
                continue;
            // A worker's exception stops here, so the thread lives on to serve the next worker.
            try {
                worker->begin();
            } catch (...) {
            }
            // Must come before the return to the pool: another thread may call _run() right after
            // it, and a later clear would wipe out the new worker.
            thread->_worker = nullptr;
            if (thread->_readRequest() == kNoRequest && thread->_pool)
                thread->_pool->_returnThread(thread);
        }
    } catch (...) {
    }
    try {
        thread->_setState(kFinished);
    } catch (...) {
    }
}

} // namespace KVXCore
