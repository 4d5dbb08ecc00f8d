#ifndef PLATFORM_COM_CONNECTIONPOINT_H
#define PLATFORM_COM_CONNECTIONPOINT_H

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

#include <map>
#include <vector>

// Outgoing interfaces: an object that fires events offers a connection
// point per event interface; a sink subscribes with Advise and leaves with
// Unadvise. Enumerators are not built.
struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    virtual HRESULT EnumConnections(void** enumerator) = 0;
};

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT EnumConnectionPoints(void** enumerator) = 0;
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;
};

inline constexpr IID IID_IConnectionPointContainer = Platform::MakeGuid("B196B284-BAB4-101A-B69C-00AA00341D07");
inline constexpr IID IID_IConnectionPoint = Platform::MakeGuid("B196B286-BAB4-101A-B69C-00AA00341D07");

PLATFORM_INTERFACE_ID(IConnectionPointContainer, IID_IConnectionPointContainer)
PLATFORM_INTERFACE_ID(IConnectionPoint, IID_IConnectionPoint)

inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResultValue(0x80040200u);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResultValue(0x80040202u);

namespace Platform {

// The connection point of one event interface, an implementation class for
// ComObject. Its container is not counted: the container owns the point
// and calls detach before it goes.
template <class Sink>
class ConnectionPointOf : public IConnectionPoint {
public:
    explicit ConnectionPointOf(IConnectionPointContainer* container) : _container(container) {}

    void* interfaceFor(REFIID iid) { return findInterface<IConnectionPoint>(this, iid); }
    void detach() { _container = nullptr; }

    HRESULT GetConnectionInterface(IID* iid) override
    {
        if (!iid)
            return E_POINTER;
        *iid = uuidof<Sink>();
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override
    {
        if (!container)
            return E_POINTER;
        *container = _container;
        if (!_container)
            return E_UNEXPECTED;
        _container->AddRef();
        return S_OK;
    }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override
    {
        if (!cookie)
            return E_POINTER;
        *cookie = 0;
        ComPtr<Sink> typed;
        if (!sink || FAILED(typed.queryFrom(sink)) || !typed)
            return CONNECT_E_CANNOTCONNECT;
        *cookie = ++_lastCookie;
        _sinks.emplace(*cookie, typed);
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override { return _sinks.erase(cookie) ? S_OK : CONNECT_E_NOCONNECTION; }
    HRESULT EnumConnections(void** enumerator) override
    {
        if (enumerator)
            *enumerator = nullptr;
        return E_NOTIMPL;
    }

    // The sinks in subscription order, held for the caller, so that a sink
    // that leaves while it is told does not disturb the walk.
    std::vector<ComPtr<Sink>> sinks() const
    {
        std::vector<ComPtr<Sink>> copy;
        copy.reserve(_sinks.size());
        for (const auto& entry : _sinks)
            copy.push_back(entry.second);
        return copy;
    }
    size_t sinkCount() const { return _sinks.size(); }

private:
    IConnectionPointContainer* _container;
    std::map<DWORD, ComPtr<Sink>> _sinks;
    DWORD _lastCookie = 0;
};

} // namespace Platform

#endif
