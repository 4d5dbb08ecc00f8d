#ifndef QUILLSETEDITOR_THUMBNAILS_THUMBTHREAD_H
#define QUILLSETEDITOR_THUMBNAILS_THUMBTHREAD_H

#include "kvxapp/MessageDispatcher.h"
#include "kvxcore/threads/Signal.h"
#include "kvxcore/strings/String.h"
#include "kvxcore/threads/ThreadPool.h"

#include "QuillsetEditor/thumbnails/ThumbThreadFinishedMessage.h"

#include <atomic>
#include <string>

class QvSection;

namespace KVXToolkit {
class KVXImageResource;
} // namespace KVXToolkit

// The thumbnail job of one sheet whose picture is a raster image. The pool
// that runs it owns it and deletes it once its run has returned.
class ThumbThread : public KVXCore::KVXThreadWorker, public KVXApplicationFramework::KVXAppMessageDispatcher {
public:
    static constexpr char16_t kThumbnailTitle[] = u"Thumbnail Preview";
    // The registered type; packages that carry the older "img/png" are read
    // as PNG thumbnails as well.
    static constexpr char16_t kThumbnailMimeType[] = u"image/png";
    static constexpr char16_t kLegacyThumbnailMimeType[] = u"img/png";
    static constexpr char16_t kTempFilePrefix[] = u"gen_thumb";

    // Chooses the image and whether the section qualifies.
    explicit ThumbThread(QvSection* section);
    ~ThumbThread() override;

    void begin() override { run(); }
    void run();

    // By the pool: lets a waiting job start.
    void release();
    // By the pool: the job stops at its next check; a waiting job wakes.
    void cancel();
    bool waitDone() { return _done.wait(0); }

    bool isUsable() const { return _usable; }
    bool isCancelled() const { return _cancelled.load(std::memory_order_acquire); }
    // True once run has returned: from then on the job no longer touches
    // itself and may be deleted.
    bool hasExited() const { return _exited.load(std::memory_order_acquire); }
    KVXToolkit::KVXImageResource* image() const { return _image; }

    // Whether a thumbnail resource of this MIME type is a PNG.
    static bool isPngThumbnailType(const KVXCore::KVXString& mimeType);

private:
    ThumbThread(const ThumbThread&) = delete;
    ThumbThread& operator=(const ThumbThread&) = delete;

    void _work();
    // What came of it, and why when no thumbnail was made.
    ThumbnailOutcome _makeThumbnail(const KVXCore::KVXString& imagePath, std::string& reason);
    void _finish(bool sendMessage, ThumbnailOutcome outcome = ThumbnailOutcome::kNotMade,
                 std::string reason = std::string());

    QvSection* _section;
    KVXToolkit::KVXImageResource* _image;
    KVXCore::KVXString _name;
    KVXCore::KVXSignal _start;
    KVXCore::KVXSignal _done;
    std::atomic<bool> _ready;
    std::atomic<bool> _cancelled;
    std::atomic<bool> _exited;
    bool _usable;
};

#endif
