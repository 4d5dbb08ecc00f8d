#ifndef PLATFORM_COM_COMPTR_H
#define PLATFORM_COM_COMPTR_H

#include "platform/com/ClassRegistry.h"
#include "platform/com/Unknown.h"

#include <cstddef>

namespace Platform {

// A counted reference to a COM interface: copies AddRef, destruction
// releases.
template <class T>
class ComPtr {
public:
    ComPtr() noexcept : _p(nullptr) {}
    ComPtr(std::nullptr_t) noexcept : _p(nullptr) {}
    ComPtr(T* p) noexcept : _p(p)
    {
        if (_p)
            _p->AddRef();
    }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other._p) {}
    ComPtr(ComPtr&& other) noexcept : _p(other._p) { other._p = nullptr; }
    ~ComPtr() { reset(); }

    ComPtr& operator=(const ComPtr& other) noexcept { return *this = other._p; }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            _p = other._p;
            other._p = nullptr;
        }
        return *this;
    }
    ComPtr& operator=(T* p) noexcept
    {
        if (p)
            p->AddRef();
        reset();
        _p = p;
        return *this;
    }

    T* get() const noexcept { return _p; }
    T* operator->() const noexcept { return _p; }
    T& operator*() const noexcept { return *_p; }
    explicit operator bool() const noexcept { return _p != nullptr; }

    // Releases the held reference and hands out the slot for an out parameter.
    T** put() noexcept
    {
        reset();
        return &_p;
    }
    void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }

    void reset() noexcept
    {
        T* p = _p;
        _p = nullptr;
        if (p)
            p->Release();
    }
    // Adopts a reference without AddRef.
    void attach(T* p) noexcept
    {
        reset();
        _p = p;
    }
    // Gives up the reference without Release.
    T* detach() noexcept
    {
        T* p = _p;
        _p = nullptr;
        return p;
    }

    // Hands out a new reference through an out parameter.
    HRESULT copyTo(T** out) const noexcept
    {
        if (!out)
            return E_POINTER;
        *out = _p;
        if (_p)
            _p->AddRef();
        return S_OK;
    }

    // Asks the held object for another interface.
    template <class U>
    HRESULT queryInterface(ComPtr<U>& out) const noexcept
    {
        if (!_p)
            return E_POINTER;
        return _p->QueryInterface(uuidof<U>(), out.putVoid());
    }

    // Replaces the held reference with the interface T of another object.
    HRESULT queryFrom(IUnknown* object) noexcept
    {
        reset();
        if (!object)
            return E_POINTER;
        return object->QueryInterface(uuidof<T>(), putVoid());
    }

    HRESULT createInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_INPROC_SERVER) noexcept
    {
        return CoCreateInstance(clsid, outer, context, uuidof<T>(), putVoid());
    }
    HRESULT createInstance(LPCOLESTR progId, IUnknown* outer = nullptr, DWORD context = CLSCTX_INPROC_SERVER) noexcept
    {
        reset();
        CLSID clsid;
        HRESULT hr = CLSIDFromProgID(progId, &clsid);
        if (FAILED(hr))
            return hr;
        return createInstance(clsid, outer, context);
    }

    bool operator==(const ComPtr& other) const noexcept { return _p == other._p; }
    bool operator!=(const ComPtr& other) const noexcept { return _p != other._p; }

private:
    T* _p;
};

} // namespace Platform

#endif
