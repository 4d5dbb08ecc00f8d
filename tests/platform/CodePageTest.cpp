/*
 * Checks conversion between UTF-8 and UTF-16, including size queries, replacement of malformed
 * input and the error codes for refused calls.
 */
#include "PlatformTestSupport.h"

#include "platform/win/CodePage.h"
#include "platform/win/WinError.h"

#include <vector>

TEST(CodePageTest, WideTextFromUtf8)
{
    struct Case {
        std::string bytes;
        DWORD flags;
        std::u16string expected;
        DWORD error;
    };
    // Malformed input yields one U+FFFD per bad byte here: the overlong C0 AF and the cut-off E2
    // 82 give two each. With MB_ERR_INVALID_CHARS the whole call fails instead, as for ED A0 80,
    // which encodes a surrogate.
    const Case cases[] = {
        {"plain", 0, u"plain", 0},
        {"\xC3\xA9t\xC3\xA9", 0, u"\u00E9t\u00E9", 0},
        {"\xF0\x9F\x98\x80", 0, u"\U0001F600", 0},
        {"a\xFF" "b", 0, u"a\uFFFD" "b", 0},
        {"a\xFF" "b", MB_ERR_INVALID_CHARS, u"", ERROR_NO_UNICODE_TRANSLATION},
        {"\xC0\xAF", 0, u"\uFFFD\uFFFD", 0},
        {"\xED\xA0\x80", MB_ERR_INVALID_CHARS, u"", ERROR_NO_UNICODE_TRANSLATION},
        {"\xE2\x82", 0, u"\uFFFD\uFFFD", 0},
        {"x", 0x1, u"", ERROR_INVALID_FLAGS},
    };
    for (const Case& c : cases) {
        WCHAR buffer[16];
        // Cleared first so that an error left by an earlier case cannot be taken for this one's.
        SetLastError(0);
        int n = MultiByteToWideChar(CP_UTF8, c.flags, c.bytes.data(), static_cast<int>(c.bytes.size()), buffer, 16);
        // A failed call returns 0, so the string is empty and the unset buffer is not read.
        EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(n)), c.expected) << c.bytes;
        EXPECT_EQ(GetLastError(), c.error) << c.bytes;
    }
}

TEST(CodePageTest, SizesTerminatorsAndRefusals)
{
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4) << "-1 counts the zero";
    WCHAR two[2];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, two, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, two, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, two, 2), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, two, 2), 0);

    char bytes[16];
    // Two bytes for the letter plus the terminator, counted because the length is -1.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", -1, bytes, 16, nullptr, nullptr), 3);
    EXPECT_STREQ(bytes, "\xC3\xA9");
    // A surrogate without its partner becomes the three bytes of U+FFFD: 1 + 3 + 1 = 5.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, bytes, 16, nullptr, nullptr), 5);
    EXPECT_EQ(std::string(bytes, 5), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, bytes, 16, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // CP_UTF8 refuses a pointer for the default-character flag, even when the text converts
    // cleanly.
    BOOL used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, bytes, 16, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0x4, u"a", 1, bytes, 16, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    EXPECT_EQ(GetACP(), CP_UTF8);
}
