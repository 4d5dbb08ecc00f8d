/*
 * Takes sections from a queue and runs one thumbnail job for each that qualifies. The monitor loop
 * occupies one worker thread: it sleeps while the queue is empty, starts a job per request and
 * ends on a null entry, which stop puts in. A job moves from the running map to the ended list
 * when its message arrives or the cancel pass reaches it, and is deleted after its run has
 * returned. The queue mutex guards the requests and the waiting flag, the map mutex the job lists
 * and counters, the state mutex starting and stopping the monitor.
 */
#include "QuillsetEditor/thumbnails/ThumbsThreadPoolImp.h"

#include "QuillsetEditor/thumbnails/ThumbThread.h"
#include "host/document/QvSection.h"
#include "kvxcore/base/Exception.h"

#include <new>
#include <thread>

using KVXCore::KVXString;

namespace {

// Holds a core mutex for a scope.
class Hold {
public:
    explicit Hold(KVXCore::KVXThreadMutex& mutex) : _mutex(mutex) { _mutex.lock(); }
    ~Hold() { _mutex.unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    KVXCore::KVXThreadMutex& _mutex;
};

} // namespace

ThumbsThreadPool* ThumbsThreadPool::Create()
{
    return new (std::nothrow) ThumbsThreadPoolImp();
}

ThumbsThreadPoolImp::ThumbsThreadPoolImp()
    : _started(false), _stopping(false), _waiting(false), _startedJobs(0), _served(0)
{
    // Initialised here and not in start, because stop and startMonitor lock it even on a pool that
    // was not started.
    _stateMutex.init();
}

ThumbsThreadPoolImp::~ThumbsThreadPoolImp()
{
    // The monitor must not outlive the members it uses: a host that did not
    // stop the pool has it stopped here. A job still returning from its run
    // is waited for before it goes.
    stop();
    // The map mutex is initialised in start, hence the check of _started before it is touched.
    if (_started && _mapMutex.trylock()) {
        for (auto& entry : _running)
            _ended.emplace_back(entry.second.job);
        _running.clear();
        _mapMutex.unlock();
    }
    for (auto& job : _ended)
        while (!job->hasExited())
            std::this_thread::yield();
    _ended.clear();
    _monitorController.reset();
}

bool ThumbsThreadPoolImp::start(bool startMonitor)
{
    if (!_started) {
        try {
            _wake.init();
            _queueMutex.init();
            _mapMutex.init();
            _stopped.init();
            init(kWorkerThreads);
            // Set last, so a failed initialisation leaves the pool unstarted and start can be
            // called again.
            _started = true;
        } catch (const KVXCore::KVXException&) {
            return false;
        }
    }
    if (startMonitor)
        this->startMonitor();
    return _started;
}

void ThumbsThreadPoolImp::startMonitor()
{
    try {
        Hold state(_stateMutex);
        // _stopping is never reset, so a stopped pool gets no new monitor.
        if (_stopping || _monitorController || !_started)
            return;
        _monitorController.reset(run(this));
    } catch (const KVXCore::KVXException&) {
    }
}

// The section must not be null: the monitor takes a null entry as the order to end.
void ThumbsThreadPoolImp::enqueue(QvSection* section)
{
    try {
        Hold queue(_queueMutex);
        _requests.push_back(section);
        _wakeMonitor();
    } catch (const KVXCore::KVXException&) {
    }
}

void ThumbsThreadPoolImp::stop()
{
    try {
        Hold state(_stateMutex);
        if (!_stopping && _monitorController) {
            {
                Hold queue(_queueMutex);
                // Goes to the front to overtake waiting requests: A, B becomes null, A, B, and the
                // monitor ends with A and B still queued.
                _requests.push_front(nullptr);
                _wakeMonitor();
            }
            // The queue lock is released by now, since the monitor needs it to take the null
            // entry; waiting with it held would deadlock.
            _stopped.wait(0);
        }
        _stopping = true;
    } catch (const KVXCore::KVXException&) {
    }
}

void ThumbsThreadPoolImp::_wakeMonitor()
{
    // Called with the queue mutex held. Clearing the flag means that three requests queued during
    // one sleep raise the signal once.
    if (_waiting) {
        _wake.raise();
        _waiting = false;
    }
}

QvSection* ThumbsThreadPoolImp::_nextRequest()
{
    bool empty = false;
    {
        Hold queue(_queueMutex);
        empty = _requests.empty();
        _waiting = empty;
    }
    // Waits without the queue lock, so that enqueue can get in. A request added just before the
    // wait has already raised the signal, and that raise must not be lost.
    if (empty)
        _wake.wait(0);
    Hold queue(_queueMutex);
    if (_requests.empty())
        return nullptr;
    QvSection* section = _requests.front();
    _requests.pop_front();
    return section;
}

void ThumbsThreadPoolImp::monitor()
{
    for (;;) {
        try {
            _deleteEnded(false);
            QvSection* section = _nextRequest();
            if (!section)
                break;
            // Dropped requests are counted here; started ones are counted by handle or by
            // _cancelAll.
            if (!_serve(section)) {
                Hold map(_mapMutex);
                ++_served;
            }
        } catch (const KVXCore::KVXException&) {
        }
    }
    try {
        _cancelAll();
    } catch (const KVXCore::KVXException&) {
    }
    // Reached even when the cancel pass throws a KVXException, because stop is blocked until this
    // is raised.
    _stopped.raise();
}

bool ThumbsThreadPoolImp::_serve(QvSection* section)
{
    KVXString name;
    if (section->getName(&name) < 0)
        return false;
    {
        // A section whose job still runs gets no second one: it would be
        // out of the cancel pass's reach, and the first makes the thumbnail.
        Hold map(_mapMutex);
        if (_running.count(name))
            return false;
    }
    std::unique_ptr<ThumbThread> job(new ThumbThread(section));
    if (!job->isUsable())
        return false;
    std::unique_ptr<KVXCore::KVXThreadPool::Controller> controller(run(job.get()));
    // Never started: there is nothing to wake.
    if (!controller)
        return false;
    ThumbThread* started = job.release();
    {
        Hold map(_mapMutex);
        // The map entry has to exist before the release, or the finished message would find no job
        // to retire.
        _running[name] = _Running{std::move(controller), started};
        ++_startedJobs;
    }
    // In place before the job can finish: it waits for the release.
    started->registerMessageHandler(this);
    started->release();
    return true;
}

KVXApplicationFramework::KVXAppMessage::Response* ThumbsThreadPoolImp::handle(ThumbThreadFinishedMessage* message)
{
    Hold map(_mapMutex);
    auto found = _running.find(message->sectionName());
    // A job the cancel pass has already taken out and counted is not found here, so it is not
    // counted twice.
    if (found != _running.end()) {
        // Moved to the ended list and not deleted, because this handler is still running inside
        // the job's dispatch.
        _ended.emplace_back(found->second.job);
        _running.erase(found);
        _finished.push_back(Finished{message->sectionName(), message->outcome(), message->reason()});
        ++_served;
    }
    return nullptr;
}

void ThumbsThreadPoolImp::_cancelAll()
{
    {
        Hold map(_mapMutex);
        for (auto& entry : _running) {
            entry.second.job->cancel();
            // Waiting under the map lock works because the job raises done before it dispatches;
            // in the other order its handler would block on this lock and neither side would go
            // on.
            entry.second.job->waitDone();
            entry.second.controller.reset();
            _ended.emplace_back(entry.second.job);
            ++_served;
        }
        _running.clear();
    }
    // Out of the map lock: a job may still be in its finished dispatch.
    _deleteEnded(true);
}

void ThumbsThreadPoolImp::_deleteEnded(bool wait)
{
    // Jobs are moved out under the lock, then awaited and deleted outside it, since a job may need
    // the map mutex in handle before its run can return. Without wait, just those that have exited
    // are taken, so the loop below passes at once.
    std::vector<std::unique_ptr<ThumbThread>> gone;
    {
        Hold map(_mapMutex);
        for (auto it = _ended.begin(); it != _ended.end();) {
            if (wait || (*it)->hasExited()) {
                gone.push_back(std::move(*it));
                it = _ended.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& job : gone)
        while (!job->hasExited())
            std::this_thread::yield();
}

size_t ThumbsThreadPoolImp::runningCount()
{
    Hold map(_mapMutex);
    return _running.size();
}

size_t ThumbsThreadPoolImp::startedCount()
{
    Hold map(_mapMutex);
    return _startedJobs;
}

size_t ThumbsThreadPoolImp::servedCount()
{
    Hold map(_mapMutex);
    return _served;
}

std::vector<ThumbsThreadPoolImp::Finished> ThumbsThreadPoolImp::takeFinished()
{
    Hold map(_mapMutex);
    std::vector<Finished> finished;
    // Swapping under the lock empties the list in the same step, so a finished job is reported
    // once.
    finished.swap(_finished);
    return finished;
}

size_t ThumbsThreadPoolImp::queuedCount()
{
    try {
        Hold queue(_queueMutex);
        return _requests.size();
    } catch (const KVXCore::KVXException&) {
        return 0;
    }
}
