/*
 * Declares the automation interface by which a caller turns a member name into a DISPID with
 * GetIDsOfNames and then passes that number to Invoke. Arguments travel as variants in DISPPARAMS,
 * and a failing callee can describe its error in EXCEPINFO.
 */
#ifndef PLATFORM_COM_DISPATCH_H
#define PLATFORM_COM_DISPATCH_H

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

typedef LONG DISPID;

// Type information is never looked at; the interface exists so that the
// dispatch slots keep their signatures.
struct ITypeInfo : IUnknown {
};

// Arguments stand in reverse order, so rgvarg[0] is the last one. Named arguments come first in
// rgvarg, matched entry by entry with rgdispidNamedArgs, and cArgs counts them too.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
// A property put passes the new value as a named argument with this id.
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

// These are separate bits, so a caller may combine them in the flags of Invoke.
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                           VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;
};

inline constexpr IID IID_IDispatch = Platform::MakeGuid("00020400-0000-0000-C000-000000000046");
inline constexpr IID IID_ITypeInfo = Platform::MakeGuid("00020401-0000-0000-C000-000000000046");

PLATFORM_INTERFACE_ID(IDispatch, IID_IDispatch)
PLATFORM_INTERFACE_ID(ITypeInfo, IID_ITypeInfo)

#endif
