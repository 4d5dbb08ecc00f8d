#ifndef QUILLSETEDITOR_THUMBNAILS_THUMBSTHREADPOOLIMP_H
#define QUILLSETEDITOR_THUMBNAILS_THUMBSTHREADPOOLIMP_H

#include "QuillsetEditor/thumbnails/ThumbThreadFinishedMessage.h"
#include "QuillsetEditor/thumbnails/ThumbsThreadPool.h"
#include "kvxcore/threads/Mutex.h"
#include "kvxcore/threads/Signal.h"
#include "kvxcore/strings/String.h"
#include "kvxcore/threads/ThreadPool.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ThumbThread;

// The pool: its monitor runs on one of its two worker threads and hands
// each request, as a job, to the other.
class ThumbsThreadPoolImp : public ThumbsThreadPool,
                            public KVXCore::KVXThreadWorker,
                            public ThumbThreadFinishedMessage::Handler,
                            public KVXCore::KVXThreadPool {
public:
    static constexpr uint32_t kWorkerThreads = 2;

    ThumbsThreadPoolImp();
    ~ThumbsThreadPoolImp() override;

    bool start(bool startMonitor) override;
    void stop() override;
    void enqueue(QvSection* section) override;
    void startMonitor() override;
    void monitor() override;

    void begin() override { monitor(); }
    using ThumbThreadFinishedMessage::Handler::handle;
    KVXApplicationFramework::KVXAppMessage::Response* handle(ThumbThreadFinishedMessage* message) override;

    // For the host's progress display and tests.
    size_t runningCount();
    // Requests waiting in the queue (0 before start).
    size_t queuedCount();
    // Jobs started so far.
    size_t startedCount();
    size_t servedCount() override;
    std::vector<Finished> takeFinished() override;

private:
    struct _Running {
        std::unique_ptr<KVXCore::KVXThreadPool::Controller> controller;
        ThumbThread* job;
    };

    void _wakeMonitor();
    QvSection* _nextRequest();
    // False when the request was dropped.
    bool _serve(QvSection* section);
    void _cancelAll();
    // Deletes the jobs whose run has returned; with wait, all of them.
    void _deleteEnded(bool wait);

    std::list<QvSection*> _requests;
    std::map<KVXCore::KVXString, _Running> _running;
    // Jobs out of the map whose run may not have returned yet; the pool
    // deletes each exactly once.
    std::vector<std::unique_ptr<ThumbThread>> _ended;
    KVXCore::KVXThreadMutex _queueMutex;
    KVXCore::KVXThreadMutex _mapMutex;
    KVXCore::KVXThreadMutex _stateMutex;
    KVXCore::KVXSignal _wake;
    KVXCore::KVXSignal _stopped;
    bool _started;
    bool _stopping;
    bool _waiting;
    size_t _startedJobs;
    size_t _served;
    std::vector<Finished> _finished;
    std::unique_ptr<KVXCore::KVXThreadPool::Controller> _monitorController;
};

#endif
