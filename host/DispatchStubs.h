#ifndef KVXHOST_DISPATCHSTUBS_H
#define KVXHOST_DISPATCHSTUBS_H

#include "platform/com/Dispatch.h"

// Inside a stand-in class with dual interfaces: nothing reaches the host's
// objects through IDispatch, every member is called through its own slot.
#define KVXHOST_DISPATCH_NOT_INVOKED                                                                   \
    HRESULT GetTypeInfoCount(UINT* count) override                                                     \
    {                                                                                                  \
        if (count)                                                                                     \
            *count = 0;                                                                                \
        return S_OK;                                                                                   \
    }                                                                                                  \
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override                                         \
    {                                                                                                  \
        if (info)                                                                                      \
            *info = nullptr;                                                                           \
        return E_NOTIMPL;                                                                              \
    }                                                                                                  \
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; } \
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override      \
    {                                                                                                  \
        return DISP_E_MEMBERNOTFOUND;                                                                  \
    }

#endif
