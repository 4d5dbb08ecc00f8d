/*
 * Turns a locale id or the user's environment into one row of a fixed table and answers queries
 * from that row. Ids go through byId and environment names through byName; a null row means the
 * locale is unknown. The W and A queries share answer for choosing the text and copyAnswer for the
 * buffer rules, so they differ just in the unit written. Nothing is cached: the environment is
 * read again for each default-locale request.
 */
#include "platform/win/Locale.h"

#include "platform/win/WinError.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One row per locale id. Language is in lower case and territory in upper case, the form
// GetUserDefaultLCID brings its input to, because byName compares them exactly.
struct LocaleEntry {
    LCID id;
    const char* language;
    const char* territory;
    const char* abbreviation;
    bool inches;
};

// The locales the user's environment can name, with their locale ids.
const LocaleEntry kLocales[] = {
    {0x0401, "ar", "SA", "ARA", false}, {0x0402, "bg", "BG", "BGR", false}, {0x0403, "ca", "ES", "CAT", false},
    {0x0404, "zh", "TW", "CHT", false}, {0x0405, "cs", "CZ", "CSY", false}, {0x0406, "da", "DK", "DAN", false},
    {0x0407, "de", "DE", "DEU", false}, {0x0408, "el", "GR", "ELL", false}, {0x0409, "en", "US", "ENU", true},
    {0x040A, "es", "ES", "ESP", false}, {0x040B, "fi", "FI", "FIN", false}, {0x040C, "fr", "FR", "FRA", false},
    {0x040D, "he", "IL", "HEB", false}, {0x040E, "hu", "HU", "HUN", false}, {0x040F, "is", "IS", "ISL", false},
    {0x0410, "it", "IT", "ITA", false}, {0x0411, "ja", "JP", "JPN", false}, {0x0412, "ko", "KR", "KOR", false},
    {0x0413, "nl", "NL", "NLD", false}, {0x0414, "nb", "NO", "NOR", false}, {0x0415, "pl", "PL", "PLK", false},
    {0x0416, "pt", "BR", "PTB", false}, {0x0418, "ro", "RO", "ROM", false}, {0x0419, "ru", "RU", "RUS", false},
    {0x041A, "hr", "HR", "HRV", false}, {0x041B, "sk", "SK", "SKY", false}, {0x041D, "sv", "SE", "SVE", false},
    {0x041E, "th", "TH", "THA", false}, {0x041F, "tr", "TR", "TRK", false}, {0x0424, "sl", "SI", "SLV", false},
    {0x0804, "zh", "CN", "CHS", false}, {0x0807, "de", "CH", "DES", false}, {0x0809, "en", "GB", "ENG", false},
    {0x080A, "es", "MX", "ESM", false}, {0x080C, "fr", "BE", "FRB", false}, {0x0810, "it", "CH", "ITS", false},
    {0x0813, "nl", "BE", "NLB", false}, {0x0816, "pt", "PT", "PTG", false}, {0x0C04, "zh", "HK", "ZHH", false},
    {0x0C07, "de", "AT", "DEA", false}, {0x0C09, "en", "AU", "ENA", false}, {0x0C0A, "es", "ES", "ESN", false},
    {0x0C0C, "fr", "CA", "FRC", false}, {0x1004, "zh", "SG", "ZHI", false}, {0x1009, "en", "CA", "ENC", false},
    {0x100C, "fr", "CH", "FRS", false}, {0x1409, "en", "NZ", "ENZ", false}, {0x1809, "en", "IE", "ENI", false},
};

const LocaleEntry* exactly(LCID id)
{
    for (const LocaleEntry& e : kLocales)
        if (e.id == id)
            return &e;
    return nullptr;
}

// A full match wins; otherwise the territory is dropped and the row with sublanguage 1 answers.
// "de" with "LU" has no row, so it gives 0x0407, where 0x0407 >> 10 is 1. An empty territory goes
// the same way. An unlisted language gives null.
const LocaleEntry* byName(const std::string& language, const std::string& territory)
{
    // Spain's own locale is the modern sort; 0x040A is the traditional one.
    if (language == "es" && territory == "ES")
        return exactly(0x0C0A);
    for (const LocaleEntry& e : kLocales)
        if (language == e.language && territory == e.territory)
            return &e;
    // A territory not listed falls back to the language's default entry.
    for (const LocaleEntry& e : kLocales)
        if (language == e.language && SUBLANGID(LANGIDFROMLCID(e.id)) == 1)
            return &e;
    return nullptr;
}

// The neutral id 0x0007 has sublanguage 0 and becomes 1 << 10 | 7 = 0x0407. When the user's
// language is unknown, the default id turns into 0 and then 0x0400, which has no row, so the
// result is null.
const LocaleEntry* byId(LCID id)
{
    // The default ids must be replaced first: they have no row of their own and would be reported
    // as unknown.
    if (id == LOCALE_USER_DEFAULT || id == LOCALE_SYSTEM_DEFAULT)
        id = GetUserDefaultLCID();
    LANGID language = LANGIDFROMLCID(id);
    // Only the default sort order exists.
    if (id >> 16)
        return nullptr;
    // A neutral language answers for its default sublanguage.
    if (SUBLANGID(language) == 0)
        language = MAKELANGID(PRIMARYLANGID(language), 1);
    return exactly(language);
}

// A variable set to an empty string counts as unset, and the next one is tried.
std::string environmentLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return std::string();
}

// The locale is checked before the query, so when both are bad the error is
// ERROR_INVALID_PARAMETER. On failure the text is left as it was.
bool answer(LCID locale, LCTYPE type, std::string* text)
{
    const LocaleEntry* e = byId(locale);
    if (!e) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The override bit is masked off because the answers come from the table alone and are the
    // same with or without it.
    switch (type & ~LOCALE_NOUSEROVERRIDE) {
    case LOCALE_SABBREVLANGNAME:
        *text = e->abbreviation;
        return true;
    case LOCALE_IMEASURE:
        *text = e->inches ? "1" : "0";
        return true;
    case LOCALE_SISO639LANGNAME:
        *text = e->language;
        return true;
    case LOCALE_SISO3166CTRYNAME:
        *text = e->territory;
        return true;
    default:
        SetLastError(ERROR_INVALID_FLAGS);
        return false;
    }
}

// Converting char by char works because the table's texts are plain ASCII. "ENU" needs 4 units
// with the zero: capacity 0 returns 4 without touching the buffer, 3 fails with
// ERROR_INSUFFICIENT_BUFFER, and a negative capacity is ERROR_INVALID_PARAMETER. A failed call
// writes nothing.
template <class Unit>
int copyAnswer(const std::string& text, Unit* buffer, int capacity)
{
    int needed = static_cast<int>(text.size()) + 1;
    if (capacity == 0)
        return needed;
    if (!buffer || capacity < needed) {
        SetLastError(capacity < 0 || !buffer ? ERROR_INVALID_PARAMETER : ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (size_t i = 0; i < text.size(); ++i)
        buffer[i] = static_cast<Unit>(text[i]);
    buffer[text.size()] = 0;
    return needed;
}

} // namespace

// "de_AT.UTF-8" is cut to "de_AT", split into "de" and "AT" and found as 0x0C07. "en-gb" is split
// at the hyphen, folded to "en" and "GB" and gives 0x0809.
LCID GetUserDefaultLCID()
{
    std::string value = environmentLocale();
    size_t cut = value.find_first_of(".@");
    if (cut != std::string::npos)
        value.resize(cut);
    if (value.empty() || value == "C" || value == "POSIX")
        return 0x0409;
    size_t separator = value.find_first_of("_-");
    std::string language = value.substr(0, separator);
    std::string territory = separator == std::string::npos ? std::string() : value.substr(separator + 1);
    // Case is folded by hand for ASCII letters, so the result does not depend on the C library's
    // current locale.
    for (char& c : language)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (char& c : territory)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // The table lists Norwegian under "nb" alone, so the two other codes are mapped to it before
    // the lookup.
    if (language == "no" || language == "nn")
        language = "nb";
    const LocaleEntry* e = byName(language, territory);
    return e ? e->id : 0;
}

LANGID GetUserDefaultLangID()
{
    return LANGIDFROMLCID(GetUserDefaultLCID());
}

// Looks the id up as given, which is stricter than byId: the neutral 0x0007 is not valid here
// although GetLocaleInfoW answers for it.
BOOL IsValidLocale(LCID locale, DWORD)
{
    if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT)
        locale = GetUserDefaultLCID();
    return exactly(locale) ? TRUE : FALSE;
}

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR buffer, int capacity)
{
    std::string text;
    if (!answer(locale, type, &text))
        return 0;
    return copyAnswer(text, buffer, capacity);
}

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR buffer, int capacity)
{
    std::string text;
    if (!answer(locale, type, &text))
        return 0;
    return copyAnswer(text, buffer, capacity);
}
