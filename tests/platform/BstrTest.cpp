/*
 * Checks the BSTR allocation functions and the ComBSTR holder built on them. A BSTR carries its
 * own length, so zeros inside the text count. Raw strings are freed by the test, while holders
 * free what they own.
 */
#include "PlatformTestSupport.h"

#include "platform/com/Bstr.h"
#include "platform/com/HResultError.h"

#include <cstring>

TEST(BstrTest, LengthsCountEmbeddedZeros)
{
    // Only four of the five units are copied: a, 0, b, 0, which makes 8 bytes.
    const OLECHAR text[] = {u'a', 0, u'b', 0, 0};
    BSTR s = SysAllocStringLen(text, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 4u);
    EXPECT_EQ(SysStringByteLen(s), 8u);
    EXPECT_EQ(std::memcmp(s, text, 8), 0);
    EXPECT_EQ(s[4], 0) << "a zero unit follows the text";
    SysFreeString(s);

    BSTR plain = SysAllocString(u"abc");
    EXPECT_EQ(SysStringLen(plain), 3u);
    SysFreeString(plain);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(BstrTest, NullSourceGivesZeroedUnits)
{
    BSTR s = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    // The loop runs one past the length to include the terminator.
    for (int i = 0; i <= 3; ++i)
        EXPECT_EQ(s[i], 0);
    SysFreeString(s);
}

TEST(BstrTest, ByteLengthMayBeOdd)
{
    BSTR s = SysAllocStringByteLen("abc", 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringByteLen(s), 3u);
    // Three bytes hold one whole unit, 3 / 2 = 1. Byte 3 is padding, and the terminator takes
    // bytes 4 and 5, which are s[2].
    EXPECT_EQ(SysStringLen(s), 1u);
    EXPECT_EQ(std::memcmp(s, "abc", 3), 0);
    EXPECT_EQ(reinterpret_cast<const char*>(s)[3], 0);
    EXPECT_EQ(s[2], 0) << "the terminator stays whole";
    SysFreeString(s);
}

TEST(BstrTest, LengthsPastTheLimitAllocateNothing)
{
    // 0x7FFFFFFF units are 0xFFFFFFFE bytes, so the length prefix and terminator would carry the
    // size past 32 bits.
    EXPECT_EQ(SysAllocStringLen(u"x", 0x7FFFFFFFu), nullptr);
    EXPECT_EQ(SysAllocStringByteLen("x", 0xFFFFFFFFu), nullptr);
}

TEST(BstrTest, ReallocationMayReadItsOwnText)
{
    BSTR s = SysAllocString(u"abcdef");
    // The source lies inside the string being replaced, so the old text must be copied before it
    // is freed.
    ASSERT_TRUE(SysReAllocStringLen(&s, s + 2, 3));
    EXPECT_EQ(std::u16string(s, SysStringLen(s)), u"cde");
    ASSERT_TRUE(SysReAllocString(&s, u"xy"));
    EXPECT_EQ(SysStringLen(s), 2u);
    ASSERT_TRUE(SysReAllocString(&s, nullptr));
    EXPECT_EQ(s, nullptr);
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

TEST(BstrTest, HolderCopiesAppendsAndCompares)
{
    using Platform::ComBSTR;
    ComBSTR a(u"ab");
    ComBSTR b = a;
    EXPECT_NE(a.get(), b.get());
    b.append(u"c");
    // Appending goes by length, so the leading zero is kept and the total is 3 + 2 = 5.
    b.append(ComBSTR(u"\0d", 2));
    EXPECT_EQ(b.str(), std::u16string(u"abc\0d", 5));
    EXPECT_EQ(b.length(), 5u);
    EXPECT_TRUE(a == ComBSTR(u"ab"));
    EXPECT_TRUE(ComBSTR() == ComBSTR(u"")) << "null equals empty";
    EXPECT_FALSE(ComBSTR(u"a\0b", 3) == ComBSTR(u"a"));

    // copyTo hands out a separate string that the caller must free.
    BSTR out = nullptr;
    ASSERT_EQ(a.copyTo(&out), S_OK);
    EXPECT_EQ(std::u16string(out), u"ab");
    SysFreeString(out);
    EXPECT_EQ(a.copyTo(nullptr), E_POINTER);

    ComBSTR empty;
    empty.append(u"");
    EXPECT_NE(empty.get(), nullptr) << "appending to nothing makes an empty text";
    // Ownership passes to raw and then to adopted, so raw is not freed here.
    BSTR raw = a.detach();
    EXPECT_EQ(a.get(), nullptr);
    ComBSTR adopted = ComBSTR::Attach(raw);
    EXPECT_EQ(adopted.str(), u"ab");
}

TEST(BstrTest, HolderRaisesOutOfMemory)
{
    try {
        Platform::ComBSTR tooLong(u"x", 0x7FFFFFFFu);
        FAIL() << "no exception";
    } catch (const Platform::HResultError& e) {
        EXPECT_EQ(e.hr(), E_OUTOFMEMORY);
        EXPECT_STREQ(e.what(), "HRESULT 0x8007000E");
    }
}
