#ifndef QUILLSETEDITOR_THUMBNAILS_THUMBSTHREADPOOL_H
#define QUILLSETEDITOR_THUMBNAILS_THUMBSTHREADPOOL_H

#include "QuillsetEditor/thumbnails/ThumbThreadFinishedMessage.h"
#include "kvxcore/strings/String.h"

#include <string>
#include <vector>

class QvSection;

// Makes the thumbnails of the sections the host hands it, on threads of its
// own. The host creates it through the component's exported factory,
// starts it, queues sections, stops it and then deletes it.
class ThumbsThreadPool {
public:
    // A new pool, not started; null when memory runs out.
    static ThumbsThreadPool* Create();

    virtual ~ThumbsThreadPool() = default;
    // Returns whether the pool runs.
    virtual bool start(bool startMonitor) = 0;
    // Cancels the running jobs and ends the monitor; queued requests stay unserved.
    virtual void stop() = 0;
    virtual void enqueue(QvSection* section) = 0;
    virtual void startMonitor() = 0;
    virtual void monitor() = 0;

    // What the host's progress display reads, after the slots above.
    // A job that sent its finished message: its section and what came of it.
    struct Finished {
        KVXCore::KVXString sectionName;
        ThumbnailOutcome outcome;
        std::string reason;
    };
    // Requests taken off the queue and done with: dropped, or their job ended.
    virtual size_t servedCount() = 0;
    // The jobs that finished since the last call, in the order they did.
    virtual std::vector<Finished> takeFinished() = 0;
};

#endif
