/*
 * Holds one typed setting as a base variant and a separate modifier variant, and combines the two
 * anew on each read, so that a modifier can be changed or removed without losing the base. Setters
 * store a copy of what they are given; getters hand out copies of texts, so no string is shared
 * with a caller. The five value types are enforced when a value is read or written out, not when
 * it is set. The text form and the markup element both carry base and modifier side by side, not
 * the combined result.
 */
#include "QuillsetEditor/FormatProperty.h"

#include "QuillsetEditor/FormatValueText.h"
#include "QuillsetEditor/VariantHolder.h"

#include "kvx/package/writer/XMLSerializer.h"
#include "platform/com/HResultError.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace {

// Copies by counted length, so a text with embedded nulls stays whole. A null text stays null;
// null for any other text means that the allocation failed.
BSTR copyText(BSTR text)
{
    return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
}

// The variant's 64 data bits taken as a double, whatever its type.
double dataAsDouble(const VARIANT& value)
{
    double d;
    // memcpy reads the bits without the aliasing trouble of a pointer cast.
    std::memcpy(&d, &value.llVal, sizeof d);
    return d;
}

// Truncated toward zero into the 32-bit range; NaN gives 0, so values read
// from markup never reach an undefined conversion.
LONG truncatedToLong(double r)
{
    // NaN fails both range tests below and would reach the cast, so it has to be caught first.
    if (std::isnan(r))
        return 0;
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    // Only values inside the range get here: 2.9 becomes 2 and -2.9 becomes -2.
    return static_cast<LONG>(r);
}

// Type and data of a value of the five types; texts are copied.
HRESULT copyData(const VARIANT& from, VARIANT* out)
{
    // A refused type leaves the out variant untouched.
    if (!out || !isFormatValueType(from.vt))
        return E_FAIL;
    VariantInit(out);
    out->vt = from.vt;
    switch (from.vt) {
    case VT_I4:
    case VT_UI4:
        // Both 32-bit types share these four bytes of the union, so a signed -1 keeps its bit
        // pattern.
        out->ulVal = from.ulVal;
        break;
    case VT_R8:
        out->dblVal = from.dblVal;
        break;
    case VT_BOOL:
        out->boolVal = from.boolVal;
        break;
    default:
        // Only VT_BSTR can arrive here, as the check at the top has turned away the other types.
        out->bstrVal = copyText(from.bstrVal);
        break;
    }
    return S_OK;
}

// The copy is made before the target is cleared, so a failed copy leaves the old value in place.
HRESULT replaceWithCopy(VARIANT& target, const VARIANT& source)
{
    VARIANT copy;
    VariantInit(&copy);
    HRESULT hr = VariantCopy(&copy, &source);
    if (FAILED(hr))
        return hr;
    VariantClear(&target);
    // The plain assignment hands the copy's string over to the target. The local must not be
    // cleared afterwards, or the target would point at freed text.
    target = copy;
    return S_OK;
}

// One attribute name for each variant type. The element has no attribute for the value's type, so
// the choice of name is what tells the reader which type to rebuild.
struct ValueAttributeNames {
    const char* integer;
    const char* real;
    const char* text;
    const char* boolean;
    const char* unsignedInteger;
};

const ValueAttributeNames kValueAttributes = {"IntValue", "DblValue", "StrValue", "BoolValue", "UIntValue"};
const ValueAttributeNames kModifierAttributes = {"ModifierIntVal", "ModifierDblVal", "ModifierStrVal",
                                                 "ModifierBoolVal", "ModifierUIntVal"};

KVXCore::KVXString stringOf(BSTR text)
{
    return text ? KVXCore::KVXString(text) : KVXCore::KVXString();
}

// Compares with VARIANT_TRUE exactly, so a boolean holding 1 instead of -1 is written as "false".
const char* booleanText(VARIANT_BOOL value)
{
    return value == VARIANT_TRUE ? "true" : "false";
}

// Writes at most one attribute; for a type outside the five it writes nothing and returns false,
// which serialize turns into E_FAIL.
bool writeValueAttribute(KVXToolkit::KVXXMLSerializer& out, const VARIANT& value, const ValueAttributeNames& names)
{
    switch (value.vt) {
    case VT_I4:
        out.addAttribute(names.integer, static_cast<int>(value.lVal));
        return true;
    case VT_R8:
        out.addAttribute(names.real, KVXCore::KVXString(formatDoubleAttribute(value.dblVal).c_str()));
        return true;
    case VT_BSTR:
        out.addAttribute(names.text, stringOf(value.bstrVal));
        return true;
    case VT_BOOL:
        out.addAttribute(names.boolean, KVXCore::KVXString(booleanText(value.boolVal)));
        return true;
    case VT_UI4:
        // The 32-bit pattern in signed decimal.
        out.addAttribute(names.unsignedInteger, static_cast<int>(value.lVal));
        return true;
    default:
        return false;
    }
}

} // namespace

bool isFormatValueType(VARTYPE type)
{
    return type == VT_I4 || type == VT_R8 || type == VT_BSTR || type == VT_BOOL || type == VT_UI4;
}

const char16_t FormatPropertyImp::kProxyClassId[] = u"{617C964C-2237-48D7-BE44-6E6BFE882316}";

FormatPropertyImp* FormatPropertyImp::create()
{
    return new (std::nothrow) FormatPropertyImp();
}

FormatPropertyImp::FormatPropertyImp()
    : _type(FormatProperty_None), _name(nullptr), _enabled(VARIANT_FALSE), _modifierType(FormatModifier_None)
{
    VariantInit(&_value);
    _value.vt = VT_I4;
    VariantInit(&_modifierValue);
    _modifierValue.vt = VT_I4;
    _name = SysAllocString(u"NONE");
    // The destructor does not run after a throw from here. Nothing is left behind, since the name
    // is null and both variants hold plain integers.
    if (!_name)
        Platform::throwHResult(E_OUTOFMEMORY);
}

FormatPropertyImp::~FormatPropertyImp()
{
    VariantClear(&_value);
    VariantClear(&_modifierValue);
    SysFreeString(_name);
}

// Scale and Add act on VT_I4 and VT_R8 values only; for the other types they give the base value,
// as does a modifier type outside the enum. Both read the modifier as a double, so it has to be a
// VT_R8 for them. A failing call leaves the out variant untouched.
HRESULT FormatPropertyImp::getValue(VARIANT* value)
{
    if (!value || !isFormatValueType(_value.vt))
        return E_FAIL;
    const double m = dataAsDouble(_modifierValue);
    VariantInit(value);
    value->vt = _value.vt;
    switch (_value.vt) {
    // Adding 0.5 before truncation rounds a non-negative result to the nearest integer: 5 scaled
    // by 1.5 is 7.5, then 8.0, giving 8; 10 with 2.25 added is 12.25, then 12.75, giving 12.
    case VT_I4:
        if (_modifierType == FormatModifier_Replace)
            value->lVal = _modifierValue.lVal;
        else if (_modifierType == FormatModifier_Scale)
            value->lVal = truncatedToLong(_value.lVal * m + 0.5);
        else if (_modifierType == FormatModifier_Add)
            value->lVal = truncatedToLong(_value.lVal + m + 0.5);
        else
            value->lVal = _value.lVal;
        break;
    case VT_R8:
        if (_modifierType == FormatModifier_Replace)
            value->llVal = _modifierValue.llVal;
        else if (_modifierType == FormatModifier_Scale)
            value->dblVal = m * _value.dblVal;
        else if (_modifierType == FormatModifier_Add)
            value->dblVal = m + _value.dblVal;
        else
            value->dblVal = _value.dblVal;
        break;
    // A Replace modifier that is not a text gives a null text and still succeeds, since its data
    // must not be taken for a string pointer.
    case VT_BSTR:
        if (_modifierType == FormatModifier_Replace)
            value->bstrVal = _modifierValue.vt == VT_BSTR ? copyText(_modifierValue.bstrVal) : nullptr;
        else
            value->bstrVal = copyText(_value.bstrVal);
        break;
    case VT_BOOL:
        value->boolVal = _modifierType == FormatModifier_Replace ? _modifierValue.boolVal : _value.boolVal;
        break;
    default:
        value->ulVal = _modifierType == FormatModifier_Replace ? _modifierValue.ulVal : _value.ulVal;
        break;
    }
    return S_OK;
}

HRESULT FormatPropertyImp::getBaseValue(VARIANT* value)
{
    return copyData(_value, value);
}

// Takes over the type along with the data, so a number can become a text. The type is not checked
// here; one outside the five makes the getters fail later.
HRESULT FormatPropertyImp::setValue(VARIANT value)
{
    return replaceWithCopy(_value, value);
}

HRESULT FormatPropertyImp::getType(LONG* type)
{
    *type = _type;
    return S_OK;
}

HRESULT FormatPropertyImp::setType(LONG type)
{
    _type = type;
    return S_OK;
}

HRESULT FormatPropertyImp::getName(BSTR* name)
{
    if (name)
        *name = copyText(_name);
    return S_OK;
}

HRESULT FormatPropertyImp::setName(BSTR name)
{
    if (name == _name)
        return S_OK;
    // Copied before the old name is freed, so the old name survives a failed allocation. A null
    // name is legal and is stored as null; only a failed copy throws.
    BSTR copy = copyText(name);
    if (name && !copy)
        Platform::throwHResult(E_OUTOFMEMORY);
    SysFreeString(_name);
    _name = copy;
    return S_OK;
}

HRESULT FormatPropertyImp::getEnabled(VARIANT_BOOL* enabled)
{
    *enabled = _enabled;
    return S_OK;
}

HRESULT FormatPropertyImp::setEnabled(VARIANT_BOOL enabled)
{
    _enabled = enabled;
    return S_OK;
}

HRESULT FormatPropertyImp::getModifierType(LONG* type)
{
    *type = _modifierType;
    return S_OK;
}

HRESULT FormatPropertyImp::setModifierType(LONG type)
{
    _modifierType = type;
    return S_OK;
}

HRESULT FormatPropertyImp::getModifierValue(VARIANT* value)
{
    return copyData(_modifierValue, value);
}

HRESULT FormatPropertyImp::setModifierValue(VARIANT value)
{
    return replaceWithCopy(_modifierValue, value);
}

// The first field is the variant type of the value, such as 3 for VT_I4, and not the property type
// such as 50002. The name and the property type are not part of the form.
HRESULT FormatPropertyImp::toText(BSTR* text)
{
    if (!text)
        return E_POINTER;
    VariantHolder value, modifierValue, enabled;
    LONG modifierType;
    if (FAILED(getBaseValue(value.out())) || FAILED(getModifierType(&modifierType)) ||
        FAILED(getModifierValue(modifierValue.out())))
        return E_FAIL;
    enabled.get().vt = VT_BOOL;
    if (FAILED(getEnabled(&enabled.get().boolVal)))
        return E_FAIL;

    std::u16string form;
    appendDecimal(form, value.vt());
    form += u'|';
    if (!appendVariantText(form, value.get()))
        return E_FAIL;
    form += u'|';
    appendDecimal(form, modifierType);
    form += u'|';
    appendDecimal(form, modifierValue.vt());
    form += u'|';
    if (!appendVariantText(form, modifierValue.get()))
        return E_FAIL;
    form += u'|';
    if (!appendVariantText(form, enabled.get()))
        return E_FAIL;
    form += u'|';

    // The out pointer is written only once the whole form exists; the caller then owns the string.
    BSTR result = SysAllocStringLen(form.data(), static_cast<UINT>(form.size()));
    if (!result)
        return E_OUTOFMEMORY;
    *text = result;
    return S_OK;
}

HRESULT FormatPropertyImp::serialize(VARIANT serializer)
{
    // The type must be exactly VT_BYREF, without a base type. What the pointer refers to cannot be
    // checked, so the caller has to pass a KVXXMLSerializer.
    if (serializer.vt != VT_BYREF || !serializer.byref)
        return E_FAIL;
    KVXToolkit::KVXXMLSerializer& out = *static_cast<KVXToolkit::KVXXMLSerializer*>(serializer.byref);
    out.startElement("FormatProperty");
    out.addAttribute("Guid", KVXCore::KVXString(kProxyClassId));
    out.addAttribute("Type", static_cast<int>(_type));
    out.addAttribute("Name", stringOf(_name));
    out.addAttribute("Enabled", KVXCore::KVXString(booleanText(_enabled)));
    bool written = writeValueAttribute(out, _value, kValueAttributes);
    // A base value that cannot be written also leaves out both modifier attributes.
    if (written) {
        out.addAttribute("ModifierType", static_cast<int>(_modifierType));
        written = writeValueAttribute(out, _modifierValue, kModifierAttributes);
    }
    // Closed even when a value cannot be written, so that the document
    // around it stays well-formed.
    out.endElement();
    return written ? S_OK : E_FAIL;
}
