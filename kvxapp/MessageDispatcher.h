#ifndef KVXAPP_MESSAGEDISPATCHER_H
#define KVXAPP_MESSAGEDISPATCHER_H

#include "kvxapp/Message.h"

#include <map>
#include <tuple>
#include <vector>

namespace KVXApplicationFramework {

// Delivers messages synchronously to the handlers registered for their type,
// in registration order. Handlers are never owned.
//
// A handler may be registered under a key (for a section's handlers, the
// section they are for). A plain dispatch reaches every handler of the type;
// a dispatch for a key reaches those registered without a key and those of
// that key, still in registration order, so a message meant for one of many
// sections costs no call on the others.
class KVXAppMessageDispatcher : public virtual KVXCore::KVXCoreMemory {
public:
    KVXAppMessageDispatcher();
    ~KVXAppMessageDispatcher() override;

    void registerMessageHandler(KVXAppMessage::Handler* handler);
    void registerMessageHandler(KVXAppMessage::Handler* handler, const void* key);
    // Removes the earliest registration of the handler (under any key).
    void unregisterMessageHandler(KVXAppMessage::Handler* handler);
    // responseSlot: a caller-owned place for the response, or null. The caller
    // deletes what it holds afterwards.
    void dispatch(KVXAppMessage* message, KVXAppMessage::Response** responseSlot);
    // The same, for the handlers without a key and those of this key only.
    void dispatch(KVXAppMessage* message, KVXAppMessage::Response** responseSlot, const void* key);

    bool isDispatching() const { return _depth > 0; }
    size_t handlerCount() const;

protected:
    // Drops every registration of one type id at once.
    void _unregisterAllOfType(uint64_t type);

private:
    class DispatchScope;
    struct _Entry {
        uint64_t type;
        uintptr_t key; // 0 for none
        KVXAppMessage::Handler* handler;
    };
    // Registration order.
    typedef uint64_t _Order;
    typedef std::tuple<uint64_t, uintptr_t, _Order> _KeyOrder;
    typedef std::tuple<uintptr_t, uint64_t, _Order> _HandlerOrder;

    void _register(KVXAppMessage::Handler* handler, uintptr_t key);
    // Takes the entry out of the handler index and empties it; it leaves the
    // walk indexes at once, or when the outermost dispatch ends.
    void _empty(_Order order, _Entry& entry);
    void _erase(uint64_t type, _Order order);
    void _dropEmptied();
    // Asks one handler; true when the walk stops.
    static bool _ask(KVXAppMessage::Handler* handler, KVXAppMessage* message, KVXAppMessage::Response** responseSlot);

    // The entries of each type in registration order, a new one going to the
    // end at constant cost; the other indexes point at them. Nothing is
    // erased from the walk indexes while any dispatch runs, so every walk
    // keeps valid positions.
    std::map<uint64_t, std::map<_Order, _Entry>> _byType;
    std::map<uint64_t, std::map<_Order, _Entry*>> _unkeyedByType;
    std::map<_KeyOrder, _Entry*> _byKey;
    std::map<_HandlerOrder, _Entry*> _byHandler;
    std::vector<std::pair<uint64_t, _Order>> _emptied;
    _Order _nextOrder;
    // Nesting depth of dispatch calls: emptied entries are dropped only when
    // the outermost one ends.
    int _depth;
};

} // namespace KVXApplicationFramework

#endif
