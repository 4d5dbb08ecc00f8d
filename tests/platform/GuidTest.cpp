/*
 * Checks GUIDs as constants and as text: parsing at compile time, formatting and reading back the
 * braced form, and refusing malformed input. Text without braces takes another path and is looked
 * up as a ProgID.
 */
#include "PlatformTestSupport.h"

#include "platform/com/ClassRegistry.h"
#include "platform/com/Guid.h"

namespace {

constexpr GUID kSample = Platform::MakeGuid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");

} // namespace

TEST(GuidTest, MakeGuidFillsTheFieldsInOrder)
{
    // Being static assertions, these also prove that MakeGuid works at compile time. Data4 takes
    // the last two groups byte by byte: 8293 gives 0x82 and 0x93, and the final f9 lands in
    // Data4[7].
    static_assert(kSample.Data1 == 0x0a1b2c3d && kSample.Data2 == 0x4e5f && kSample.Data3 == 0x6071);
    static_assert(kSample.Data4[0] == 0x82 && kSample.Data4[1] == 0x93 && kSample.Data4[7] == 0xf9);
    static_assert(kSample != GUID_NULL && kSample == Platform::MakeGuid("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));
}

TEST(GuidTest, TextFormRoundTrips)
{
    OLECHAR text[39];
    ASSERT_EQ(StringFromGUID2(kSample, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    // The text needs 38 characters and a zero, so 38 units are one too few and the result is 0.
    EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0);
    CLSID parsed;
    ASSERT_EQ(CLSIDFromString(text, &parsed), S_OK);
    EXPECT_EQ(parsed, kSample);
    ASSERT_EQ(CLSIDFromString(u"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", &parsed), S_OK);
    EXPECT_EQ(parsed, kSample);
    LPOLESTR allocated = nullptr;
    ASSERT_EQ(StringFromCLSID(kSample, &allocated), S_OK);
    EXPECT_EQ(std::u16string(allocated), text);
    // StringFromCLSID allocates the text and the caller has to free it.
    CoTaskMemFree(allocated);
}

TEST(GuidTest, MalformedTextIsRefused)
{
    // Covers an empty text, a missing brace, a trailing character, a digit that is not
    // hexadecimal, a misplaced hyphen, a non-ASCII character and a text cut short.
    const char16_t* bad[] = {
        u"",
        u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9",
        u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}x",
        u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG}",
        u"{0A1B2C3D-4E5F-6071-8293A-4B5C6D7E8F9}",
        u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F\u00E9}",
        u"{0A1B2C3D}",
    };
    for (const char16_t* text : bad) {
        CLSID clsid = kSample;
        EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING) << narrowOf(text);
        IID iid;
        EXPECT_EQ(IIDFromString(text, &iid), E_INVALIDARG) << narrowOf(text);
    }
    CLSID clsid;
    EXPECT_EQ(CLSIDFromString(nullptr, &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", nullptr), E_INVALIDARG);
}

TEST(GuidTest, UnbracedTextIsLookedUpAsAProgId)
{
    CLSID clsid;
    EXPECT_EQ(CLSIDFromString(u"Nobody.Registered.1", &clsid), CO_E_CLASSSTRING);
}
