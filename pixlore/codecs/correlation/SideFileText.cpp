/*
 * Scans numbers and single characters out of a text and formats numbers for writing, independent
 * of the locale of the process. The reading methods share one position: success moves it past what
 * was taken, and failure puts it back where it was, so a caller can try something else there.
 */
#include "pixlore/codecs/correlation/SideFileText.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace Pixlore {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

} // namespace

void SideFileText::skipBlanks(bool alsoLineBreaks)
{
    while (!atEnd() && (isBlank(_text[_at]) || (alsoLineBreaks && isLineBreak(_text[_at]))))
        ++_at;
}

bool SideFileText::take(char c)
{
    size_t start = _at;
    skipBlanks(true);
    if (peek() == c) {
        ++_at;
        return true;
    }
    _at = start;
    return false;
}

bool SideFileText::readDouble(double& value)
{
    size_t start = _at;
    skipBlanks(true);
    // The text is terminated (a std::string), so the conversion stops at its end.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    const char* begin = _text.c_str() + _at;
    char* end = nullptr;
    // In a locale with a decimal comma a plain strtod would stop at the point of "1.5".
    double parsed = cLocale ? strtod_l(begin, &end, cLocale) : 0.0;
    // A blank that skipBlanks does not know must not be passed silently by the conversion, so it
    // counts as no number.
    if (!cLocale || end == begin || std::isspace(static_cast<unsigned char>(*begin))) {
        _at = start;
        return false;
    }
    // A number too large for a double arrives as infinity, and "nan" is accepted too, so finite
    // values are for the caller to check.
    value = parsed;
    _at += size_t(end - begin);
    return true;
}

bool SideFileText::readInteger(int64_t& value)
{
    size_t start = _at;
    skipBlanks(true);
    const char* begin = _text.data() + _at;
    const char* end = _text.data() + _text.size();
    // from_chars takes a minus but no plus, so the plus is stepped over; "+-5" keeps it and fails.
    if (begin + 1 < end && *begin == '+' && begin[1] != '-')
        ++begin;
    int64_t parsed = 0;
    std::from_chars_result result = std::from_chars(begin, end, parsed, 10);
    if (result.ec != std::errc()) {
        _at = start;
        return false;
    }
    value = parsed;
    _at = size_t(result.ptr - _text.data());
    return true;
}

bool SideFileText::formatFixed(double value, int width, int precision, std::string& out)
{
    char digits[512];
    std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc())
        return false;
    size_t length = size_t(result.ptr - digits);
    // With width 37 and 14 digits, 2 takes 16 characters and gets 21 blanks before it; a longer
    // number is kept whole.
    out.assign(length < size_t(width) ? size_t(width) - length : 0, ' ');
    out.append(digits, length);
    return true;
}

} // namespace Pixlore
