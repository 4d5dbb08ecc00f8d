#ifndef QUILLSETEDITOR_THUMBNAILS_THUMBSTHREADPOOL_H
#define QUILLSETEDITOR_THUMBNAILS_THUMBSTHREADPOOL_H

class QvSection;

// Makes the thumbnails of the sections the host hands it, on threads of its
// own. The host creates it, starts it, queues sections, stops it and then
// deletes it.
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
};

#endif
