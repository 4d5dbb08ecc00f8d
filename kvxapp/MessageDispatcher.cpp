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
    explicit DispatchScope(KVXAppMessageDispatcher& dispatcher) : _dispatcher(dispatcher) { ++_dispatcher._depth; }
    ~DispatchScope()
    {
        if (--_dispatcher._depth == 0 && _dispatcher._state && _dispatcher._state->pending)
            _dispatcher._settle();
    }

private:
    KVXAppMessageDispatcher& _dispatcher;
};

uint32_t KVXAppMessageDispatcher::_Chains::_Hash(uintptr_t value)
{
    return uint32_t((uint64_t(value) * 0x9E3779B97F4A7C15ull) >> 32);
}

bool KVXAppMessageDispatcher::_Chains::_Is(const Ends& ends, uintptr_t value, uint32_t hash,
                                           const std::vector<_Entry>& entries, bool byKey)
{
    if (ends.hash != hash)
        return false;
    const _Entry& first = entries[ends.first];
    return (byKey ? first.key : first.handlerValue()) == value;
}

const KVXAppMessageDispatcher::_Chains::Ends*
KVXAppMessageDispatcher::_Chains::find(uintptr_t value, const std::vector<_Entry>& entries, bool byKey) const
{
    if (_table.empty())
        return nullptr;
    const uint32_t hash = _Hash(value);
    const size_t mask = _table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        if (_table[i].first == kNone)
            return nullptr;
        if (_Is(_table[i], value, hash, entries, byKey))
            return &_table[i];
    }
}

void KVXAppMessageDispatcher::_Chains::reserve(size_t chains)
{
    size_t size = 16;
    while (chains * 4 > size * 3)
        size *= 2;
    if (_used == 0 && size > _table.size())
        _table.assign(size, Ends{0, kNone, kNone});
}

KVXAppMessageDispatcher::_Chains::Ends& KVXAppMessageDispatcher::_Chains::insert(uintptr_t value,
                                                                                 const std::vector<_Entry>& entries,
                                                                                 bool byKey)
{
    if ((_used + 1) * 4 > _table.size() * 3) {
        std::vector<Ends> old(std::max<size_t>(16, _table.size() * 2), Ends{0, kNone, kNone});
        old.swap(_table);
        const size_t mask = _table.size() - 1;
        for (const Ends& ends : old)
            if (ends.first != kNone) {
                size_t i = ends.hash & mask;
                while (_table[i].first != kNone)
                    i = (i + 1) & mask;
                _table[i] = ends;
            }
    }
    const uint32_t hash = _Hash(value);
    const size_t mask = _table.size() - 1;
    size_t i = hash & mask;
    for (; _table[i].first != kNone; i = (i + 1) & mask)
        if (_Is(_table[i], value, hash, entries, byKey))
            return _table[i];
    ++_used;
    _table[i] = Ends{hash, kNone, kNone};
    return _table[i];
}

KVXAppMessageDispatcher::KVXAppMessageDispatcher() : _depth(0) {}

KVXAppMessageDispatcher::~KVXAppMessageDispatcher() = default;

void KVXAppMessageDispatcher::registerMessageHandler(KVXAppMessage::Handler* handler)
{
    _register(handler, 0);
}

void KVXAppMessageDispatcher::registerMessageHandler(KVXAppMessage::Handler* handler, const void* key)
{
    _register(handler, reinterpret_cast<uintptr_t>(key));
}

void KVXAppMessageDispatcher::_link(_Run& run, _Chains& chains, uintptr_t value, uint32_t place, bool byKey)
{
    _Chains::Ends& ends = chains.insert(value, run.entries, byKey);
    if (ends.last == kNone)
        ends.first = place;
    else
        (byKey ? run.entries[ends.last].nextOfKey : run.entries[ends.last].nextOfHandler) = place;
    ends.last = place;
}

void KVXAppMessageDispatcher::_register(KVXAppMessage::Handler* handler, uintptr_t key)
{
    if (!handler)
        KVX_THROW(KVXInvalidArgumentException, u"Message handler cannot be NULL",
                  "KVXApplicationFramework::KVXAppMessageDispatcher::registerMessageHandler");
    if (!_state)
        _state.reset(new _State);
    _Run& run = _state->runs[handler->type()];
    if (_depth == 0)
        _settle(run);
    const uint32_t place = uint32_t(run.entries.size());
    run.entries.push_back(_Entry{key, reinterpret_cast<uintptr_t>(handler), kNone, kNone});
    run.heldEnd = uint32_t(run.entries.size());
    try {
        if (!key)
            run.unkeyed.push_back(place);
        else
            _link(run, run.byKey, key, place, true);
    } catch (...) {
        // Left emptied: no walk asks it, and it goes with the next settling.
        run.entries[place].empty();
        ++run.emptied;
        throw;
    }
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
    if (run.indexed == 0)
        run.byHandler.reserve(run.entries.size());
    for (; run.indexed < run.entries.size(); ++run.indexed)
        _link(run, run.byHandler, run.entries[run.indexed].handlerValue(), run.indexed, false);
}

void KVXAppMessageDispatcher::_checkDistinct(_Run& run)
{
    run.checked = true;
    try {
        std::vector<uintptr_t> held;
        held.reserve(run.entries.size() - run.firstHeld);
        for (size_t place = run.firstHeld; place < run.entries.size(); ++place)
            if (run.entries[place].handler())
                held.push_back(run.entries[place].held);
        std::sort(held.begin(), held.end());
        if (std::adjacent_find(held.begin(), held.end()) == held.end())
            run.distinctUpTo = uint32_t(run.entries.size());
    } catch (const std::bad_alloc&) {
        // Then the index finds them.
    }
}

uint32_t KVXAppMessageDispatcher::_placeOf(_Run& run, uintptr_t handler)
{
    const uint32_t size = uint32_t(run.entries.size());
    while (run.firstHeld < size && !run.entries[run.firstHeld].handler())
        ++run.firstHeld;
    if (run.firstHeld < size && run.entries[run.firstHeld].held == handler)
        return run.firstHeld;
    // A few steps back at most, so a long emptied stretch costs nothing twice.
    uint32_t end = std::min(run.heldEnd, size);
    for (int step = 0; step < 16 && end > run.firstHeld && !run.entries[end - 1].handler(); ++step)
        --end;
    run.heldEnd = end;
    if (end > run.firstHeld && run.entries[end - 1].held == handler) {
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
            if (run.entries[place].held == handler)
                return place;
        return kNone;
    }
    const _Chains::Ends* ends = run.byHandler.find(handler, run.entries, false);
    for (uint32_t place = ends ? ends->first : kNone; place != kNone; place = run.entries[place].nextOfHandler)
        if (run.entries[place].handler())
            return place;
    return kNone;
}

void KVXAppMessageDispatcher::_empty(_Run& run, uint32_t place)
{
    run.entries[place].empty();
    ++run.emptied;
    --_state->live;
    if (_depth == 0) {
        // Outside a dispatch the places are dropped when the run is next
        // used, so handlers leaving one after another (a document closing)
        // cost no rebuilds on the way; a run that every handler left goes
        // at once.
        if (run.emptied == run.entries.size())
            run = _Run();
        return;
    }
    _state->pending = true;
}

void KVXAppMessageDispatcher::_compact(_Run& run)
{
    if (run.emptied == run.entries.size()) {
        run = _Run();
        return;
    }
    // Made anew at the size of what stays; without the memory for that the
    // emptied entries simply stay a while longer.
    try {
        _Run kept;
        const size_t live = run.entries.size() - run.emptied;
        size_t keyed = 0;
        for (const _Entry& entry : run.entries)
            keyed += entry.key && entry.handler() ? 1 : 0;
        kept.entries.reserve(live);
        // At most one chain a key: no growing while relinking.
        kept.byKey.reserve(keyed);
        for (const _Entry& entry : run.entries) {
            if (!entry.handler())
                continue;
            const uint32_t place = uint32_t(kept.entries.size());
            kept.entries.push_back(_Entry{entry.key, entry.held, kNone, kNone});
            if (entry.key)
                _link(kept, kept.byKey, entry.key, place, true);
            else
                kept.unkeyed.push_back(place);
        }
        kept.heldEnd = uint32_t(kept.entries.size());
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
    if (run.emptied == run.entries.size() || (run.emptied >= kCompactAt && run.emptied * 2 >= run.entries.size()))
        _compact(run);
}

void KVXAppMessageDispatcher::_unregisterAllOfType(uint64_t type)
{
    if (!_state)
        return;
    auto run = _state->runs.find(type);
    if (run == _state->runs.end())
        return;
    // A walk may stand on these entries: while one runs they are only emptied.
    for (_Entry& entry : run->second.entries)
        if (entry.handler()) {
            entry.empty();
            ++run->second.emptied;
            --_state->live;
        }
    _state->pending = true;
    if (_depth == 0)
        _settle();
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
    if (!message)
        return;
    DispatchScope scope(*this);
    if (!_state)
        return;
    auto found = _state->runs.find(message->type());
    if (found == _state->runs.end())
        return;
    if (_depth == 1)
        _settle(found->second);
    // Entries are only emptied while any dispatch runs, so the places stay
    // valid, and handlers registered behind them during the walk are asked.
    _Run& run = found->second;
    for (size_t place = 0; place < run.entries.size(); ++place) {
        KVXAppMessage::Handler* handler = run.entries[place].handler();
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
            if (!_state)
                return;
            auto found = _state->runs.find(type);
            if (found == _state->runs.end())
                return;
            run = &found->second;
            if (_depth == 1)
                _settle(*run);
        }
        uint32_t keyed = kNone;
        if (lastKeyed != kNone) {
            keyed = run->entries[lastKeyed].nextOfKey;
        } else if (const _Chains::Ends* ends = run->byKey.find(wanted, run->entries, true)) {
            keyed = ends->first;
        }
        const uint32_t unkeyed = open < run->unkeyed.size() ? run->unkeyed[open] : kNone;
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
        KVXAppMessage::Handler* handler = run->entries[place].handler();
        if (handler && _ask(handler, message, responseSlot))
            break;
    }
}

} // namespace KVXApplicationFramework
