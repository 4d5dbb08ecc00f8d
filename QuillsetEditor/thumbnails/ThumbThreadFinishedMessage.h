#ifndef QUILLSETEDITOR_THUMBNAILS_THUMBTHREADFINISHEDMESSAGE_H
#define QUILLSETEDITOR_THUMBNAILS_THUMBTHREADFINISHEDMESSAGE_H

#include "kvxapp/Message.h"
#include "kvxcore/strings/String.h"

#include <atomic>
#include <string>

// What a thumbnail job came to.
enum class ThumbnailOutcome {
    kMade,
    kNotMade,    // the job was stopped before it tried
    kSkipped,    // no thumbnail is made of such an image by design
    kUnreadable, // the image or its thumbnail could not be read or written
};

// Sent by a thumbnail job when it ends; names the section it was for, what
// came of it and, unless made, why.
class ThumbThreadFinishedMessage : public KVXApplicationFramework::KVXAppMessage {
    KVX_APP_MESSAGE_TYPE(ThumbThreadFinishedMessage)
    KVX_APP_MESSAGE_HANDLER(ThumbThreadFinishedMessage)

public:
    explicit ThumbThreadFinishedMessage(const KVXCore::KVXString& sectionName,
                                        ThumbnailOutcome outcome = ThumbnailOutcome::kNotMade,
                                        std::string reason = std::string())
        : _sectionName(sectionName), _outcome(outcome), _reason(std::move(reason))
    {
    }
    const KVXCore::KVXString& sectionName() const { return _sectionName; }
    ThumbnailOutcome outcome() const { return _outcome; }
    const std::string& reason() const { return _reason; }

private:
    KVXCore::KVXString _sectionName;
    ThumbnailOutcome _outcome;
    std::string _reason;
};

#endif
