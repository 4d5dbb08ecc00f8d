/*
 * Copies VARIANTs, including those that carry a bare native pointer, and converts between BSTRs
 * and UTF-16 strings by explicit length.
 */
#include "host/Values.h"

namespace KVXHost {

HRESULT copyValue(VARIANT* target, const VARIANT& source)
{
    if (!target)
        return E_POINTER;
    if (source.vt != VT_BYREF)
        return VariantCopy(target, &source);
    HRESULT hr = VariantClear(target);
    // VariantClear may refuse a target that itself holds a bare VT_BYREF; as that owns nothing, it
    // can be overwritten all the same.
    if (FAILED(hr) && target->vt != VT_BYREF)
        return hr;
    *target = source;
    return S_OK;
}

VARIANT byReference(void* pointer)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BYREF;
    value.byref = pointer;
    return value;
}

std::u16string wideOf(BSTR text)
{
    return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

HRESULT newBstr(const std::u16string& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace KVXHost
