#ifndef PLATFORM_WIN_LOCALE_H
#define PLATFORM_WIN_LOCALE_H

#include "platform/win/WinTypes.h"

typedef DWORD LCTYPE;

constexpr LANGID MAKELANGID(WORD primary, WORD sub)
{
    return static_cast<LANGID>(sub << 10 | primary);
}

constexpr WORD PRIMARYLANGID(LANGID language)
{
    return static_cast<WORD>(language & 0x3FF);
}

constexpr WORD SUBLANGID(LANGID language)
{
    return static_cast<WORD>(language >> 10);
}

constexpr LCID MAKELCID(LANGID language, WORD sort)
{
    return static_cast<LCID>(sort) << 16 | language;
}

constexpr LANGID LANGIDFROMLCID(LCID locale)
{
    return static_cast<LANGID>(locale);
}

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

inline constexpr DWORD LCID_INSTALLED = 0x1;
inline constexpr DWORD LCID_SUPPORTED = 0x2;

inline constexpr LCTYPE LOCALE_SABBREVLANGNAME = 0x0003;
inline constexpr LCTYPE LOCALE_IMEASURE = 0x000D;
inline constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x0059;
inline constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x005A;
inline constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000u;

// The user's locale from the environment (LC_ALL, LC_MESSAGES, LANG, the
// first that is set, in the form language[_TERRITORY][.codeset][@modifier]).
// Unset, "C" and "POSIX" read as English (United States), 0x0409; a language
// this layer does not know gives 0, which no query accepts.
LCID GetUserDefaultLCID();
LANGID GetUserDefaultLangID();
// True for the locales this layer knows; the default-locale ids resolve to
// the user's.
BOOL IsValidLocale(LCID locale, DWORD flags);
// Answers the abbreviated language name ("ENU", "DEU"), the measurement
// system ("0" metric, "1" U.S.) and the ISO 639 and 3166 names. A neutral
// language (sublanguage 0) answers for its default sublanguage. The count
// includes the zero; with a capacity of 0 the needed count is returned.
// 0 with ERROR_INVALID_PARAMETER for an unknown locale, ERROR_INVALID_FLAGS
// for another query, ERROR_INSUFFICIENT_BUFFER when the text does not fit.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR buffer, int capacity);
int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR buffer, int capacity);

#endif
