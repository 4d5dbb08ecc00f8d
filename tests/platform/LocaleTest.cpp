/*
 * Checks how the user's locale is derived from the POSIX environment variables and what is then
 * answered for a locale id. The environment is replaced through LocaleEnv for the length of a
 * scope, and info turns the buffer-filling call into a plain string for comparison.
 */
#include "PlatformTestSupport.h"

#include "platform/win/Locale.h"
#include "platform/win/WinError.h"

namespace {

// The variables that name the user's locale, all cleared but one.
class LocaleEnv {
public:
    // A null argument clears its variable, so a setting on the machine that runs the tests cannot
    // decide the result.
    LocaleEnv(const char* lang, const char* messages = nullptr, const char* all = nullptr)
        : _all("LC_ALL", all), _messages("LC_MESSAGES", messages), _lang("LANG", lang)
    {
    }

private:
    ScopedEnv _all, _messages, _lang;
};

std::u16string info(LCID locale, LCTYPE type)
{
    WCHAR buffer[16];
    int n = GetLocaleInfoW(locale, type, buffer, 16);
    // The count includes the zero: ENU gives 4, and 3 characters are kept.
    return n ? std::u16string(buffer, static_cast<size_t>(n - 1)) : u"<none>";
}

} // namespace

TEST(LocaleTest, TheEnvironmentNamesTheLocale)
{
    struct Case {
        const char* lang;
        LCID expected;
    };
    // An unset, C or POSIX locale means US English. Codeset and modifier are dropped, an unlisted
    // country falls back to its language (de_LU gives 0x0407, as de does), and an unknown language
    // gives 0.
    const Case cases[] = {
        {nullptr, 0x0409},      {"C", 0x0409},          {"POSIX", 0x0409},    {"C.UTF-8", 0x0409},
        {"en_US.UTF-8", 0x0409}, {"en_GB", 0x0809},       {"de_DE.UTF-8", 0x0407}, {"de_AT@euro", 0x0C07},
        {"de", 0x0407},         {"de_LU", 0x0407},      {"es_ES", 0x0C0A},    {"zh_CN.GB2312", 0x0804},
        {"zh_TW", 0x0404},      {"fr-CA", 0x0C0C},      {"no_NO", 0x0414},    {"xx_YY", 0},
    };
    for (const Case& c : cases) {
        LocaleEnv env(c.lang);
        EXPECT_EQ(GetUserDefaultLCID(), c.expected) << (c.lang ? c.lang : "(unset)");
    }
    LocaleEnv ordered("fr_FR", "de_DE", "ja_JP");
    EXPECT_EQ(GetUserDefaultLCID(), 0x0411u) << "LC_ALL comes first";
    // The guard above is still in force, so the null third argument has to clear LC_ALL, or
    // Japanese would win again.
    LocaleEnv messages("fr_FR", "de_DE");
    EXPECT_EQ(GetUserDefaultLangID(), 0x0407) << "then LC_MESSAGES";
}

TEST(LocaleTest, AnswersPerLocale)
{
    EXPECT_EQ(info(0x0409, LOCALE_SABBREVLANGNAME), u"ENU");
    EXPECT_EQ(info(0x0809, LOCALE_SABBREVLANGNAME), u"ENG");
    EXPECT_EQ(info(0x0009, LOCALE_SABBREVLANGNAME), u"ENU") << "a neutral language answers for its default";
    EXPECT_EQ(info(0x0007, LOCALE_SABBREVLANGNAME), u"DEU");
    EXPECT_EQ(info(0x0804, LOCALE_SABBREVLANGNAME), u"CHS");
    EXPECT_EQ(info(0x0004, LOCALE_SABBREVLANGNAME), u"CHT");
    // 1 stands for US measures and 0 for metric.
    EXPECT_EQ(info(0x0409, LOCALE_IMEASURE), u"1");
    EXPECT_EQ(info(0x0809, LOCALE_IMEASURE), u"0");
    EXPECT_EQ(info(0x0C0C, LOCALE_SISO639LANGNAME), u"fr");
    EXPECT_EQ(info(0x0C0C, LOCALE_SISO3166CTRYNAME), u"CA");
    EXPECT_EQ(info(0x0409, LOCALE_SABBREVLANGNAME | LOCALE_NOUSEROVERRIDE), u"ENU");

    LocaleEnv german("de_CH");
    EXPECT_EQ(info(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME), u"DES");
    EXPECT_TRUE(IsValidLocale(LOCALE_USER_DEFAULT, LCID_SUPPORTED));
    EXPECT_TRUE(IsValidLocale(0x0807, LCID_SUPPORTED));
    // A neutral language answers queries, as above, but does not count as a valid locale.
    EXPECT_FALSE(IsValidLocale(0x0007, LCID_SUPPORTED));
    EXPECT_FALSE(IsValidLocale(0, LCID_SUPPORTED));
}

TEST(LocaleTest, FailuresAndBufferSizes)
{
    WCHAR buffer[4];
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(0x1234, LOCALE_SABBREVLANGNAME, buffer, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetLocaleInfoW(0x0409, 0x1001, buffer, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SABBREVLANGNAME, nullptr, 0), 4) << "the size with its zero";
    // ENU and its zero need 4 units, so 3 must fail rather than return a cut text.
    EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SABBREVLANGNAME, buffer, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SABBREVLANGNAME, buffer, 4), 4);
    char narrow[4];
    EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_SABBREVLANGNAME, narrow, 4), 4);
    EXPECT_STREQ(narrow, "DEU");
    LocaleEnv unknown("xx_YY");
    // An unknown language leaves the user default without a locale, so there is nothing to answer.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, buffer, 4), 0);
}
