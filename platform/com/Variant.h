#ifndef PLATFORM_COM_VARIANT_H
#define PLATFORM_COM_VARIANT_H

#include "platform/com/Bstr.h"

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

typedef uint16_t VARTYPE;

enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_SAFEARRAY = 27,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF
};

// An automation value: a type tag and one member of the union.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        void* byref;
    };
};

typedef VARIANT VARIANTARG;

// VariantChangeType flags.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x1;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x2;

// VarBstrCmp flags and results.
inline constexpr ULONG NORM_IGNORECASE = 0x1;
inline constexpr HRESULT VARCMP_LT = 0;
inline constexpr HRESULT VARCMP_EQ = 1;
inline constexpr HRESULT VARCMP_GT = 2;
inline constexpr HRESULT VARCMP_NULL = 3;

void VariantInit(VARIANTARG* value);
// Frees what the value owns (text, interface reference, array) and leaves it
// VT_EMPTY; a by-reference value owns nothing. DISP_E_BADVARTYPE for a type
// this layer does not know, the value then unchanged.
HRESULT VariantClear(VARIANTARG* value);
// Deep copy: texts and arrays are copied, interfaces gain a reference,
// by-reference values copy the pointer. The target is cleared first.
HRESULT VariantCopy(VARIANTARG* target, const VARIANTARG* source);
// Converts without regard to any locale: '.' is the decimal point, and
// fractions round half to even. A by-reference source is read through.
HRESULT VariantChangeType(VARIANTARG* target, const VARIANTARG* source, USHORT flags, VARTYPE type);
HRESULT VariantChangeTypeEx(VARIANTARG* target, const VARIANTARG* source, LCID locale, USHORT flags,
                            VARTYPE type);
// Orders two texts by UTF-16 code unit over their whole length; null equals
// empty. NORM_IGNORECASE folds ASCII letters. The locale is not consulted.
HRESULT VarBstrCmp(BSTR left, BSTR right, LCID locale, ULONG flags);

#endif
