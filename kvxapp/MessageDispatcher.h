#ifndef KVXAPP_MESSAGEDISPATCHER_H
#define KVXAPP_MESSAGEDISPATCHER_H

#include "kvxapp/Message.h"

#include <cstdint>
#include <map>
#include <memory>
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
    static constexpr uint32_t kNone = UINT32_MAX;
    // One registration. Its place in its type's run is its registration
    // order; the chains link the later registrations of the same key and of
    // the same handler.
    struct _Entry {
        uintptr_t key; // 0 for none
        // The handler's address; bit 0 is set once the place is emptied, so
        // the chain through it still knows whose it was.
        uintptr_t held;
        uint32_t nextOfKey;
        uint32_t nextOfHandler;

        KVXAppMessage::Handler* handler() const
        {
            return held & 1 ? nullptr : reinterpret_cast<KVXAppMessage::Handler*>(held);
        }
        uintptr_t handlerValue() const { return held & ~uintptr_t(1); }
        void empty() { held |= 1; }
    };
    // First and last place of each chain (of one key, or of one handler),
    // open-addressed by the value's hash. A slot keeps the hash, not the
    // value: the chain's first entry has that.
    class _Chains {
    public:
        struct Ends {
            uint32_t hash;
            uint32_t first;
            uint32_t last;
        };
        const Ends* find(uintptr_t value, const std::vector<_Entry>& entries, bool byKey) const;
        Ends& insert(uintptr_t value, const std::vector<_Entry>& entries, bool byKey);
        // Room for that many chains without growing; only on an empty table.
        void reserve(size_t chains);

    private:
        static uint32_t _Hash(uintptr_t value);
        static bool _Is(const Ends& ends, uintptr_t value, uint32_t hash, const std::vector<_Entry>& entries,
                        bool byKey);
        std::vector<Ends> _table;
        size_t _used = 0;
    };
    struct _Run {
        std::vector<_Entry> entries;
        std::vector<uint32_t> unkeyed;
        _Chains byKey;
        // Linked up to the place `indexed` only, when a handler leaves that
        // is not the earliest still held: handlers that leave in the order
        // they came (a document closing) never need it.
        _Chains byHandler;
        uint32_t indexed = 0;
        // No entry before this place is held.
        uint32_t firstHeld = 0;
        // No entry from this place on is held (it may lag behind).
        uint32_t heldEnd = 0;
        // The held handlers before this place were all different when
        // checked, so the latest held of them is its handler's earliest:
        // handlers that leave in the reverse order need no index either.
        uint32_t distinctUpTo = 0;
        bool checked = false;
        size_t emptied = 0;
    };
    struct _State {
        std::map<uint64_t, _Run> runs;
        size_t live = 0;
        bool pending = false;
    };

    void _register(KVXAppMessage::Handler* handler, uintptr_t key);
    static void _link(_Run& run, _Chains& chains, uintptr_t value, uint32_t place, bool byKey);
    void _empty(_Run& run, uint32_t place);
    // The earliest place that holds the handler, or kNone.
    static uint32_t _placeOf(_Run& run, uintptr_t handler);
    static void _index(_Run& run);
    // Once a run: whether its held handlers are all different.
    static void _checkDistinct(_Run& run);
    // Drops the emptied entries of the runs that hold enough of them; it
    // raises nothing.
    void _settle();
    // Drops the run's emptied places when enough of them have gathered.
    static void _settle(_Run& run);
    static void _compact(_Run& run);
    // Asks one handler; true when the walk stops.
    static bool _ask(KVXAppMessage::Handler* handler, KVXAppMessage* message, KVXAppMessage::Response** responseSlot);

    // Made at the first registration: most sections have no listener.
    std::unique_ptr<_State> _state;
    // Nesting depth of dispatch calls: emptied entries are dropped only when
    // the outermost one ends.
    int _depth;
};

} // namespace KVXApplicationFramework

#endif
