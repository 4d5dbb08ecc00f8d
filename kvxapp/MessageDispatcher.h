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

    bool isDispatching() const { return _state && _state->depth > 0; }
    size_t handlerCount() const;

protected:
    // Drops every registration of one type id at once.
    void _unregisterAllOfType(uint64_t type);

private:
    class DispatchScope;
    static constexpr uint32_t kNone = UINT32_MAX;
    // Chains of the places of one value (a key, or a handler), in
    // registration order, open-addressed by the value's hash. Each chain is a
    // ring (its last place links back to its first), so a slot keeps only the
    // last place: the places themselves hold the value.
    class _Chains {
    public:
        struct Ends {
            uint32_t last;
        };
        // The value of a place is values[place] & mask.
        const Ends* find(uintptr_t value, const uintptr_t* values, uintptr_t mask) const;
        Ends& insert(uintptr_t value, const uintptr_t* values, uintptr_t mask);
        // Room for that many chains without growing; only on an empty table.
        void reserve(size_t chains);

    private:
        static uint32_t _Hash(uintptr_t value);
        std::vector<Ends> _table;
        size_t _used = 0;
    };
    // The keys of a run's places, once a registration came with one. Runs
    // that take the same keys in the same order (each section's handlers of
    // several types, all under the section) share one: a run reads only the
    // places it holds, and a run that takes another key at a place, or is
    // rebuilt, goes on with a copy of its own.
    struct _Keys {
        // The key of every place (0 for none), and the places without one.
        std::vector<uintptr_t> of;
        std::vector<uint32_t> unkeyed;
        // The next place of each place's key chain, once a key has two
        // places; until then each keyed place is a ring of its own.
        std::vector<uint32_t> nextOfKey;
        _Chains byKey;

        uint32_t nextOfKeyAt(uint32_t place) const { return nextOfKey.empty() ? place : nextOfKey[place]; }
        // Whether the first `places` places are all without a key.
        bool noneBefore(size_t places) const
        {
            return of.size() >= places &&
                   (places == 0 || (unkeyed.size() >= places && unkeyed[places - 1] == places - 1));
        }
    };
    // The registrations of one type. A place is a registration order; the
    // per-place facts are kept side by side, each only once it is needed.
    struct _Run {
        // The handler's address; bit 0 is set once the place is emptied, so
        // the chain through it still knows whose it was.
        std::vector<uintptr_t> held;
        // Null until a registration came with a key: before, every place is
        // without one. It may hold places beyond this run's.
        std::shared_ptr<_Keys> keys;
        // Linked up to the place `indexed` only, when a handler leaves that
        // is not the earliest still held: handlers that leave in the order
        // they came (a document closing) never need it.
        std::vector<uint32_t> nextOfHandler;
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

        KVXAppMessage::Handler* handlerAt(size_t place) const
        {
            return held[place] & 1 ? nullptr : reinterpret_cast<KVXAppMessage::Handler*>(held[place]);
        }
        // Places past this run's own belong to runs sharing its keys.
        uint32_t ownPlace(uint32_t place) const { return place < held.size() ? place : kNone; }
        // The place of the open-th registration without a key, or kNone.
        uint32_t unkeyedAt(size_t open) const
        {
            if (keys)
                return open < keys->unkeyed.size() ? ownPlace(keys->unkeyed[open]) : kNone;
            return open < held.size() ? uint32_t(open) : kNone;
        }
    };
    struct _State {
        std::map<uint64_t, _Run> runs;
        // The keys made last, which the next run to take a key may share.
        std::weak_ptr<_Keys> recentKeys;
        size_t live = 0;
        // Nesting depth of dispatch calls: emptied entries are dropped only
        // when the outermost one ends. Without a state a dispatch asks no
        // one, so it need not be counted.
        int depth = 0;
        bool pending = false;
    };

    void _register(KVXAppMessage::Handler* handler, uintptr_t key);
    // The keys a run takes at its first keyed registration: shared when the
    // recent ones begin as the run does. Raises only with nothing changed.
    std::shared_ptr<_Keys> _keysFor(const _Run& run, uintptr_t key);
    // A copy of the first places of some keys.
    static std::shared_ptr<_Keys> _copyKeys(const _Keys& keys, uint32_t places);
    // Gives the next place its key, linking it into its key's chain; raises
    // only with the keys as they were.
    static void _addKey(_Keys& keys, uintptr_t key);
    static void _link(_Chains& chains, uintptr_t value, uint32_t place, const uintptr_t* values, uintptr_t mask,
                      std::vector<uint32_t>& next);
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

    // Made at the first registration and kept: most sections have no listener.
    std::unique_ptr<_State> _state;
};

} // namespace KVXApplicationFramework

#endif
