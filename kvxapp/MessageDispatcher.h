#ifndef KVXAPP_MESSAGEDISPATCHER_H
#define KVXAPP_MESSAGEDISPATCHER_H

#include "kvxapp/Message.h"

#include <map>

namespace KVXApplicationFramework {

// Delivers messages synchronously to the handlers registered for their type.
// Handlers are never owned.
class KVXAppMessageDispatcher : public virtual KVXCore::KVXCoreMemory {
public:
    KVXAppMessageDispatcher();
    ~KVXAppMessageDispatcher() override;

    void registerMessageHandler(KVXAppMessage::Handler* handler);
    void unregisterMessageHandler(KVXAppMessage::Handler* handler);
    // responseSlot: a caller-owned place for the response, or null. The caller
    // deletes what it holds afterwards.
    void dispatch(KVXAppMessage* message, KVXAppMessage::Response** responseSlot);

    bool isDispatching() const { return _depth > 0; }
    size_t handlerCount() const;

protected:
    // Drops every registration of one type id at once.
    void _unregisterAllOfType(uint64_t type);

private:
    class DispatchScope;
    void _dropEmptied();

    std::multimap<uint64_t, KVXAppMessage::Handler*> _handlers;
    // Nesting depth of dispatch calls: emptied entries are dropped only when
    // the outermost one ends, so every walk keeps valid positions.
    int _depth;
    bool _removalsPending;
};

} // namespace KVXApplicationFramework

#endif
