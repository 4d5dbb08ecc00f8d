#ifndef KVXCORE_THREAD_H
#define KVXCORE_THREAD_H

#include "kvxcore/base/CoreMemory.h"
#include "kvxcore/threads/Mutex.h"
#include "kvxcore/threads/Signal.h"

#include <thread>

namespace KVXCore {

class KVXThreadPool;
class KVXThreadWorker;

// True on the Windows 9x family; this platform is always of the NT kind.
bool isWindows9x();

// A pooled worker thread: made, started and fed by its KVXThreadPool.
class KVXThread : public virtual KVXCoreMemory {
public:
    enum State : int32_t { kCreated = 0, kRunning = 1, kFinished = 2, kSuspended = 4 };
    enum Request : int32_t { kNoRequest = 0, kEndRequest = 2, kKillRequest = 3 };

    explicit KVXThread(KVXThreadPool* pool);
    KVXThread(const KVXThread&) = delete;
    KVXThread& operator=(const KVXThread&) = delete;
    // Ends and joins a thread that still runs.
    ~KVXThread() override;

    // Asks the thread to leave its loop; a running worker finishes first.
    void end();
    // No safe equivalent here: each raises KVXNotImplementedException "Not supported".
    void kill();
    void suspend();
    void resume();
    // Waits for the thread to finish; nothing to do when it never started or was joined.
    void join();

private:
    friend class KVXThreadPool;

    void _begin();
    void _run(KVXThreadWorker* worker);

    static void _Routine(KVXThread* thread);
    int32_t _readRequest();
    bool _takeEndRequest();
    void _setState(int32_t state);

    KVXThreadPool* _pool;
    std::thread _thread;
    KVXThreadMutex _lock;
    KVXSignal _signal;
    KVXThreadWorker* _worker;
    int32_t _state;
    int32_t _request;
};

} // namespace KVXCore

#endif
