#ifndef TESTS_PLATFORM_TESTOBJECTS_H
#define TESTS_PLATFORM_TESTOBJECTS_H

#include "platform/com/Dispatch.h"

// A dispatch object that counts its references and records its end, made
// on the stack or the heap; it never deletes itself.
class TrackedObject : public IDispatch {
public:
    ULONG references = 1;
    bool released = false;

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid != IID_IUnknown && iid != IID_IDispatch) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override
    {
        if (--references == 0)
            released = true;
        return references;
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
};

#endif
