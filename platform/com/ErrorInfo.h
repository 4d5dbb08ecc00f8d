#ifndef PLATFORM_COM_ERRORINFO_H
#define PLATFORM_COM_ERRORINFO_H

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

#include <string>

// What a failed call tells beyond its HRESULT: one record per thread, set by
// the callee that failed and taken by the caller that reports the failure.
struct IErrorInfo : IUnknown {
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
};

struct ICreateErrorInfo : IUnknown {
    virtual HRESULT SetSource(LPCOLESTR source) = 0;
    virtual HRESULT SetDescription(LPCOLESTR description) = 0;
};

PLATFORM_INTERFACE_ID(IErrorInfo, Platform::MakeGuid("1CF2B120-547D-101B-8E65-08002B2BD119"))
PLATFORM_INTERFACE_ID(ICreateErrorInfo, Platform::MakeGuid("22F03340-547D-101B-8E65-08002B2BD119"))

// A new empty record, which also answers IErrorInfo.
HRESULT CreateErrorInfo(ICreateErrorInfo** record);
// Replaces this thread's record (null clears it); the reserved value must be 0.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* record);
// Hands this thread's record over and clears it; S_FALSE and null when
// there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** record);

namespace Platform {

// This thread's record becomes a new one with the description (none when
// no record can be made).
void setErrorDescription(const std::u16string& description) noexcept;
// The description of this thread's record, which is cleared; empty when
// there is none.
std::u16string takeErrorDescription();
void clearErrorInfo();

} // namespace Platform

#endif
