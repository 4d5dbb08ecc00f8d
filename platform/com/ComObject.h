#ifndef PLATFORM_COM_COMOBJECT_H
#define PLATFORM_COM_COMOBJECT_H

#include "platform/com/Unknown.h"

#include <atomic>
#include <new>
#include <utility>

namespace Platform {

// The lock count of one COM server library: living objects and class
// factory locks. Each server library keeps one.
class ComModule {
public:
    ULONG lock() noexcept { return ++_locks; }
    ULONG unlock() noexcept { return --_locks; }
    ULONG lockCount() const noexcept { return _locks.load(); }
    // What "DllCanUnloadNow" answers.
    HRESULT canUnloadNow() const noexcept { return _locks.load() == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<ULONG> _locks{0};
};

// The interface of the listed ones that iid names, as a pointer into the
// object; IUnknown answers with the first listed. Null when none matches.
template <class First, class... Rest, class Object>
void* findInterface(Object* object, REFIID iid)
{
    if (iid == IID_IUnknown || iid == uuidof<First>())
        return static_cast<First*>(object);
    if constexpr (sizeof...(Rest) > 0)
        return findInterface<Rest...>(object, iid);
    else
        return nullptr;
}

// A COM object made from an implementation class T: T derives from its
// interfaces and answers `void* interfaceFor(REFIID)`; this adds the
// reference count and locks the module (when given) while the object lives.
template <class T>
class ComObject final : public T {
public:
    template <class... Args>
    explicit ComObject(ComModule* module, Args&&... args) : T(std::forward<Args>(args)...), _module(module)
    {
        if (_module)
            _module->lock();
    }
    ~ComObject()
    {
        if (_module)
            _module->unlock();
    }

    // A new object with one reference held by the caller, or null.
    template <class... Args>
    static ComObject* Create(ComModule* module, Args&&... args)
    {
        try {
            ComObject* object = new ComObject(module, std::forward<Args>(args)...);
            object->AddRef();
            return object;
        } catch (...) {
            return nullptr;
        }
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = this->interfaceFor(iid);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override
    {
        ULONG left = --_references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<ULONG> _references{0};
    ComModule* _module;
};

// The class factory of an implementation class T (see ComObject), itself
// an implementation class. The factory does not lock the module; its
// LockServer does.
template <class T>
class ClassFactoryOf : public IClassFactory {
public:
    explicit ClassFactoryOf(ComModule* module) : _module(module) {}

    void* interfaceFor(REFIID iid) { return findInterface<IClassFactory>(this, iid); }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ComObject<T>* created = ComObject<T>::Create(_module);
        if (!created)
            return E_OUTOFMEMORY;
        HRESULT hr = created->QueryInterface(iid, object);
        created->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (_module) {
            if (lock)
                _module->lock();
            else
                _module->unlock();
        }
        return S_OK;
    }

private:
    ComModule* _module;
};

// A new class factory for T with one reference held by the caller, or null.
template <class T>
IClassFactory* createClassFactory(ComModule* module)
{
    return ComObject<ClassFactoryOf<T>>::Create(nullptr, module);
}

} // namespace Platform

#endif
