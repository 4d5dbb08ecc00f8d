/*
 * Converts property values between VARIANTs and text: numbers and variants are appended to a
 * string, doubles become attribute text, and parseFormatText turns the bar-separated form back
 * into values. Reading takes two passes: FieldReader first cuts out the six fields, then
 * convertField and leadingDecimal interpret them. Results wait in local VariantHolders until every
 * conversion has succeeded, so the caller gets either the full set or empty variants.
 */
#include "QuillsetEditor/FormatValueText.h"

#include "QuillsetEditor/VariantHolder.h"

#include <charconv>
#include <climits>
#include <cmath>

void appendDecimal(std::u16string& text, LONG number)
{
    char digits[16];
    auto r = std::to_chars(digits, digits + sizeof digits, number);
    text.append(digits, r.ptr);
}

bool appendVariantText(std::u16string& text, const VARIANT& value)
{
    VariantHolder converted;
    if (FAILED(VariantChangeType(converted.out(), &value, VARIANT_ALPHABOOL, VT_BSTR)))
        return false;
    BSTR s = converted.get().bstrVal;
    // A null string counts as empty, and SysStringLen gives 0 for it.
    text.append(s ? s : u"", SysStringLen(s));
    return true;
}

std::string formatDoubleAttribute(double value)
{
    char digits[40];
    auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 12);
    std::string text(digits, r.ptr);
    if (!std::isfinite(value) || text.find('.') != std::string::npos)
        return text;
    // 1e20 arrives here as "1e+20", so the point goes before the "e"; 20 arrives as "20" and gets
    // it at the end.
    size_t exponent = text.find('e');
    text.insert(exponent == std::string::npos ? text.size() : exponent, 1, '.');
    return text;
}

namespace {

// One field of the text form: the units up to the next "|".
struct FieldReader {
    const OLECHAR* next;
    const OLECHAR* end;

    bool take(const OLECHAR** begin, const OLECHAR** stop)
    {
        const OLECHAR* p = next;
        while (p < end && *p != u'|')
            ++p;
        // A field counts only when its closing bar is found, so the last one needs a bar too.
        if (p == end)
            return false;
        *begin = next;
        *stop = p;
        next = p + 1;
        return true;
    }
};

// Leading blanks, a sign and digits, as the run-time's decimal reader takes
// them; saturates instead of overflowing, and gives 0 without digits.
LONG leadingDecimal(const OLECHAR* p, const OLECHAR* end)
{
    while (p < end && (*p == u' ' || (*p >= u'\t' && *p <= u'\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == u'-' || *p == u'+'))
        negative = *p++ == u'-';
    long long magnitude = 0;
    for (; p < end && *p >= u'0' && *p <= u'9'; ++p) {
        magnitude = magnitude * 10 + (*p - u'0');
        // Capped one above INT_MAX so that a negative number can still reach -2147483648; a
        // positive one is cut to INT_MAX at the return. Capping after each digit keeps the next
        // multiplication by ten well inside long long.
        if (magnitude > static_cast<long long>(INT_MAX) + 1)
            magnitude = static_cast<long long>(INT_MAX) + 1;
    }
    long long value = negative ? -magnitude : magnitude;
    return value > INT_MAX ? INT_MAX : static_cast<LONG>(value);
}

bool convertField(const OLECHAR* begin, const OLECHAR* stop, LONG type, VARIANT* out)
{
    // Checked before the cast to the 16-bit VARTYPE, which would turn 65544 into 8.
    if (type < 0 || type > 0xFFFF)
        return false;
    VariantHolder text;
    text.get().bstrVal = SysAllocStringLen(begin, static_cast<UINT>(stop - begin));
    if (!text.get().bstrVal)
        return false;
    text.get().vt = VT_BSTR;
    return SUCCEEDED(VariantChangeType(out, &text.get(), VARIANT_ALPHABOOL, static_cast<VARTYPE>(type)));
}

} // namespace

HRESULT parseFormatText(BSTR text, VARIANT* value, LONG* modifierType, VARIANT* modifierValue,
                        VARIANT_BOOL* enabled)
{
    VariantInit(value);
    VariantInit(modifierValue);
    UINT length = SysStringLen(text);
    if (length == 0)
        return E_FAIL;
    FieldReader fields{text, text + length};
    const OLECHAR* begin[6];
    const OLECHAR* stop[6];
    for (int i = 0; i < 6; ++i) {
        if (!fields.take(&begin[i], &stop[i]))
            return E_FAIL;
    }

    VariantHolder parsedValue, parsedModifier, parsedEnabled;
    if (!convertField(begin[1], stop[1], leadingDecimal(begin[0], stop[0]), parsedValue.out()) ||
        !convertField(begin[4], stop[4], leadingDecimal(begin[3], stop[3]), parsedModifier.out()) ||
        !convertField(begin[5], stop[5], VT_BOOL, parsedEnabled.out()))
        return E_FAIL;

    *value = parsedValue.get();
    // The plain struct copy hands any string or object to the caller, so the holder is emptied to
    // stop it from releasing the same one.
    VariantInit(parsedValue.out());
    *modifierType = leadingDecimal(begin[2], stop[2]);
    *modifierValue = parsedModifier.get();
    VariantInit(parsedModifier.out());
    *enabled = parsedEnabled.get().boolVal;
    return S_OK;
}
