/*
 * Clears, copies, converts and compares automation values. A conversion starts in
 * VariantChangeType, which checks both types, reads a by-reference source through a borrowed view
 * and lets convert pick a helper by target type. Numeric targets go through Number, filled by
 * readNumber and range-checked by storeNumber, so no pair of numeric types needs code of its own.
 * Copies and conversions are built in a local variant, and the target is cleared and overwritten
 * only after that has succeeded. A failed copy or conversion therefore leaves the target's value
 * in place, and source and target may be the same object.
 */
#include "platform/com/Variant.h"

#include "platform/com/Dispatch.h"
#include "platform/com/SafeArray.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// VT_VARIANT and VT_SAFEARRAY are absent on purpose of the callers: validType admits the first
// only with a flag, and VariantClear handles the second before it asks validType.
bool scalarType(VARTYPE base)
{
    switch (base) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

// The variant types this layer carries. Arrays and references need a real
// element type; VT_VARIANT appears only inside them.
bool validType(VARTYPE type)
{
    // Splits the tag into element type and flags. VT_ARRAY | VT_I4 is 0x2003, giving base 3 and
    // flags 0x2000. The bits 0x1000 and 0x8000 lie outside the mask and both flags, so a tag that
    // carries either is refused.
    VARTYPE base = type & VT_TYPEMASK;
    VARTYPE flags = type & ~VT_TYPEMASK;
    if (flags & ~(VT_ARRAY | VT_BYREF))
        return false;
    if (flags == 0)
        return scalarType(base);
    return base == VT_VARIANT || (scalarType(base) && base != VT_EMPTY && base != VT_NULL);
}

// Releases nothing, so whatever the value owned must be freed or handed on before this call.
// Writing llVal zeroes all eight bytes, which also nulls any pointer member.
void clearBits(VARIANT* value)
{
    value->vt = VT_EMPTY;
    value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
    value->llVal = 0;
}

// The common form between reading and storing a number. Only the field named by kind is
// meaningful. Signed and unsigned integers stay apart from doubles so that 64-bit values pass
// through exactly; a double would already round 2^53 + 1.
struct Number {
    enum Kind { Signed, Unsigned, Real } kind;
    int64_t s;
    uint64_t u;
    double r;
};

Number signedNumber(int64_t v)
{
    return Number{Number::Signed, v, 0, 0.0};
}

Number unsignedNumber(uint64_t v)
{
    return Number{Number::Unsigned, 0, v, 0.0};
}

Number realNumber(double v)
{
    return Number{Number::Real, 0, 0, v};
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

char foldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text as trimmed ASCII; false for anything else (embedded zeros too).
bool asciiText(BSTR text, std::string* out)
{
    // Uses the stored length, not a terminator, so that a zero inside the text is seen and
    // refused. The output is written only on success.
    UINT n = SysStringLen(text);
    std::string s;
    s.reserve(n);
    for (UINT i = 0; i < n; ++i) {
        if (text[i] == 0 || text[i] > 0x7F)
            return false;
        s += static_cast<char>(text[i]);
    }
    size_t first = 0, last = s.size();
    while (first < last && isBlank(s[first]))
        ++first;
    while (last > first && isBlank(s[last - 1]))
        --last;
    *out = s.substr(first, last - first);
    return true;
}

// Grammar: [+-] (digits [. [digits]] | . digits) [(e|E) [+-] digits].
bool wellFormed(const std::string& s, bool* integral)
{
    // Checked before std::from_chars because that function would also take words such as "inf" and
    // "nan" and would stop quietly at trailing characters.
    size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and a
    // lone sign fail.
    size_t digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    *integral = true;
    if (i < n && s[i] == '.') {
        *integral = false;
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    // An exponent makes the number real even when its value is whole: "1e2" is parsed as a double,
    // not as an integer.
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        *integral = false;
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t exponent = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i, ++exponent;
        if (exponent == 0)
            return false;
    }
    return i == n;
}

// Power of ten of the first significant digit of a well-formed number.
long decimalExponent(const char* begin, const char* end)
{
    const char* p = begin;
    if (p < end && *p == '-')
        ++p;
    // Leading zeros after the point and the first significant digit there each move the position
    // down; each further digit before the point moves it up. "0.001" gives -3 and "123" gives 2.
    long position = 0;
    bool seen = false, afterPoint = false;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            afterPoint = true;
            continue;
        }
        if (!seen && *p != '0') {
            seen = true;
            if (afterPoint)
                --position;
        } else if (!seen && afterPoint) {
            --position;
        } else if (seen && !afterPoint) {
            ++position;
        }
    }
    long exponent = 0;
    if (p < end) {
        ++p;
        bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        // The loop stops once the exponent reaches 100000, which keeps a very long digit string
        // from overflowing long. The value can't exceed 999999.
        for (; p < end && exponent < 100000; ++p)
            exponent = exponent * 10 + (*p - '0');
        if (negative)
            exponent = -exponent;
    }
    return position + exponent;
}

HRESULT parseNumber(BSTR text, Number* out)
{
    std::string s;
    bool integral;
    if (!asciiText(text, &s) || !wellFormed(s, &integral))
        return DISP_E_TYPEMISMATCH;
    const char* begin = s.c_str();
    const char* end = begin + s.size();
    // std::from_chars accepts a leading minus but not a plus. The grammar allows one sign, so a
    // digit or the point follows here.
    if (*begin == '+')
        ++begin;
    // Whole numbers never pass through a double. A minus selects int64_t and anything else
    // uint64_t, so the text "18446744073709551615" is read exactly.
    if (integral) {
        if (*begin == '-') {
            int64_t v;
            auto r = std::from_chars(begin, end, v);
            if (r.ec != std::errc())
                return DISP_E_OVERFLOW;
            *out = signedNumber(v);
        } else {
            uint64_t v;
            auto r = std::from_chars(begin, end, v);
            if (r.ec != std::errc())
                return DISP_E_OVERFLOW;
            *out = unsignedNumber(v);
        }
        return S_OK;
    }
    double v = 0.0;
    auto r = std::from_chars(begin, end, v);
    // std::from_chars reports underflow and overflow with the same code, so the decimal exponent
    // tells them apart: "1e-400" gives -400 and reads as zero, "1e400" gives 400 and overflows.
    if (r.ec == std::errc::result_out_of_range) {
        // Too small to represent reads as zero, too large overflows.
        if (decimalExponent(begin, end) < 0) {
            *out = realNumber(0.0);
            return S_OK;
        }
        return DISP_E_OVERFLOW;
    }
    if (r.ec != std::errc() || r.ptr != end)
        return DISP_E_TYPEMISMATCH;
    *out = realNumber(v);
    return S_OK;
}

// Widens each numeric type to a Number without loss. An empty value counts as 0; null, error and
// interface values fall to the default and are a type mismatch.
HRESULT readNumber(const VARIANT* from, Number* out)
{
    switch (from->vt) {
    case VT_EMPTY:
        *out = signedNumber(0);
        return S_OK;
    // The cast fixes the sign: 0xFF reads as -1 whether or not CHAR is a signed type.
    case VT_I1:
        *out = signedNumber(static_cast<int8_t>(from->cVal));
        return S_OK;
    case VT_UI1:
        *out = unsignedNumber(from->bVal);
        return S_OK;
    case VT_I2:
        *out = signedNumber(from->iVal);
        return S_OK;
    case VT_BOOL:
        *out = signedNumber(from->boolVal);
        return S_OK;
    case VT_UI2:
        *out = unsignedNumber(from->uiVal);
        return S_OK;
    case VT_I4:
        *out = signedNumber(from->lVal);
        return S_OK;
    case VT_INT:
        *out = signedNumber(from->intVal);
        return S_OK;
    case VT_UI4:
        *out = unsignedNumber(from->ulVal);
        return S_OK;
    case VT_UINT:
        *out = unsignedNumber(from->uintVal);
        return S_OK;
    case VT_I8:
        *out = signedNumber(from->llVal);
        return S_OK;
    case VT_UI8:
        *out = unsignedNumber(from->ullVal);
        return S_OK;
    case VT_R4:
        *out = realNumber(from->fltVal);
        return S_OK;
    case VT_R8:
        *out = realNumber(from->dblVal);
        return S_OK;
    case VT_BSTR:
        return parseNumber(from->bstrVal, out);
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Negative zero compares equal to 0.0 and counts as zero. NaN does not, so storeNumber turns it
// into VARIANT_TRUE.
bool isZero(const Number& n)
{
    return n.kind == Number::Signed ? n.s == 0 : n.kind == Number::Unsigned ? n.u == 0 : n.r == 0.0;
}

// The number as an integer within [low, high]; fractions round half to even.
HRESULT integerIn(const Number& n, int64_t low, uint64_t high, bool* negative, uint64_t* magnitude)
{
    // A double must be range-checked before it is cast, since casting an out-of-range value to an
    // integer is undefined. NaN is tested first because every comparison with it is false and it
    // would slip through the range test.
    if (n.kind == Number::Real) {
        if (std::isnan(n.r))
            return DISP_E_OVERFLOW;
        // Rounding comes before the range check: for VT_I1, 127.4 becomes 127 and fits, while
        // 127.5 becomes 128 and overflows. The tie rule depends on the default floating-point
        // rounding mode.
        double r = std::nearbyint(n.r);
        // UINT64_MAX as a double rounds up to 2^64, so comparing with high alone would let 2^64
        // through to the cast; hence the separate bound.
        if (r < static_cast<double>(low) || r >= 18446744073709551616.0 || (r > 0 && r > static_cast<double>(high)))
            return DISP_E_OVERFLOW;
        if (r < 0) {
            // -2^63 <= r < 0 here, so the magnitude fits.
            *negative = true;
            *magnitude = r <= -9223372036854775808.0 ? 9223372036854775808ull : static_cast<uint64_t>(-r);
        } else {
            *negative = false;
            *magnitude = static_cast<uint64_t>(r);
        }
    } else if (n.kind == Number::Signed && n.s < 0) {
        *negative = true;
        *magnitude = static_cast<uint64_t>(-(n.s + 1)) + 1;
    } else {
        *negative = false;
        *magnitude = n.kind == Number::Signed ? static_cast<uint64_t>(n.s) : n.u;
    }
    // Exact check in integers for every kind. It also catches what the double comparison can't:
    // INT64_MAX becomes 2^63 as a double, so 2^63 passes above and is refused here. Adding 1
    // before negating low avoids overflow at INT64_MIN; a low of -128 gives -(-127) + 1 = 128.
    if (*negative) {
        uint64_t lowMagnitude = low < 0 ? static_cast<uint64_t>(-(low + 1)) + 1 : 0;
        if (*magnitude > lowMagnitude)
            return DISP_E_OVERFLOW;
    } else if (*magnitude > high) {
        return DISP_E_OVERFLOW;
    }
    return S_OK;
}

// A negative value needs a magnitude of at least 1, which integerIn guarantees. Subtracting 1
// first keeps 2^63 in range: 2^63 - 1 is negated and lowered by 1, giving INT64_MIN.
int64_t signedValue(bool negative, uint64_t magnitude)
{
    return negative ? -static_cast<int64_t>(magnitude - 1) - 1 : static_cast<int64_t>(magnitude);
}

// Integers beyond 2^53 in size may round to a neighbouring double here.
double realOf(const Number& n)
{
    return n.kind == Number::Real ? n.r : n.kind == Number::Signed ? static_cast<double>(n.s) : static_cast<double>(n.u);
}

// Writes the tag and value only after the range check, so a failure leaves out untouched. The
// previous content of out is overwritten without being freed.
HRESULT storeNumber(const Number& n, VARTYPE type, VARIANT* out)
{
    struct Range {
        VARTYPE type;
        int64_t low;
        uint64_t high;
    };
    // The bounds drive integerIn. A new integer type needs a row here and, unless it is stored in
    // ullVal, a case in the switch below, besides its entries in scalarType and readNumber.
    static const Range ranges[] = {
        {VT_I1, INT8_MIN, INT8_MAX},         {VT_UI1, 0, UINT8_MAX},   {VT_I2, INT16_MIN, INT16_MAX},
        {VT_UI2, 0, UINT16_MAX},             {VT_I4, INT32_MIN, INT32_MAX}, {VT_INT, INT32_MIN, INT32_MAX},
        {VT_UI4, 0, UINT32_MAX},             {VT_UINT, 0, UINT32_MAX}, {VT_I8, INT64_MIN, INT64_MAX},
        {VT_UI8, 0, UINT64_MAX},
    };
    if (type == VT_BOOL) {
        out->vt = VT_BOOL;
        out->boolVal = isZero(n) ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    if (type == VT_R8) {
        out->vt = VT_R8;
        out->dblVal = realOf(n);
        return S_OK;
    }
    if (type == VT_R4) {
        double r = realOf(n);
        // Only finite values can overflow; infinities and NaN carry over to the float as they are.
        if (std::isfinite(r) && std::fabs(r) > FLT_MAX)
            return DISP_E_OVERFLOW;
        out->vt = VT_R4;
        out->fltVal = static_cast<float>(r);
        return S_OK;
    }
    for (const Range& range : ranges) {
        if (range.type != type)
            continue;
        bool negative;
        uint64_t magnitude;
        HRESULT hr = integerIn(n, range.low, range.high, &negative, &magnitude);
        if (FAILED(hr))
            return hr;
        // The unsigned cases use magnitude instead, because a VT_UI8 value above INT64_MAX has no
        // signed form.
        int64_t s = signedValue(negative, magnitude);
        out->vt = type;
        switch (type) {
        case VT_I1:
            out->cVal = static_cast<CHAR>(s);
            break;
        case VT_UI1:
            out->bVal = static_cast<BYTE>(magnitude);
            break;
        case VT_I2:
            out->iVal = static_cast<SHORT>(s);
            break;
        case VT_UI2:
            out->uiVal = static_cast<USHORT>(magnitude);
            break;
        case VT_I4:
            out->lVal = static_cast<LONG>(s);
            break;
        case VT_INT:
            out->intVal = static_cast<INT>(s);
            break;
        case VT_UI4:
            out->ulVal = static_cast<ULONG>(magnitude);
            break;
        case VT_UINT:
            out->uintVal = static_cast<UINT>(magnitude);
            break;
        case VT_I8:
            out->llVal = s;
            break;
        default:
            out->ullVal = magnitude;
            break;
        }
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT storeText(const char* text, size_t n, VARIANT* out)
{
    // Widens char by char, which is correct only for ASCII; the callers pass digits, signs and
    // fixed words.
    std::u16string wide(text, text + n);
    BSTR s = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!s)
        return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = s;
    return S_OK;
}

HRESULT toText(const VARIANT* from, USHORT flags, VARIANT* out)
{
    char buffer[64];
    // Handled before readNumber, which would read an empty value as 0 and produce "0" instead of
    // an empty text.
    if (from->vt == VT_EMPTY)
        return storeText("", 0, out);
    if (from->vt == VT_BOOL) {
        bool on = from->boolVal != VARIANT_FALSE;
        const char* text = flags & VARIANT_ALPHABOOL ? (on ? "True" : "False") : (on ? "-1" : "0");
        return storeText(text, std::strlen(text), out);
    }
    // Text is excluded because readNumber would parse it and this function would then reformat it.
    Number n;
    if (from->vt == VT_BSTR || FAILED(readNumber(from, &n)))
        return DISP_E_TYPEMISMATCH;
    // The longest output, a signed 15-digit number with exponent, takes well under 64 characters,
    // so the result needs no error check. Real zeros take the integer path so that -0.0 prints as
    // "0". Floats get 7 significant digits and doubles 15, which hides binary noise: 0.1f prints
    // as "0.1", and 0.1 + 0.2 as "0.3".
    std::to_chars_result r;
    if (n.kind == Number::Signed)
        r = std::to_chars(buffer, buffer + sizeof buffer, n.s);
    else if (n.kind == Number::Unsigned)
        r = std::to_chars(buffer, buffer + sizeof buffer, n.u);
    else if (n.r == 0.0)
        r = std::to_chars(buffer, buffer + sizeof buffer, 0);
    else if (from->vt == VT_R4)
        r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(n.r), std::chars_format::general, 7);
    else
        r = std::to_chars(buffer, buffer + sizeof buffer, n.r, std::chars_format::general, 15);
    return storeText(buffer, static_cast<size_t>(r.ptr - buffer), out);
}

HRESULT toBool(const VARIANT* from, VARIANT* out)
{
    // The words are matched in any ASCII case after trimming. Other text falls through to the
    // number rules: "2" is true, "0.0" is false and "yes" is a type mismatch.
    if (from->vt == VT_BSTR) {
        std::string s;
        if (asciiText(from->bstrVal, &s)) {
            std::string folded;
            for (char c : s)
                folded += foldAscii(c);
            if (folded == "true" || folded == "false") {
                out->vt = VT_BOOL;
                out->boolVal = folded == "true" ? VARIANT_TRUE : VARIANT_FALSE;
                return S_OK;
            }
        }
    }
    Number n;
    HRESULT hr = readNumber(from, &n);
    if (FAILED(hr))
        return hr;
    return storeNumber(n, VT_BOOL, out);
}

HRESULT toInterface(const VARIANT* from, VARTYPE type, VARIANT* out)
{
    if (from->vt != VT_UNKNOWN && from->vt != VT_DISPATCH)
        return DISP_E_TYPEMISMATCH;
    // A null interface converts to a null of the requested type without a call. Otherwise the
    // reference that QueryInterface returns passes to out, and the source keeps its own.
    IUnknown* source = from->punkVal;
    void* result = nullptr;
    if (source && FAILED(source->QueryInterface(type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &result)))
        return DISP_E_TYPEMISMATCH;
    out->vt = type;
    out->punkVal = static_cast<IUnknown*>(result);
    return S_OK;
}

// Expects out to be freshly initialised, since the helpers overwrite it without clearing. When it
// fails, out owns nothing.
HRESULT convert(const VARIANT* from, VARTYPE type, USHORT flags, VARIANT* out)
{
    // Equal types are copied, which is the only route for arrays and the only way to a VT_NULL or
    // VT_ERROR result.
    if (from->vt == type)
        return VariantCopy(out, from);
    switch (type) {
    case VT_EMPTY:
        return S_OK;
    case VT_NULL:
    case VT_ERROR:
        return DISP_E_TYPEMISMATCH;
    case VT_BSTR:
        return toText(from, flags, out);
    case VT_BOOL:
        return toBool(from, out);
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return toInterface(from, type, out);
    default: {
        Number n;
        HRESULT hr = readNumber(from, &n);
        if (FAILED(hr))
            return hr;
        return storeNumber(n, type, out);
    }
    }
}

// A plain view of what a by-reference variant points at; nothing is copied
// that the view would own.
HRESULT dereference(const VARIANT* source, VARIANT* view)
{
    if (!source->byref)
        return E_INVALIDARG;
    // Keeps VT_ARRAY in base, so a reference to an array of variants takes the array branch and
    // not the one for a single VARIANT.
    VARTYPE base = source->vt & ~VT_BYREF;
    clearBits(view);
    if (base == VT_VARIANT) {
        // Only one level is followed. The copy is shallow and the inner tag is not checked against
        // the known types here; VariantChangeType does that next.
        const VARIANT* inner = source->pvarVal;
        if (inner->vt & VT_BYREF)
            return DISP_E_BADVARTYPE;
        *view = *inner;
        return S_OK;
    }
    view->vt = base;
    if (base & VT_ARRAY) {
        view->parray = *source->pparray;
        return S_OK;
    }
    // Types of equal width share a case because only the bits matter; the tag already says how to
    // read them. clearBits has zeroed the bytes a narrow value leaves unwritten.
    switch (base) {
    case VT_I1:
    case VT_UI1:
        view->bVal = *source->pbVal;
        break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        view->iVal = *source->piVal;
        break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
        view->lVal = *source->plVal;
        break;
    case VT_R4:
        view->fltVal = *source->pfltVal;
        break;
    case VT_I8:
    case VT_UI8:
        view->llVal = *source->pllVal;
        break;
    case VT_R8:
        view->dblVal = *source->pdblVal;
        break;
    default:
        // Texts and interfaces are pointers.
        view->byref = *static_cast<void**>(source->byref);
        break;
    }
    return S_OK;
}

} // namespace

void VariantInit(VARIANTARG* value)
{
    if (value)
        clearBits(value);
}

HRESULT VariantClear(VARIANTARG* value)
{
    if (!value)
        return E_INVALIDARG;
    // An array handed over as the plain array type is freed like VT_ARRAY.
    if (value->vt == VT_SAFEARRAY) {
        HRESULT hr = SafeArrayDestroy(value->parray);
        if (FAILED(hr))
            return hr;
        clearBits(value);
        return S_OK;
    }
    if (!validType(value->vt))
        return DISP_E_BADVARTYPE;
    // If destroying an array fails, the function returns before clearBits, so the variant keeps
    // its tag and pointer.
    if (!(value->vt & VT_BYREF)) {
        if (value->vt & VT_ARRAY) {
            HRESULT hr = SafeArrayDestroy(value->parray);
            if (FAILED(hr))
                return hr;
        } else if (value->vt == VT_BSTR) {
            SysFreeString(value->bstrVal);
        } else if ((value->vt == VT_UNKNOWN || value->vt == VT_DISPATCH) && value->punkVal) {
            value->punkVal->Release();
        }
    }
    // The value is now VT_EMPTY, so clearing it a second time frees nothing.
    clearBits(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* target, const VARIANTARG* source)
{
    if (!target || !source)
        return E_INVALIDARG;
    if (target == source)
        return S_OK;
    if (!validType(source->vt))
        return DISP_E_BADVARTYPE;
    // Starts as a bitwise copy, then replaces or adds a reference to whatever is owned. Plain
    // numbers and by-reference pointers need no more.
    VARIANT copy = *source;
    if (!(source->vt & VT_BYREF)) {
        if (source->vt & VT_ARRAY) {
            HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
            if (FAILED(hr))
                return hr;
        } else if (source->vt == VT_BSTR && source->bstrVal) {
            // Passing the length keeps zeros inside the text. A null text skips this branch and
            // stays null.
            copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
            if (!copy.bstrVal)
                return E_OUTOFMEMORY;
        } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal) {
            source->punkVal->AddRef();
        }
    }
    // The target is cleared only now, because that may free something the source depends on. It
    // must hold a valid tag, so an uninitialised target has to go through VariantInit first. If
    // clearing fails, the new copy is released again.
    HRESULT hr = VariantClear(target);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *target = copy;
    return S_OK;
}

HRESULT VariantChangeTypeEx(VARIANTARG* target, const VARIANTARG* source, LCID, USHORT flags, VARTYPE type)
{
    return VariantChangeType(target, source, flags, type);
}

HRESULT VariantChangeType(VARIANTARG* target, const VARIANTARG* source, USHORT flags, VARTYPE type)
{
    if (!target || !source)
        return E_INVALIDARG;
    if (!validType(source->vt))
        return DISP_E_BADVARTYPE;
    // The view borrows the source's text, array or interface and must never be cleared.
    VARIANT view;
    const VARIANT* from = source;
    if (source->vt & VT_BYREF) {
        HRESULT hr = dereference(source, &view);
        if (FAILED(hr))
            return hr;
        from = &view;
        if (!validType(from->vt))
            return DISP_E_BADVARTYPE;
    }
    if ((type & VT_BYREF) || !validType(type))
        return DISP_E_BADVARTYPE;
    // An array converts only to its own exact type: VT_ARRAY | VT_I4 to VT_ARRAY | VT_R8 is a
    // mismatch, and so is an array to VT_EMPTY.
    if (((type | from->vt) & VT_ARRAY) && type != from->vt)
        return DISP_E_TYPEMISMATCH;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = convert(from, type, flags, &result);
    if (FAILED(hr))
        return hr;
    // The result no longer depends on the source, so this may clear the source itself when both
    // are one object.
    hr = VariantClear(target);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *target = result;
    return S_OK;
}

HRESULT VarBstrCmp(BSTR left, BSTR right, LCID, ULONG flags)
{
    // The shorter length bounds the loop, so a null text of length 0 is never indexed.
    UINT a = SysStringLen(left), b = SysStringLen(right);
    UINT n = a < b ? a : b;
    for (UINT i = 0; i < n; ++i) {
        char16_t x = left[i], y = right[i];
        // Folding goes to lower case, which affects order as well as equality: '_' (0x5F) sorts
        // after 'A' (0x41) but before 'a' (0x61).
        if (flags & NORM_IGNORECASE) {
            if (x >= u'A' && x <= u'Z')
                x = static_cast<char16_t>(x - u'A' + u'a');
            if (y >= u'A' && y <= u'Z')
                y = static_cast<char16_t>(y - u'A' + u'a');
        }
        if (x != y)
            return x < y ? VARCMP_LT : VARCMP_GT;
    }
    // With an equal common prefix the shorter text comes first, so "ab" is less than "abc". All
    // three results are success codes, so FAILED can't tell them apart.
    return a == b ? VARCMP_EQ : a < b ? VARCMP_LT : VARCMP_GT;
}
