#include "kvxapp/MessageDispatcher.h"

#include "kvxcore/Exception.h"

#include <memory>

namespace KVXApplicationFramework {

using KVXCore::KVXDoesNotExistException;
using KVXCore::KVXInvalidArgumentException;

// Counts the nesting and restores the dispatcher's state however the walk ends.
class KVXAppMessageDispatcher::DispatchScope {
public:
    explicit DispatchScope(KVXAppMessageDispatcher& dispatcher) : _dispatcher(dispatcher) { ++_dispatcher._depth; }
    ~DispatchScope()
    {
        if (--_dispatcher._depth == 0 && _dispatcher._removalsPending)
            _dispatcher._dropEmptied();
    }

private:
    KVXAppMessageDispatcher& _dispatcher;
};

KVXAppMessageDispatcher::KVXAppMessageDispatcher() : _depth(0), _removalsPending(false) {}

KVXAppMessageDispatcher::~KVXAppMessageDispatcher() = default;

void KVXAppMessageDispatcher::registerMessageHandler(KVXAppMessage::Handler* handler)
{
    if (!handler)
        KVX_THROW(KVXInvalidArgumentException, u"Message handler cannot be NULL",
                  "KVXApplicationFramework::KVXAppMessageDispatcher::registerMessageHandler");
    // multimap::insert places the entry behind those of equal key.
    _handlers.insert(std::make_pair(handler->type(), handler));
}

void KVXAppMessageDispatcher::unregisterMessageHandler(KVXAppMessage::Handler* handler)
{
    if (handler) {
        auto range = _handlers.equal_range(handler->type());
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second != handler)
                continue;
            if (_depth > 0) {
                it->second = nullptr;
                _removalsPending = true;
            } else {
                _handlers.erase(it);
            }
            return;
        }
    }
    KVX_THROW(KVXDoesNotExistException, u"No such handler",
              "KVXApplicationFramework::KVXAppMessageDispatcher::unregisterMessageHandler");
}

void KVXAppMessageDispatcher::_unregisterAllOfType(uint64_t type)
{
    if (_depth == 0) {
        _handlers.erase(type);
        return;
    }
    // A walk may stand on these entries: empty them, drop them afterwards.
    auto range = _handlers.equal_range(type);
    for (auto it = range.first; it != range.second; ++it)
        it->second = nullptr;
    _removalsPending = true;
}

void KVXAppMessageDispatcher::_dropEmptied()
{
    for (auto it = _handlers.begin(); it != _handlers.end();) {
        if (!it->second)
            it = _handlers.erase(it);
        else
            ++it;
    }
    _removalsPending = false;
}

size_t KVXAppMessageDispatcher::handlerCount() const
{
    size_t n = 0;
    for (const auto& entry : _handlers)
        if (entry.second)
            ++n;
    return n;
}

void KVXAppMessageDispatcher::dispatch(KVXAppMessage* message, KVXAppMessage::Response** responseSlot)
{
    if (!message)
        return;
    DispatchScope scope(*this);
    const uint64_t type = message->type();
    auto it = _handlers.lower_bound(type);
    const auto end = _handlers.upper_bound(type);
    // Entries are only emptied, never erased, while any dispatch runs, so the
    // current position stays valid and handlers registered behind it are asked.
    for (; it != end; ++it) {
        KVXAppMessage::Handler* handler = it->second;
        if (handler) {
            std::unique_ptr<KVXAppMessage::Response> answer(handler->handle(message));
            // The slot holds the latest answer, or none; an earlier one is always freed.
            if (responseSlot) {
                delete *responseSlot;
                *responseSlot = answer.release();
                if (*responseSlot && (*responseSlot)->status() == KVXAppMessage::Response::kStop)
                    break;
            }
        }
    }
}

} // namespace KVXApplicationFramework
