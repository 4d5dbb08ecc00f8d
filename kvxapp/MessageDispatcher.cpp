#include "kvxapp/MessageDispatcher.h"

#include "kvxcore/base/Exception.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace KVXApplicationFramework {

using KVXCore::KVXDoesNotExistException;
using KVXCore::KVXInvalidArgumentException;

namespace {

// Runs with fewer emptied entries than this keep them until more come.
const size_t kCompactAt = 32;

// An entry marks itself emptied in the low bit of its handler's address.
static_assert(alignof(KVXAppMessage::Handler) >= 2, "handler addresses keep bit 0 free");

} // namespace

// Counts the nesting and restores the dispatcher's state however the walk ends.
class KVXAppMessageDispatcher::DispatchScope {
public:
    // Only on a dispatcher that has its state.
    explicit DispatchScope(KVXAppMessageDispatcher& dispatcher) : _dispatcher(dispatcher), _state(*dispatcher._state)
    {
        ++_state.depth;
    }
    ~DispatchScope()
    {
        if (--_state.depth == 0 && _state.pending)
            _dispatcher._settle();
    }

private:
    KVXAppMessageDispatcher& _dispatcher;
    _State& _state;
};

uint32_t KVXAppMessageDispatcher::_Chains::_Hash(uintptr_t value)
{
    return uint32_t((uint64_t(value) * 0x9E3779B97F4A7C15ull) >> 32);
}

const KVXAppMessageDispatcher::_Chains::Ends*
KVXAppMessageDispatcher::_Chains::find(uintptr_t value, const uintptr_t* values, uintptr_t mask) const
{
    if (_table.empty())
        return nullptr;
    const uint32_t hash = _Hash(value);
    const size_t slots = _table.size() - 1;
    for (size_t i = hash & slots;; i = (i + 1) & slots) {
        const Ends& ends = _table[i];
        if (ends.last == kNone)
            return nullptr;
        if ((values[ends.last] & mask) == value)
            return &ends;
    }
}

void KVXAppMessageDispatcher::_Chains::reserve(size_t chains)
{
    size_t size = 16;
    while (chains * 4 > size * 3)
        size *= 2;
    if (_used == 0 && size > _table.size())
        _table.assign(size, Ends{kNone});
}

KVXAppMessageDispatcher::_Chains::Ends& KVXAppMessageDispatcher::_Chains::insert(uintptr_t value,
                                                                                 const uintptr_t* values,
                                                                                 uintptr_t mask)
{
    if ((_used + 1) * 4 > _table.size() * 3) {
        std::vector<Ends> old(std::max<size_t>(16, _table.size() * 2), Ends{kNone});
        old.swap(_table);
        const size_t slots = _table.size() - 1;
        for (const Ends& ends : old)
            if (ends.last != kNone) {
                size_t i = _Hash(values[ends.last] & mask) & slots;
                while (_table[i].last != kNone)
                    i = (i + 1) & slots;
                _table[i] = ends;
            }
    }
    const uint32_t hash = _Hash(value);
    const size_t slots = _table.size() - 1;
    size_t i = hash & slots;
    for (; _table[i].last != kNone; i = (i + 1) & slots)
        if ((values[_table[i].last] & mask) == value)
            return _table[i];
    ++_used;
    _table[i] = Ends{kNone};
    return _table[i];
}

KVXAppMessageDispatcher::KVXAppMessageDispatcher() = default;

KVXAppMessageDispatcher::~KVXAppMessageDispatcher() = default;

void KVXAppMessageDispatcher::registerMessageHandler(KVXAppMessage::Handler* handler)
{
    _register(handler, 0);
}

void KVXAppMessageDispatcher::registerMessageHandler(KVXAppMessage::Handler* handler, const void* key)
{
    _register(handler, reinterpret_cast<uintptr_t>(key));
}

void KVXAppMessageDispatcher::_link(_Chains& chains, uintptr_t value, uint32_t place, const uintptr_t* values,
                                    uintptr_t mask, std::vector<uint32_t>& next)
{
    _Chains::Ends& ends = chains.insert(value, values, mask);
    if (ends.last == kNone) {
        next[place] = place;
    } else {
        next[place] = next[ends.last];
        next[ends.last] = place;
    }
    ends.last = place;
}

namespace {

// Room for one more element, growing as push_back would; what follows
// cannot fail then.
template <class Vector>
void RoomForOne(Vector& vector)
{
    if (vector.size() == vector.capacity())
        vector.reserve(std::max<size_t>(16, vector.capacity() * 2));
}

} // namespace

void KVXAppMessageDispatcher::_addKey(_Keys& keys, uintptr_t key)
{
    // All the room first; the chain's slot is the last thing that may fail
    // to be made, and from then on nothing can.
    RoomForOne(keys.of);
    if (!keys.nextOfKey.empty())
        RoomForOne(keys.nextOfKey);
    const uint32_t place = uint32_t(keys.of.size());
    if (!key) {
        RoomForOne(keys.unkeyed);
        keys.of.push_back(0);
        if (!keys.nextOfKey.empty())
            keys.nextOfKey.push_back(kNone);
        keys.unkeyed.push_back(place);
        return;
    }
    _Chains::Ends& ends = keys.byKey.insert(key, keys.of.data(), ~uintptr_t(0));
    if (ends.last != kNone && keys.nextOfKey.empty()) {
        // A key's second place: the rings of one place become links.
        std::vector<uint32_t> next;
        next.reserve(keys.of.size() + 1);
        for (size_t at = 0; at < keys.of.size(); ++at)
            next.push_back(keys.of[at] ? uint32_t(at) : kNone);
        keys.nextOfKey.swap(next);
    }
    keys.of.push_back(key);
    if (!keys.nextOfKey.empty())
        keys.nextOfKey.push_back(place);
    if (ends.last != kNone) {
        keys.nextOfKey[place] = keys.nextOfKey[ends.last];
        keys.nextOfKey[ends.last] = place;
    }
    ends.last = place;
}

std::shared_ptr<KVXAppMessageDispatcher::_Keys> KVXAppMessageDispatcher::_keysFor(const _Run& run, uintptr_t key)
{
    const size_t places = run.held.size();
    if (std::shared_ptr<_Keys> recent = _state->recentKeys.lock())
        if (recent->noneBefore(places) && (recent->of.size() == places || recent->of[places] == key))
            return recent;
    std::shared_ptr<_Keys> made = std::make_shared<_Keys>();
    made->of.assign(places, 0);
    made->unkeyed.resize(places);
    for (size_t place = 0; place < places; ++place)
        made->unkeyed[place] = uint32_t(place);
    _state->recentKeys = made;
    return made;
}

std::shared_ptr<KVXAppMessageDispatcher::_Keys> KVXAppMessageDispatcher::_copyKeys(const _Keys& keys,
                                                                                   uint32_t places)
{
    std::shared_ptr<_Keys> copy = std::make_shared<_Keys>();
    copy->of.reserve(places);
    for (uint32_t place = 0; place < places; ++place)
        _addKey(*copy, keys.of[place]);
    return copy;
}

void KVXAppMessageDispatcher::_register(KVXAppMessage::Handler* handler, uintptr_t key)
{
    if (!handler)
        KVX_THROW(KVXInvalidArgumentException, u"Message handler cannot be NULL",
                  "KVXApplicationFramework::KVXAppMessageDispatcher::registerMessageHandler");
    if (!_state)
        _state.reset(new _State);
    _Run& run = _state->runs[handler->type()];
    if (_state->depth == 0)
        _settle(run);
    // All the room first, so that a failure leaves the run as it was.
    RoomForOne(run.held);
    const uint32_t place = uint32_t(run.held.size());
    if (key || run.keys) {
        std::shared_ptr<_Keys> taken;
        _Keys* keys = run.keys.get();
        if (!keys) {
            taken = _keysFor(run, key);
            keys = taken.get();
        }
        // Runs sharing these keys went on past this place: with the same key
        // it is this run's too, with another the run keeps a copy of its own.
        if (keys->of.size() > place && keys->of[place] != key) {
            taken = _copyKeys(*keys, place);
            keys = taken.get();
        }
        if (keys->of.size() == place)
            _addKey(*keys, key);
        if (taken)
            run.keys = std::move(taken);
    }
    run.held.push_back(reinterpret_cast<uintptr_t>(handler));
    run.heldEnd = uint32_t(run.held.size());
    ++_state->live;
}

void KVXAppMessageDispatcher::unregisterMessageHandler(KVXAppMessage::Handler* handler)
{
    if (handler && _state) {
        auto run = _state->runs.find(handler->type());
        const uint32_t place =
            run == _state->runs.end() ? kNone : _placeOf(run->second, reinterpret_cast<uintptr_t>(handler));
        if (place != kNone) {
            _empty(run->second, place);
            return;
        }
    }
    KVX_THROW(KVXDoesNotExistException, u"No such handler",
              "KVXApplicationFramework::KVXAppMessageDispatcher::unregisterMessageHandler");
}

void KVXAppMessageDispatcher::_index(_Run& run)
{
    const size_t size = run.held.size();
    if (run.indexed == 0)
        run.byHandler.reserve(size);
    if (run.nextOfHandler.size() < size)
        run.nextOfHandler.resize(size, kNone);
    for (; run.indexed < size; ++run.indexed)
        _link(run.byHandler, run.held[run.indexed] & ~uintptr_t(1), run.indexed, run.held.data(), ~uintptr_t(1),
              run.nextOfHandler);
}

void KVXAppMessageDispatcher::_checkDistinct(_Run& run)
{
    run.checked = true;
    try {
        std::vector<uintptr_t> held;
        held.reserve(run.held.size() - run.firstHeld);
        for (size_t place = run.firstHeld; place < run.held.size(); ++place)
            if (run.handlerAt(place))
                held.push_back(run.held[place]);
        std::sort(held.begin(), held.end());
        if (std::adjacent_find(held.begin(), held.end()) == held.end())
            run.distinctUpTo = uint32_t(run.held.size());
    } catch (const std::bad_alloc&) {
        // Then the index finds them.
    }
}

uint32_t KVXAppMessageDispatcher::_placeOf(_Run& run, uintptr_t handler)
{
    const uint32_t size = uint32_t(run.held.size());
    while (run.firstHeld < size && !run.handlerAt(run.firstHeld))
        ++run.firstHeld;
    if (run.firstHeld < size && run.held[run.firstHeld] == handler)
        return run.firstHeld;
    // A few steps back at most, so a long emptied stretch costs nothing twice.
    uint32_t end = std::min(run.heldEnd, size);
    for (int step = 0; step < 16 && end > run.firstHeld && !run.handlerAt(end - 1); ++step)
        --end;
    run.heldEnd = end;
    if (end > run.firstHeld && run.held[end - 1] == handler) {
        if (!run.checked)
            _checkDistinct(run);
        if (end - 1 < run.distinctUpTo)
            return end - 1;
    }
    try {
        _index(run);
    } catch (const std::bad_alloc&) {
        // Without the memory for the index a walk finds it all the same.
        for (uint32_t place = run.firstHeld; place < size; ++place)
            if (run.held[place] == handler)
                return place;
        return kNone;
    }
    const _Chains::Ends* ends = run.byHandler.find(handler, run.held.data(), ~uintptr_t(1));
    if (!ends)
        return kNone;
    // From the ring's first place, which follows its last.
    for (uint32_t place = run.nextOfHandler[ends->last];; place = run.nextOfHandler[place]) {
        if (run.handlerAt(place))
            return place;
        if (place == ends->last)
            return kNone;
    }
}

void KVXAppMessageDispatcher::_empty(_Run& run, uint32_t place)
{
    run.held[place] |= 1;
    ++run.emptied;
    --_state->live;
    if (_state->depth == 0) {
        // Outside a dispatch the places are dropped when the run is next
        // used, so handlers leaving one after another (a document closing)
        // cost no rebuilds on the way; a run that every handler left goes
        // at once.
        if (run.emptied == run.held.size())
            run = _Run();
        return;
    }
    _state->pending = true;
}

void KVXAppMessageDispatcher::_compact(_Run& run)
{
    if (run.emptied == run.held.size()) {
        run = _Run();
        return;
    }
    // Made anew at the size of what stays; without the memory for that the
    // emptied entries simply stay a while longer.
    try {
        _Run kept;
        const size_t live = run.held.size() - run.emptied;
        size_t keyed = 0;
        if (run.keys)
            for (size_t place = 0; place < run.held.size(); ++place)
                keyed += run.keys->of[place] && run.handlerAt(place) ? 1 : 0;
        kept.held.reserve(live);
        if (keyed) {
            kept.keys = std::make_shared<_Keys>();
            kept.keys->of.reserve(live);
            kept.keys->unkeyed.reserve(live - keyed);
            // At most one chain a key: no growing while relinking.
            kept.keys->byKey.reserve(keyed);
        }
        for (size_t place = 0; place < run.held.size(); ++place) {
            if (!run.handlerAt(place))
                continue;
            kept.held.push_back(run.held[place]);
            if (kept.keys)
                _addKey(*kept.keys, run.keys->of[place]);
        }
        kept.heldEnd = uint32_t(kept.held.size());
        run = std::move(kept);
    } catch (const std::bad_alloc&) {
    }
}

void KVXAppMessageDispatcher::_settle()
{
    _state->pending = false;
    for (auto& run : _state->runs)
        _settle(run.second);
}

void KVXAppMessageDispatcher::_settle(_Run& run)
{
    if (run.emptied == 0)
        return;
    if (run.emptied == run.held.size() || (run.emptied >= kCompactAt && run.emptied * 2 >= run.held.size()))
        _compact(run);
}

void KVXAppMessageDispatcher::_unregisterAllOfType(uint64_t type)
{
    if (!_state)
        return;
    auto run = _state->runs.find(type);
    if (run == _state->runs.end())
        return;
    _Run& all = run->second;
    if (_state->depth == 0) {
        // No walk stands on them: the run goes whole, as settling it would.
        _state->live -= all.held.size() - all.emptied;
        all = _Run();
        _settle();
        return;
    }
    // A walk may stand on these entries: while one runs they are only emptied.
    for (uintptr_t& held : all.held)
        if (!(held & 1)) {
            held |= 1;
            ++all.emptied;
            --_state->live;
        }
    _state->pending = true;
}

size_t KVXAppMessageDispatcher::handlerCount() const
{
    return _state ? _state->live : 0;
}

bool KVXAppMessageDispatcher::_ask(KVXAppMessage::Handler* handler, KVXAppMessage* message,
                                   KVXAppMessage::Response** responseSlot)
{
    std::unique_ptr<KVXAppMessage::Response> answer(handler->handle(message));
    if (!responseSlot)
        return false;
    // The slot holds the latest answer, or none; an earlier one is always freed.
    delete *responseSlot;
    *responseSlot = answer.release();
    return *responseSlot && (*responseSlot)->status() == KVXAppMessage::Response::kStop;
}

void KVXAppMessageDispatcher::dispatch(KVXAppMessage* message, KVXAppMessage::Response** responseSlot)
{
    if (!message || !_state)
        return;
    DispatchScope scope(*this);
    auto found = _state->runs.find(message->type());
    if (found == _state->runs.end())
        return;
    if (_state->depth == 1)
        _settle(found->second);
    // Entries are only emptied while any dispatch runs, so the places stay
    // valid, and handlers registered behind them during the walk are asked.
    _Run& run = found->second;
    for (size_t place = 0; place < run.held.size(); ++place) {
        KVXAppMessage::Handler* handler = run.handlerAt(place);
        if (handler && _ask(handler, message, responseSlot))
            break;
    }
}

void KVXAppMessageDispatcher::dispatch(KVXAppMessage* message, KVXAppMessage::Response** responseSlot,
                                       const void* key)
{
    if (!message)
        return;
    if (!key) {
        dispatch(message, responseSlot);
        return;
    }
    if (!_state)
        return;
    DispatchScope scope(*this);
    const uint64_t type = message->type();
    const uintptr_t wanted = reinterpret_cast<uintptr_t>(key);
    // Two walks merged by registration order: the handlers without a key and
    // those of this key. Both are looked up afresh at every step, so those
    // registered during the walk are asked too.
    _Run* run = nullptr;
    size_t open = 0;
    uint32_t lastKeyed = kNone;
    for (;;) {
        if (!run) {
            auto found = _state->runs.find(type);
            if (found == _state->runs.end())
                return;
            run = &found->second;
            if (_state->depth == 1)
                _settle(*run);
        }
        uint32_t keyed = kNone;
        if (const _Keys* keys = run->keys.get()) {
            if (lastKeyed != kNone) {
                // The ring goes back to its first place after its last.
                const uint32_t next = keys->nextOfKeyAt(lastKeyed);
                keyed = next > lastKeyed ? run->ownPlace(next) : kNone;
            } else if (const _Chains::Ends* ends = keys->byKey.find(wanted, keys->of.data(), ~uintptr_t(0))) {
                keyed = run->ownPlace(keys->nextOfKeyAt(ends->last));
            }
        }
        const uint32_t unkeyed = run->unkeyedAt(open);
        if (keyed == kNone && unkeyed == kNone)
            break;
        uint32_t place;
        if (unkeyed < keyed) {
            place = unkeyed;
            ++open;
        } else {
            place = keyed;
            lastKeyed = keyed;
        }
        KVXAppMessage::Handler* handler = run->handlerAt(place);
        if (handler && _ask(handler, message, responseSlot))
            break;
    }
}

} // namespace KVXApplicationFramework
