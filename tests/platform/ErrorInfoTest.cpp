/*
 * Checks the error record that lets a COM call pass on text beside its HRESULT, first through the
 * create, set and get calls and then through the Platform helpers. A record belongs to one thread
 * and is handed over rather than read, so taking it empties the slot.
 */
#include "PlatformTestSupport.h"

#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"

#include <thread>

using Platform::ComPtr;

TEST(ErrorInfoTest, ARecordIsTakenOnceWithItsTexts)
{
    ComPtr<ICreateErrorInfo> made;
    ASSERT_EQ(CreateErrorInfo(made.put()), S_OK);
    EXPECT_EQ(made->SetSource(u"saving"), S_OK);
    EXPECT_EQ(made->SetDescription(u"a.kvx: Permission denied"), S_OK);
    ComPtr<IErrorInfo> record;
    ASSERT_EQ(made.queryInterface(record), S_OK);
    EXPECT_EQ(SetErrorInfo(0, record.get()), S_OK);

    ComPtr<IErrorInfo> taken;
    ASSERT_EQ(GetErrorInfo(0, taken.put()), S_OK);
    ASSERT_EQ(taken.get(), record.get());
    Platform::ComBSTR source, description;
    EXPECT_EQ(taken->GetSource(source.put()), S_OK);
    EXPECT_EQ(taken->GetDescription(description.put()), S_OK);
    EXPECT_EQ(source.str(), u"saving");
    EXPECT_EQ(description.str(), u"a.kvx: Permission denied");

    // Taking clears it.
    EXPECT_EQ(GetErrorInfo(0, taken.put()), S_FALSE);
    // An empty slot also clears the output pointer, so the earlier record cannot be mistaken for a
    // new one.
    EXPECT_EQ(taken.get(), nullptr);
    EXPECT_EQ(GetErrorInfo(0, nullptr), E_POINTER);
    EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
}

TEST(ErrorInfoTest, EachThreadHasItsOwnRecordAndAnotherReplacesIt)
{
    Platform::setErrorDescription(u"first");
    Platform::setErrorDescription(u"second");
    // Starts with a text no take would return, so the empty string proves that the thread ran and
    // found nothing.
    std::u16string elsewhere = u"unset";
    std::thread other([&] { elsewhere = Platform::takeErrorDescription(); });
    other.join();
    EXPECT_EQ(elsewhere, u"");
    EXPECT_EQ(Platform::takeErrorDescription(), u"second");
    EXPECT_EQ(Platform::takeErrorDescription(), u"");

    Platform::setErrorDescription(u"dropped");
    Platform::clearErrorInfo();
    EXPECT_EQ(Platform::takeErrorDescription(), u"");
}
