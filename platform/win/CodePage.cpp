/*
 * Converts text between UTF-8 and UTF-16. MultiByteToWideChar and WideCharToMultiByte check their
 * arguments, convert the whole input into a temporary string with decode or encode, and let
 * deliver report the size or copy the result. Since the copy comes last, a failed call writes
 * nothing to the caller's buffer. The Platform functions use the same two converters in lenient
 * mode and so have no error to report.
 */
#include "platform/win/CodePage.h"

#include "platform/win/WinError.h"

#include <climits>
#include <cstring>

namespace {

bool utf8CodePage(UINT codePage)
{
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == CP_UTF8;
}

// Decodes UTF-8; false on the first invalid sequence when strict.
bool decode(const unsigned char* s, size_t n, bool strict, std::u16string* out)
{
    // Output is appended as it is decoded, so after a strict failure out still holds the part
    // before the bad sequence.
    size_t i = 0;
    while (i < n) {
        unsigned c = s[i];
        uint32_t cp;
        size_t len;
        // The lead byte gives the length and the top bits. 0xC0 and 0xC1 could only start overlong
        // two-byte forms and 0xF5 upwards would pass U+10FFFF, so they are refused here, and the
        // later check needs no case for length 2.
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1F;
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0F;
            len = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07;
            len = 4;
        } else {
            if (strict)
                return false;
            out->push_back(0xFFFD);
            ++i;
            continue;
        }
        // Tested before any continuation byte is read, so a sequence cut off at the end is invalid
        // and never read past.
        bool ok = i + len <= n;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        for (size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = cp << 6 | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are invalid.
        if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            if (strict)
                return false;
            // Skips just one byte, so decoding resumes at the next one. E2 82 followed by 'A'
            // gives two U+FFFD and then 'A'.
            out->push_back(0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits the value into two ten-bit halves: U+1F600 leaves 0xF600, which gives D83D
            // and DE00.
            cp -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return true;
}

// Expects a code point up to U+10FFFF that is no surrogate, which encode ensures. U+00E9 becomes
// C3 A9.
void put(std::string* out, uint32_t cp)
{
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | cp >> 6));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | cp >> 12));
        out->push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | cp >> 18));
        out->push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Encodes UTF-16; false on the first unpaired surrogate when strict.
bool encode(const char16_t* s, size_t n, bool strict, std::string* out)
{
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = s[i];
        // Joins a high surrogate with the low one after it, and the extra increment skips that
        // second unit. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its
        // partner falls to the next branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            put(out, 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (strict)
                return false;
            put(out, 0xFFFD);
        } else {
            put(out, c);
        }
    }
    return true;
}

// Hands the converted text to the caller: its size for a capacity of 0,
// else the text when it fits.
template <class Text, class Unit>
int deliver(const Text& text, Unit* target, int capacity)
{
    // The count is returned as an int, hence the INT_MAX limit. A text that is too long is not cut
    // to fit.
    if (text.size() > INT_MAX || (capacity > 0 && text.size() > static_cast<size_t>(capacity))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (capacity > 0)
        std::memcpy(target, text.data(), text.size() * sizeof(Unit));
    return static_cast<int>(text.size());
}

} // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR target, int capacity)
{
    if (!utf8CodePage(codePage) || !source || sourceBytes == 0 || sourceBytes < -1 || capacity < 0 ||
        (capacity > 0 && !target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (flags & ~MB_ERR_INVALID_CHARS) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // Counting the terminator makes it part of the output. With an explicit length the result ends
    // in a zero only if the source did.
    size_t n = sourceBytes == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceBytes);
    std::u16string wide;
    if (!decode(reinterpret_cast<const unsigned char*>(source), n, flags & MB_ERR_INVALID_CHARS, &wide)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return deliver(wide, target, capacity);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits, LPSTR target, int capacity,
                        LPCSTR defaultChar, BOOL* usedDefaultChar)
{
    // A default character has no use in UTF-8, so passing either of the last two pointers is an
    // error.
    if (!utf8CodePage(codePage) || !source || sourceUnits == 0 || sourceUnits < -1 || capacity < 0 ||
        (capacity > 0 && !target) || defaultChar || usedDefaultChar) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (flags & ~WC_ERR_INVALID_CHARS) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // For -1 this value is meaningless and is replaced below by the units up to and including the
    // terminating zero.
    size_t n = static_cast<size_t>(sourceUnits);
    if (sourceUnits == -1) {
        n = 0;
        while (source[n])
            ++n;
        ++n;
    }
    std::string bytes;
    if (!encode(source, n, flags & WC_ERR_INVALID_CHARS, &bytes)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return deliver(bytes, target, capacity);
}

UINT GetACP()
{
    return CP_UTF8;
}

int _getmbcp()
{
    return int(CP_UTF8);
}

namespace Platform {

std::u16string toUtf16(const std::string& utf8)
{
    std::u16string out;
    // The strict flag is off, so the result of decode is always true and can be ignored. The
    // length comes from size(), which keeps zeros inside the text.
    decode(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), false, &out);
    return out;
}

std::string toUtf8(const std::u16string& utf16)
{
    std::string out;
    encode(utf16.data(), utf16.size(), false, &out);
    return out;
}

std::string toUtf8(const char16_t* text)
{
    // Null becomes an empty string. This overload stops at the first zero unit, unlike the one
    // that takes a string.
    return text ? toUtf8(std::u16string(text)) : std::string();
}

} // namespace Platform
