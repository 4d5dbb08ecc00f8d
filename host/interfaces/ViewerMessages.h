#ifndef KVXHOST_INTERFACES_VIEWERMESSAGES_H
#define KVXHOST_INTERFACES_VIEWERMESSAGES_H

#include "kvxapp/Message.h"
#include "kvxcore/strings/String.h"

#include <vector>

// The messages the viewer and its presenter hear from the component's
// commands, on the command context's dispatcher and on the presenter. Each
// is identified by the hash of its class name. A sender builds one,
// dispatches it and destroys it at once.

typedef std::vector<KVXCore::KVXString> SectionHrefList;

// The sections a command touched, by href, in order.
class SectionListMessage : public KVXApplicationFramework::KVXAppMessage {
public:
    const SectionHrefList& sections() const { return _sections; }

protected:
    explicit SectionListMessage(SectionHrefList sections) : _sections(std::move(sections)) {}

private:
    SectionHrefList _sections;
};

class SectionsReorderedMessage : public SectionListMessage {
    KVX_APP_MESSAGE_TYPE(SectionsReorderedMessage)
    KVX_APP_MESSAGE_HANDLER(SectionsReorderedMessage)
public:
    explicit SectionsReorderedMessage(SectionHrefList sections) : SectionListMessage(std::move(sections)) {}
};

class SectionsAddedMessage : public SectionListMessage {
    KVX_APP_MESSAGE_TYPE(SectionsAddedMessage)
    KVX_APP_MESSAGE_HANDLER(SectionsAddedMessage)
public:
    explicit SectionsAddedMessage(SectionHrefList sections) : SectionListMessage(std::move(sections)) {}
};

class SectionsDeletedMessage : public SectionListMessage {
    KVX_APP_MESSAGE_TYPE(SectionsDeletedMessage)
    KVX_APP_MESSAGE_HANDLER(SectionsDeletedMessage)
public:
    explicit SectionsDeletedMessage(SectionHrefList sections) : SectionListMessage(std::move(sections)) {}
};

// A saved-views command ran: "SaveMyView", "UpdateMyView", "RenameMyView",
// "DeleteMyView" or "DeleteAllMyView".
class CMyViewsMessage : public KVXApplicationFramework::KVXAppMessage {
    KVX_APP_MESSAGE_TYPE(CMyViewsMessage)
    KVX_APP_MESSAGE_HANDLER(CMyViewsMessage)
public:
    explicit CMyViewsMessage(KVXCore::KVXString action) : _action(std::move(action)) {}
    const KVXCore::KVXString& action() const { return _action; }

private:
    KVXCore::KVXString _action;
};

#endif
