/*
 * Keeps a command's numbered parameters as copies of its own, so that a command can be replayed
 * after the caller's values are gone. Both put and get go through copyCommandParameter, so neither
 * side shares strings or arrays with the store; a bare VT_BYREF pointer is the exception and must
 * stay valid by itself.
 */
#include "QuillsetEditor/commands/CommandParameters.h"

#include "platform/com/SafeArray.h"

#include <new>

namespace {

bool copiedArrayType(VARTYPE type)
{
    return type == VT_R8 || type == VT_BSTR || type == VT_R4 || type == VT_I1 || type == VT_VARIANT;
}

} // namespace

HRESULT copyCommandParameter(VARIANT* target, const VARIANT* source)
{
    if (!target || !source)
        return E_POINTER;
    VariantInit(target);
    HRESULT hr = VariantCopy(target, source);
    if (SUCCEEDED(hr))
        return hr;
    // The target starts again as VT_EMPTY, which is also what a refused type leaves in it.
    VariantInit(target);
    switch (source->vt) {
    case VT_BYREF:
        target->vt = VT_BYREF;
        target->byref = source->byref;
        return S_OK;
    case VT_I8:
    case VT_UI8:
        target->vt = source->vt;
        // VT_UI8 shares these eight bytes of the union, so copying llVal keeps unsigned values
        // too.
        target->llVal = source->llVal;
        return S_OK;
    case VT_SAFEARRAY: {
        VARTYPE element = VT_EMPTY;
        if (!source->parray || FAILED(SafeArrayGetVartype(source->parray, &element)) || !copiedArrayType(element))
            return E_FAIL;
        SAFEARRAY* copy = nullptr;
        hr = SafeArrayCopy(source->parray, &copy);
        if (FAILED(hr))
            return hr;
        target->vt = VT_SAFEARRAY;
        target->parray = copy;
        return S_OK;
    }
    default:
        return E_FAIL;
    }
}

// delete alone would not free a BSTR or array the variant holds, so its contents are cleared
// first.
void CommandParameterStore::Clear::operator()(VARIANT* value) const
{
    VariantClear(value);
    delete value;
}

HRESULT CommandParameterStore::put(ULONG number, const VARIANT* value)
{
    if (!value)
        return E_POINTER;
    std::unique_ptr<VARIANT, Clear> copy(new (std::nothrow) VARIANT);
    if (!copy)
        return E_OUTOFMEMORY;
    HRESULT hr = copyCommandParameter(copy.get(), value);
    if (FAILED(hr)) {
        // Nothing was copied into it.
        delete copy.release();
        return hr;
    }
    _values[number] = std::move(copy);
    return S_OK;
}

HRESULT CommandParameterStore::get(ULONG number, VARIANT* value) const
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    auto found = _values.find(number);
    if (found == _values.end())
        return E_FAIL;
    // The caller owns this copy and clears it.
    return copyCommandParameter(value, found->second.get());
}
