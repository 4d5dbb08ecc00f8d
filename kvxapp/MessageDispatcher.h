#ifndef KVXAPP_MESSAGEDISPATCHER_H
#define KVXAPP_MESSAGEDISPATCHER_H

#include "kvxapp/Message.h"

#include <map>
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
    // Entries of one type (or one type and key) in registration order; a new
    // one goes to the end at constant cost.
    typedef std::map<_Order, _Entry*> _Run;
    typedef std::pair<uint64_t, uintptr_t> _TypeKey;
    typedef std::pair<uintptr_t, uint64_t> _HandlerType;

    void _register(KVXAppMessage::Handler* handler, uintptr_t key);
    // Takes the entry out of the handler index and empties it; it leaves the
    // walk indexes at once, or when the outermost dispatch ends.
    void _empty(_Order order, _Entry& entry);
    void _erase(_Order order);
    template <typename Index, typename Key>
    static void _EraseFromRun(Index& index, const Key& key, _Order order);
    void _dropEmptied();
    // Asks one handler; true when the walk stops.
    static bool _ask(KVXAppMessage::Handler* handler, KVXAppMessage* message, KVXAppMessage::Response** responseSlot);

    std::map<_Order, _Entry> _entries;
    // The walk indexes point at the entries; nothing is erased from them
    // while any dispatch runs, so every walk keeps valid positions.
    std::map<uint64_t, _Run> _byType;
    std::map<uint64_t, _Run> _unkeyedByType;
    std::map<_TypeKey, _Run> _byKey;
    std::map<_HandlerType, _Run> _byHandler;
    size_t _handlerCount;
    std::vector<_Order> _emptied;
    _Order _nextOrder;
    // Nesting depth of dispatch calls: emptied entries are dropped only when
    // the outermost one ends.
    int _depth;
};

} // namespace KVXApplicationFramework

#endif
