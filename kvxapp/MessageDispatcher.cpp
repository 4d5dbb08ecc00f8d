#include "kvxapp/MessageDispatcher.h"

#include "kvxcore/base/Exception.h"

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

KVXAppMessageDispatcher::KVXAppMessageDispatcher() : _nextOrder(1), _depth(0) {}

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
    std::map<_Order, _Entry>& run = _byType[type];
    _Entry& entry = run.emplace_hint(run.end(), order, _Entry{type, key, handler})->second;
    if (key) {
        _byKey.emplace(_KeyOrder(type, key, order), &entry);
    } else {
        std::map<_Order, _Entry*>& open = _unkeyedByType[type];
        open.emplace_hint(open.end(), order, &entry);
    }
    _byHandler.emplace(_HandlerOrder(reinterpret_cast<uintptr_t>(handler), type, order), &entry);
}

void KVXAppMessageDispatcher::unregisterMessageHandler(KVXAppMessage::Handler* handler)
{
    if (handler) {
        const uint64_t type = handler->type();
        const uintptr_t address = reinterpret_cast<uintptr_t>(handler);
        auto found = _byHandler.lower_bound(_HandlerOrder(address, type, 0));
        if (found != _byHandler.end() && std::get<0>(found->first) == address && std::get<1>(found->first) == type) {
            _empty(std::get<2>(found->first), *found->second);
            return;
        }
    }
    KVX_THROW(KVXDoesNotExistException, u"No such handler",
              "KVXApplicationFramework::KVXAppMessageDispatcher::unregisterMessageHandler");
}

void KVXAppMessageDispatcher::_empty(_Order order, _Entry& entry)
{
    // The handler index is never walked: it may change during a dispatch.
    _byHandler.erase(_HandlerOrder(reinterpret_cast<uintptr_t>(entry.handler), entry.type, order));
    entry.handler = nullptr;
    if (_depth > 0)
        _emptied.emplace_back(entry.type, order);
    else
        _erase(entry.type, order);
}

void KVXAppMessageDispatcher::_erase(uint64_t type, _Order order)
{
    auto run = _byType.find(type);
    if (run == _byType.end())
        return;
    auto found = run->second.find(order);
    if (found == run->second.end())
        return;
    if (found->second.key) {
        _byKey.erase(_KeyOrder(type, found->second.key, order));
    } else {
        auto open = _unkeyedByType.find(type);
        if (open != _unkeyedByType.end()) {
            open->second.erase(order);
            if (open->second.empty())
                _unkeyedByType.erase(open);
        }
    }
    run->second.erase(found);
    if (run->second.empty())
        _byType.erase(run);
}

void KVXAppMessageDispatcher::_unregisterAllOfType(uint64_t type)
{
    auto run = _byType.find(type);
    if (run == _byType.end())
        return;
    std::vector<std::pair<_Order, _Entry*>> all;
    for (auto& entry : run->second)
        if (entry.second.handler)
            all.emplace_back(entry.first, &entry.second);
    // A walk may stand on these entries: while one runs they are only emptied.
    for (auto& entry : all)
        _empty(entry.first, *entry.second);
}

void KVXAppMessageDispatcher::_dropEmptied()
{
    std::vector<std::pair<uint64_t, _Order>> emptied;
    emptied.swap(_emptied);
    for (auto& entry : emptied)
        _erase(entry.first, entry.second);
}

size_t KVXAppMessageDispatcher::handlerCount() const
{
    return _byHandler.size();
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
        KVXAppMessage::Handler* handler = it->second.handler;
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
    // those of this key. A run of handlers without a key made during the walk
    // is found afterwards.
    std::map<_Order, _Entry*>* open = nullptr;
    std::map<_Order, _Entry*>::iterator o;
    auto keyed = _byKey.lower_bound(_KeyOrder(type, wanted, 0));
    for (;;) {
        if (!open) {
            auto run = _unkeyedByType.find(type);
            if (run != _unkeyedByType.end())
                o = (open = &run->second)->begin();
        }
        const bool keyedLeft =
            keyed != _byKey.end() && std::get<0>(keyed->first) == type && std::get<1>(keyed->first) == wanted;
        const _Order openOrder = open && o != open->end() ? o->first : kLastOrder;
        const _Order keyedOrder = keyedLeft ? std::get<2>(keyed->first) : kLastOrder;
        if (openOrder == kLastOrder && keyedOrder == kLastOrder)
            break;
        KVXAppMessage::Handler* handler = openOrder < keyedOrder ? (o++)->second->handler : (keyed++)->second->handler;
        if (handler && _ask(handler, message, responseSlot))
            break;
    }
}

} // namespace KVXApplicationFramework
