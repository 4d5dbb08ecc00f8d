#ifndef QUILLSETEDITOR_THUMBNAILS_THUMBTHREADFINISHEDMESSAGE_H
#define QUILLSETEDITOR_THUMBNAILS_THUMBTHREADFINISHEDMESSAGE_H

#include "kvxapp/Message.h"
#include "kvxcore/String.h"

#include <atomic>

// Sent by a thumbnail job when it ends; names the section it was for.
class ThumbThreadFinishedMessage : public KVXApplicationFramework::KVXAppMessage {
    KVX_APP_MESSAGE_TYPE(ThumbThreadFinishedMessage)
    KVX_APP_MESSAGE_HANDLER(ThumbThreadFinishedMessage)

public:
    explicit ThumbThreadFinishedMessage(const KVXCore::KVXString& sectionName) : _sectionName(sectionName) {}
    const KVXCore::KVXString& sectionName() const { return _sectionName; }

private:
    KVXCore::KVXString _sectionName;
};

#endif
