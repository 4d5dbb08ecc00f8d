#include "kvxapp/MessageDispatcher.h"

#include "kvxcore/Exception.h"

#include <cstdint>
#include <memory>

namespace KVXApplicationFramework {

using KVXCore::KVXDoesNotExistException;
using KVXCore::KVXInvalidArgumentException;

namespace {

const uint64_t kLastOrder = UINT64_MAX;

} // namespace

// Counts the nesting and restores the dispatcher's state however the walk ends.
class KVXAppMessageDispatcher::DispatchScope {
public:
    explicit DispatchScope(KVXAppMessageDispatcher& dispatcher) : _dispatcher(dispatcher) { ++_dispatcher._depth; }
    ~DispatchScope()
    {
        if (--_dispatcher._depth == 0 && !_dispatcher._emptied.empty())
            _dispatcher._dropEmptied();
    }

private:
    KVXAppMessageDispatcher& _dispatcher;
};

KVXAppMessageDispatcher::KVXAppMessageDispatcher() : _handlerCount(0), _nextOrder(1), _depth(0) {}

KVXAppMessageDispatcher::~KVXAppMessageDispatcher() = default;

void KVXAppMessageDispatcher::registerMessageHandler(KVXAppMessage::Handler* handler)
{
    _register(handler, 0);
}

void KVXAppMessageDispatcher::registerMessageHandler(KVXAppMessage::Handler* handler, const void* key)
{
    _register(handler, reinterpret_cast<uintptr_t>(key));
}

void KVXAppMessageDispatcher::_register(KVXAppMessage::Handler* handler, uintptr_t key)
{
    if (!handler)
        KVX_THROW(KVXInvalidArgumentException, u"Message handler cannot be NULL",
                  "KVXApplicationFramework::KVXAppMessageDispatcher::registerMessageHandler");
    const uint64_t type = handler->type();
    const _Order order = _nextOrder++;
    // A later order places the entry behind those of equal type.
    _Entry& entry = _entries.emplace_hint(_entries.end(), order, _Entry{type, key, handler})->second;
    auto append = [&](_Run& run) { run.emplace_hint(run.end(), order, &entry); };
    append(_byType[type]);
    append(key ? _byKey[_TypeKey(type, key)] : _unkeyedByType[type]);
    append(_byHandler[_HandlerType(reinterpret_cast<uintptr_t>(handler), type)]);
    ++_handlerCount;
}

void KVXAppMessageDispatcher::unregisterMessageHandler(KVXAppMessage::Handler* handler)
{
    if (handler) {
        auto found = _byHandler.find(_HandlerType(reinterpret_cast<uintptr_t>(handler), handler->type()));
        if (found != _byHandler.end() && !found->second.empty()) {
            _empty(found->second.begin()->first, *found->second.begin()->second);
            return;
        }
    }
    KVX_THROW(KVXDoesNotExistException, u"No such handler",
              "KVXApplicationFramework::KVXAppMessageDispatcher::unregisterMessageHandler");
}

template <typename Index, typename Key>
void KVXAppMessageDispatcher::_EraseFromRun(Index& index, const Key& key, _Order order)
{
    auto run = index.find(key);
    if (run == index.end())
        return;
    run->second.erase(order);
    if (run->second.empty())
        index.erase(run);
}

void KVXAppMessageDispatcher::_empty(_Order order, _Entry& entry)
{
    // The handler index is never walked: it may change during a dispatch.
    _EraseFromRun(_byHandler, _HandlerType(reinterpret_cast<uintptr_t>(entry.handler), entry.type), order);
    entry.handler = nullptr;
    --_handlerCount;
    if (_depth > 0)
        _emptied.push_back(order);
    else
        _erase(order);
}

void KVXAppMessageDispatcher::_erase(_Order order)
{
    auto found = _entries.find(order);
    if (found == _entries.end())
        return;
    const _Entry& entry = found->second;
    _EraseFromRun(_byType, entry.type, order);
    if (entry.key)
        _EraseFromRun(_byKey, _TypeKey(entry.type, entry.key), order);
    else
        _EraseFromRun(_unkeyedByType, entry.type, order);
    _entries.erase(found);
}

void KVXAppMessageDispatcher::_unregisterAllOfType(uint64_t type)
{
    auto run = _byType.find(type);
    if (run == _byType.end())
        return;
    std::vector<std::pair<_Order, _Entry*>> all;
    for (auto& entry : run->second)
        if (entry.second->handler)
            all.emplace_back(entry.first, entry.second);
    // A walk may stand on these entries: while one runs they are only emptied.
    for (auto& entry : all)
        _empty(entry.first, *entry.second);
}

void KVXAppMessageDispatcher::_dropEmptied()
{
    std::vector<_Order> emptied;
    emptied.swap(_emptied);
    for (_Order order : emptied)
        _erase(order);
}

size_t KVXAppMessageDispatcher::handlerCount() const
{
    return _handlerCount;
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
    auto run = _byType.find(message->type());
    if (run == _byType.end())
        return;
    // Entries are only emptied while any dispatch runs, so the position stays
    // valid, and handlers registered behind it during the walk are asked.
    for (auto it = run->second.begin(); it != run->second.end(); ++it) {
        KVXAppMessage::Handler* handler = it->second->handler;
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
    // Two walks merged by registration order: the handlers without a key and
    // those of this key. A run made during the walk is found afterwards.
    _Run* open = nullptr;
    _Run* keyed = nullptr;
    _Run::iterator o, k;
    for (;;) {
        if (!open) {
            auto run = _unkeyedByType.find(type);
            if (run != _unkeyedByType.end())
                o = (open = &run->second)->begin();
        }
        if (!keyed) {
            auto run = _byKey.find(_TypeKey(type, reinterpret_cast<uintptr_t>(key)));
            if (run != _byKey.end())
                k = (keyed = &run->second)->begin();
        }
        const _Order openOrder = open && o != open->end() ? o->first : kLastOrder;
        const _Order keyedOrder = keyed && k != keyed->end() ? k->first : kLastOrder;
        if (openOrder == kLastOrder && keyedOrder == kLastOrder)
            break;
        KVXAppMessage::Handler* handler = openOrder < keyedOrder ? (o++)->second->handler : (k++)->second->handler;
        if (handler && _ask(handler, message, responseSlot))
            break;
    }
}

} // namespace KVXApplicationFramework
