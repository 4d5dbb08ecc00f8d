/*
 * Gives the COM code its fixed-width integer and text types, its result codes and the helpers that
 * build and test them. A result is a signed 32-bit number whose top bit marks failure, so the
 * success tests need only its sign. System error codes enter this scheme through
 * HRESULT_FROM_WIN32.
 */
#ifndef PLATFORM_COM_COMTYPES_H
#define PLATFORM_COM_COMTYPES_H

#include <cstddef>
#include <cstdint>

// Integer and text types with the widths the component's interfaces were
// written against. The wide character is one UTF-16 code unit.
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t BOOL;
typedef char CHAR;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t INT;
typedef uint32_t UINT;
// 32 bits even where the platform's own long has 64, so a pointer does not fit; LONG_PTR and
// ULONG_PTR follow the pointer width.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef float FLOAT;
typedef double DOUBLE;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;

typedef char16_t WCHAR;
// The same type as WCHAR, so the two cannot be overloaded apart. Literals need the u prefix, as
// wchar_t is a different type.
typedef char16_t OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;

typedef int32_t HRESULT;
typedef int32_t SCODE;
typedef int16_t VARIANT_BOOL;
typedef DWORD LCID;
typedef WORD LANGID;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// All 16 bits are set, so ~VARIANT_TRUE is VARIANT_FALSE. It does not equal TRUE, which is 1.
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Values from 0x80000000 up become negative: 0x80004005 turns into -2147467259.
constexpr HRESULT MakeHResultValue(uint32_t bits)
{
    return static_cast<HRESULT>(bits);
}

inline constexpr HRESULT S_OK = 0;
// Passes SUCCEEDED like S_OK, so code that must tell them apart compares with S_OK directly.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResultValue(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHResultValue(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHResultValue(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeHResultValue(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeHResultValue(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeHResultValue(0x8000FFFFu);
// This and the next three equal HRESULT_FROM_WIN32 of 5, 6, 14 and 87.
inline constexpr HRESULT E_ACCESSDENIED = MakeHResultValue(0x80070005u);
inline constexpr HRESULT E_HANDLE = MakeHResultValue(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResultValue(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHResultValue(0x80070057u);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResultValue(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResultValue(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResultValue(0x80040154u);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResultValue(0x800401F3u);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResultValue(0x800401F9u);
inline constexpr HRESULT CO_E_OBJNOTREG = MakeHResultValue(0x800401FBu);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResultValue(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResultValue(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResultValue(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResultValue(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResultValue(0x80020006u);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHResultValue(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHResultValue(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHResultValue(0x8002000Au);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHResultValue(0x8002000Bu);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHResultValue(0x8002000Du);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResultValue(0x8002000Eu);

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}

constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

inline constexpr uint32_t FACILITY_WIN32 = 7;

// A system error code as an HRESULT; 0 and negative values pass unchanged.
constexpr HRESULT HRESULT_FROM_WIN32(uint32_t code)
{
    // Code 2 becomes 0x2 | 0x70000 | 0x80000000 = 0x80070002. Only the low 16 bits of a positive
    // code survive. An HRESULT failure is negative as a signed number, so converting it twice does
    // no harm.
    return static_cast<int32_t>(code) <= 0
               ? static_cast<HRESULT>(code)
               : MakeHResultValue((code & 0xFFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

#endif
