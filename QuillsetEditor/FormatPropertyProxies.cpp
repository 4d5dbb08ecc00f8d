/*
 * Rebuilds format properties from markup and passes saving on to the objects themselves. The
 * property proxy turns each named attribute into a variant and gives it to a setter of its
 * property; the set's proxy takes the property out of a child proxy and appends it to its own set.
 * Each proxy works on an object that has to be put into it first, and loading or saving fails with
 * E_FAIL until then. Number parsing does not depend on the locale and never fails: unreadable text
 * counts as 0.
 */
#include "QuillsetEditor/FormatPropertyProxies.h"

#include "platform/com/ComObject.h"
#include "platform/com/HResultError.h"
#include "platform/win/Locale.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// A 64-bit mantissa holds 18 decimal digits without overflow; a double
// tells no more than 17 apart.
const int kMantissaDigits = 18;
// Past this a double is zero or infinite anyway.
const int64_t kExponentLimit = 400;

bool isDigit(OLECHAR c)
{
    return c >= u'0' && c <= u'9';
}

// VarBstrCmp needs length-prefixed strings, so the literal is copied into one first. With flags of
// 0 the comparison respects case.
bool equalName(BSTR name, const OLECHAR* known)
{
    Platform::ComBSTR text(known);
    return VarBstrCmp(name, text.get(), LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

// The caller has to fill in the data before the variant is used or cleared; clearing a VT_BSTR
// whose pointer was never set would free a stray address.
VARIANT variantOf(VARTYPE type)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = type;
    return value;
}

// Hands the value to the property's setter and frees it again: the
// property keeps a copy.
template <class Setter>
HRESULT handOver(VARIANT value, Setter setter)
{
    HRESULT hr = setter(value);
    // Runs after a failed setter too, so a text is freed either way.
    VariantClear(&value);
    return hr;
}

// Lends a plain pointer: no reference is counted, and clearing such a variant frees nothing.
HRESULT byReference(void* object, VARIANT* out)
{
    if (!out)
        return E_POINTER;
    if (!object)
        return E_FAIL;
    VariantInit(out);
    out->vt = VT_BYREF;
    out->byref = object;
    return S_OK;
}

template <class Object>
HRESULT takeByReference(const VARIANT& given, Object** held)
{
    // The variant says nothing about the class of the object, so the caller must have stored a
    // pointer of exactly the expected type. On failure the pointer held before stays.
    if (given.vt != VT_BYREF || !given.byref)
        return E_FAIL;
    *held = static_cast<Object*>(given.byref);
    return S_OK;
}

} // namespace

// Collects the digits as an integer and the position of the point as a power of ten. For "-12,5e2"
// the mantissa is 125, the scale -1 and the exponent 2, so the power is 1 and the result -1250.
// Reading stops at the first character that does not fit; leading blanks are not skipped, so " 5"
// gives 0.
double parseMarkupDecimal(const OLECHAR* text)
{
    if (!text)
        return 0;
    bool negative = false, negativeExponent = false;
    uint64_t mantissa = 0;
    int digits = 0;
    int64_t scale = 0, exponent = 0;
    const OLECHAR* p = text;
    auto takeDigit = [&](OLECHAR c, bool fraction) {
        // Leading zeros do not use up mantissa digits, but those after the point still shift the
        // scale: "0.005" ends as mantissa 5 with scale -3.
        if (digits == 0 && c == u'0') {
            if (fraction)
                --scale;
            return;
        }
        if (digits < kMantissaDigits) {
            mantissa = mantissa * 10 + static_cast<uint64_t>(c - u'0');
            ++digits;
            if (fraction)
                --scale;
        } else if (!fraction) {
            // A whole-number digit beyond the 18th is dropped but still counts as a factor of ten;
            // a fraction digit beyond it has no effect.
            ++scale;
        }
    };
    if (*p == u'-') {
        negative = true;
        ++p;
    } else if (*p == u'+') {
        ++p;
    }
    for (; isDigit(*p); ++p)
        takeDigit(*p, false);
    // Either sign is a decimal point and neither groups thousands: "1,234" reads as 1.234.
    if (*p == u'.' || *p == u',')
        ++p;
    for (; isDigit(*p); ++p)
        takeDigit(*p, true);
    if (*p == u'e' || *p == u'E') {
        ++p;
        if (*p == u'-') {
            negativeExponent = true;
            ++p;
        } else if (*p == u'+') {
            ++p;
        }
        // The exponent stops growing once it reaches 4000, so a long run of digits cannot overflow
        // it; the rest are read and ignored.
        for (; isDigit(*p); ++p)
            if (exponent < kExponentLimit * 10)
                exponent = exponent * 10 + (*p - u'0');
    }
    int64_t power = (negativeExponent ? -exponent : exponent) + scale;
    if (power > kExponentLimit)
        power = kExponentLimit;
    if (power < -kExponentLimit)
        power = -kExponentLimit;
    double value = static_cast<double>(mantissa);
    // Zero is left alone because a huge power is infinite, and zero times infinity would turn
    // "0e999" into NaN. Negative powers divide, since 10 is exact as a double and 0.1 is not.
    if (mantissa != 0)
        value = power < 0 ? value / std::pow(10.0, static_cast<double>(-power))
                          : value * std::pow(10.0, static_cast<double>(power));
    return negative ? -value : value;
}

// Skips leading blanks and stops at the first character that is no digit: "12.7" gives 12, and
// text without a number gives 0.
LONG parseMarkupInteger(const OLECHAR* text)
{
    if (!text)
        return 0;
    const OLECHAR* p = text;
    while (*p == u' ' || (*p >= u'\t' && *p <= u'\r'))
        ++p;
    bool negative = *p == u'-';
    if (*p == u'-' || *p == u'+')
        ++p;
    int64_t value = 0;
    for (; isDigit(*p); ++p) {
        value = value * 10 + (*p - u'0');
        // Capped one above INT32_MAX, so that a negative number can still reach INT32_MIN exactly:
        // "-9999999999" gives -2147483648, and the same without the sign gives 2147483647.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        return static_cast<LONG>(-value);
    return value > INT32_MAX ? INT32_MAX : static_cast<LONG>(value);
}

bool parseMarkupBoolean(const OLECHAR* text)
{
    std::u16string given = text ? text : u"";
    // The match is exact, so "True" or " true" counts as false, as does a null text.
    for (const char16_t* known : {u"true", u"1", u"-1", u"yes"})
        if (given == known)
            return true;
    return false;
}

HRESULT CPersistableImpl::SetMarkupVersion(BSTR version)
{
    try {
        // The new string is built before the assignment, so an allocation that throws leaves the
        // old version in place.
        _markupVersion = Platform::ComBSTR(version ? version : u"", SysStringLen(version));
        return S_OK;
    } catch (const Platform::HResultError& error) {
        return error.hr();
    }
}

HRESULT CPersistableImpl::SetSaveMarkupVersion(LONG save)
{
    _saveMarkupVersion = save;
    return S_OK;
}

void* CFormatPropertyProxy::interfaceFor(REFIID iid)
{
    return Platform::findInterface<IFormatPropertyProxy, IPersistable2, ISupportErrorInfo>(this, iid);
}

HRESULT CFormatPropertyProxy::get_FormatProperty(VARIANT* property)
{
    return byReference(_property, property);
}

// Keeps the pointer itself, not a copy, so the object has to live as long as the proxy uses it.
HRESULT CFormatPropertyProxy::put_FormatProperty(VARIANT property)
{
    return takeByReference(property, &_property);
}

// Setters such as setName report a failed allocation by throwing; here that becomes the HRESULT a
// COM caller expects.
HRESULT CFormatPropertyProxy::SetAttribute(BSTR name, BSTR value)
{
    try {
        return _setAttribute(name, value);
    } catch (const Platform::HResultError& error) {
        return error.hr();
    }
}

// The attribute name alone decides the variant type. Attributes may come in any order, as the
// type, name, value and modifier are set independently; of two value attributes the later wins. An
// unknown name gives E_FAIL.
HRESULT CFormatPropertyProxy::_setAttribute(BSTR name, BSTR value)
{
    if (!_property)
        return E_FAIL;
    FormatProperty* p = _property;
    const OLECHAR* text = value ? value : u"";
    auto setValue = [p](VARIANT v) { return p->setValue(v); };
    auto setModifier = [p](VARIANT v) { return p->setModifierValue(v); };
    // VT_UI4 goes through the signed parser as well, because serialize writes its bits in signed
    // decimal: "-1" becomes 4294967295.
    auto integer = [text](VARTYPE type) {
        VARIANT v = variantOf(type);
        if (type == VT_UI4)
            v.ulVal = static_cast<ULONG>(parseMarkupInteger(text));
        else
            v.lVal = parseMarkupInteger(text);
        return v;
    };
    auto decimal = [text]() {
        VARIANT v = variantOf(VT_R8);
        v.dblVal = parseMarkupDecimal(text);
        return v;
    };
    auto boolean = [text]() {
        VARIANT v = variantOf(VT_BOOL);
        v.boolVal = parseMarkupBoolean(text) ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    };
    auto string = [value]() {
        VARIANT v = variantOf(VT_BSTR);
        v.bstrVal = SysAllocStringLen(value, SysStringLen(value));
        // VT_EMPTY marks a failed allocation, which both text attributes check before handing the
        // variant over. A null attribute value is no failure: it gives an empty text.
        if (!v.bstrVal)
            v.vt = VT_EMPTY;
        return v;
    };

    if (equalName(name, u"Type"))
        return p->setType(parseMarkupInteger(text));
    // Passes the original value and not the text pointer, which may be a plain literal without the
    // length prefix that setName relies on.
    if (equalName(name, u"Name"))
        return p->setName(value);
    if (equalName(name, u"Enabled"))
        return p->setEnabled(parseMarkupBoolean(text) ? VARIANT_TRUE : VARIANT_FALSE);
    if (equalName(name, u"IntValue"))
        return handOver(integer(VT_I4), setValue);
    if (equalName(name, u"DblValue"))
        return handOver(decimal(), setValue);
    if (equalName(name, u"UIntValue"))
        return handOver(integer(VT_UI4), setValue);
    if (equalName(name, u"BoolValue"))
        return handOver(boolean(), setValue);
    if (equalName(name, u"StrValue")) {
        VARIANT v = string();
        return v.vt == VT_BSTR ? handOver(v, setValue) : E_OUTOFMEMORY;
    }
    if (equalName(name, u"ModifierType"))
        return p->setModifierType(parseMarkupInteger(text));
    // Unsigned, like "ModifierUIntVal".
    if (equalName(name, u"ModifierIntVal") || equalName(name, u"ModifierUIntVal"))
        return handOver(integer(VT_UI4), setModifier);
    if (equalName(name, u"ModifierDblVal"))
        return handOver(decimal(), setModifier);
    if (equalName(name, u"ModifierBoolVal"))
        return handOver(boolean(), setModifier);
    if (equalName(name, u"ModifierStrVal")) {
        VARIANT v = string();
        return v.vt == VT_BSTR ? handOver(v, setModifier) : E_OUTOFMEMORY;
    }
    return E_FAIL;
}

HRESULT CFormatPropertyProxy::Serialize(VARIANT serializer, LONG)
{
    if (!_property)
        return E_FAIL;
    return _property->serialize(serializer);
}

HRESULT CFormatPropertyProxy::InterfaceSupportsErrorInfo(REFIID iid)
{
    return iid == Platform::uuidof<IFormatPropertyProxy>() ? S_OK : S_FALSE;
}

void* ObjectFormatPropertiesProxy::interfaceFor(REFIID iid)
{
    return Platform::findInterface<IObjectFormatPropertiesProxy, IPersistable2, ISupportErrorInfo>(this, iid);
}

HRESULT ObjectFormatPropertiesProxy::get_FormatProperties(VARIANT* properties)
{
    return byReference(_properties, properties);
}

HRESULT ObjectFormatPropertiesProxy::put_FormatProperties(VARIANT properties)
{
    return takeByReference(properties, &_properties);
}

// Moves the child's property into the set, which takes it over. The child must already hold a
// property; attributes it receives later still reach the same object.
HRESULT ObjectFormatPropertiesProxy::AddChild(BSTR name, IPersistable2* child)
{
    if (!_properties || !child || !equalName(name, u"FormatProperty"))
        return E_FAIL;
    IFormatPropertyProxy* proxy = nullptr;
    if (FAILED(child->QueryInterface(Platform::uuidof<IFormatPropertyProxy>(), reinterpret_cast<void**>(&proxy))) ||
        !proxy)
        return E_FAIL;
    VARIANT held;
    VariantInit(&held);
    HRESULT hr = proxy->get_FormatProperty(&held);
    // Gives back the reference that QueryInterface added, before the result is checked, so that
    // both outcomes leave the count balanced. The child's own reference is untouched.
    proxy->Release();
    if (FAILED(hr) || held.vt != VT_BYREF || !held.byref)
        return E_FAIL;
    // The variant only borrows the pointer, so it needs no clearing.
    return _properties->addProperty(static_cast<FormatProperty*>(held.byref));
}

HRESULT ObjectFormatPropertiesProxy::Serialize(VARIANT serializer, LONG flags)
{
    if (!_properties)
        return E_FAIL;
    return _properties->serialize(serializer, flags);
}

HRESULT ObjectFormatPropertiesProxy::InterfaceSupportsErrorInfo(REFIID iid)
{
    return iid == Platform::uuidof<IObjectFormatPropertiesProxy>() ? S_OK : S_FALSE;
}
