// The numbered parameters of a command: deep copies both ways, the types
// copied by hand, replacement, and the fixed answers.
#include "EditorTestSupport.h"

#include "QuillsetEditor/commands/CommandParameters.h"
#include "platform/com/SafeArray.h"

using Platform::ComPtr;

namespace {

// The tests run on a rename command yet also use a drop-file number and bare numbers such as 13,
// so they cover storage by number, not what a command does with the values.
class CommandParametersTest : public EditorTest {
protected:
    void SetUp() override { command = create<IDataChangeCommand>(kRenameSectionCmdProgId); }

    ComPtr<IDataChangeCommand> command;
};

// For i = 0, 1, 2 a VT_R8 array holds 0.5, 1.5, 2.5, a VT_I1 array -3, -2, -1 and a VT_VARIANT
// array the VT_I4 values 0, 7, 14. A type not named below gets the variant's address, so ask only
// for the five handled ones. The caller owns the array.
SAFEARRAY* vectorOf(VARTYPE type, LONG count)
{
    SAFEARRAY* array = SafeArrayCreateVector(type, 0, ULONG(count));
    for (LONG i = 0; i < count; ++i) {
        double r8 = i + 0.5;
        float r4 = float(i) + 0.25f;
        signed char i1 = static_cast<signed char>(i - 3);
        BSTR text = SysAllocString(u"text");
        VARIANT inner;
        VariantInit(&inner);
        inner.vt = VT_I4;
        inner.lVal = i * 7;
        // SafeArrayPutElement takes a BSTR itself, but the address of the value for the other
        // types.
        void* element = type == VT_R8 ? static_cast<void*>(&r8)
                        : type == VT_R4 ? static_cast<void*>(&r4)
                        : type == VT_I1 ? static_cast<void*>(&i1)
                        : type == VT_BSTR ? static_cast<void*>(text)
                                          : static_cast<void*>(&inner);
        SafeArrayPutElement(array, &i, element);
        // The array stored its own copy of the text, so this one is freed on each round, used or
        // not.
        SysFreeString(text);
    }
    return array;
}

// Where element 0 is held, and the element type.
void* firstSlot(SAFEARRAY* array, VARTYPE& type)
{
    type = VT_EMPTY;
    SafeArrayGetVartype(array, &type);
    void* data = nullptr;
    LONG index = 0;
    // The slot lies in the array's own memory: a write through it changes the array, and it dies
    // with the array.
    SafeArrayPtrOfIndex(array, &index, &data);
    return data;
}

// The bytes of element 0 as the array holds them (a BSTR by its text).
std::string firstElement(SAFEARRAY* array)
{
    VARTYPE type;
    void* data = firstSlot(array, type);
    if (type == VT_BSTR)
        return KVXHost::textOf(*static_cast<BSTR*>(data));
    if (type == VT_VARIANT)
        return KVXHost::describe(*static_cast<VARIANT*>(data));
    // The explicit length, 8 for VT_R8, keeps zero bytes that would end a C string.
    return std::string(static_cast<const char*>(data), SafeArrayGetElemsize(array));
}

// Changes element 0 in place.
void scribble(SAFEARRAY* array)
{
    VARTYPE type;
    void* data = firstSlot(array, type);
    // Each branch changes what firstElement reports: "text" becomes "Xext", the variant's 0
    // becomes 999, and the byte 0xFD of -3 becomes 0x02.
    if (type == VT_BSTR)
        (*static_cast<BSTR*>(data))[0] = u'X';
    else if (type == VT_VARIANT)
        static_cast<VARIANT*>(data)->lVal = 999;
    else
        static_cast<unsigned char*>(data)[0] ^= 0xFF;
}

} // namespace

TEST_F(CommandParametersTest, UnsetParameterFailsWithAnEmptyValue)
{
    // A filled value goes in, so VT_EMPTY afterwards shows that the failing call wrote to it.
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = 42;
    EXPECT_EQ(command->get_Param(SectionCmd_Param_Section, &value), E_FAIL);
    EXPECT_EQ(value.vt, VT_EMPTY);
    EXPECT_EQ(command->get_Param(1, nullptr), E_POINTER);
    EXPECT_EQ(command->put_Param(1, nullptr), E_POINTER);
}

TEST_F(CommandParametersTest, LaterPutReplacesTheValue)
{
    setText(command.get(), SectionCmd_Param_Section, u"first");
    setText(command.get(), SectionCmd_Param_Section, u"second");
    VARIANT value;
    ASSERT_EQ(command->get_Param(SectionCmd_Param_Section, &value), S_OK);
    EXPECT_EQ(KVXHost::describe(value), "BSTR 'second'");
    VariantClear(&value);
}

TEST_F(CommandParametersTest, NativePointerComesBackAsGiven)
{
    int native = 0;
    VARIANT given = KVXHost::byReference(&native);
    ASSERT_EQ(command->put_Param(DropFileCmd_Param_File, &given), S_OK);
    VARIANT value;
    ASSERT_EQ(command->get_Param(DropFileCmd_Param_File, &value), S_OK);
    // The address itself comes back, not that of a copy, so whoever gives a pointer must keep its
    // target alive.
    EXPECT_EQ(value.vt, VT_BYREF);
    EXPECT_EQ(value.byref, &native);
}

TEST_F(CommandParametersTest, SixtyFourBitValuesAreCopied)
{
    // Both rounds use number 13, so the second also replaces a value of another type. The number
    // does not fit in 32 bits, so a shortened copy would show.
    for (VARTYPE type : {VARTYPE(VT_I8), VARTYPE(VT_UI8)}) {
        VARIANT given;
        VariantInit(&given);
        given.vt = type;
        given.llVal = -1234567890123456789LL;
        ASSERT_EQ(command->put_Param(13, &given), S_OK);
        VARIANT value;
        ASSERT_EQ(command->get_Param(13, &value), S_OK);
        EXPECT_EQ(value.vt, type);
        EXPECT_EQ(value.llVal, -1234567890123456789LL);
    }
}

TEST_F(CommandParametersTest, PlainArraysAreDeepCopiesBothWays)
{
    for (VARTYPE type : {VARTYPE(VT_R8), VARTYPE(VT_BSTR), VARTYPE(VT_R4), VARTYPE(VT_I1), VARTYPE(VT_VARIANT)}) {
        SCOPED_TRACE(type);
        VARIANT given;
        VariantInit(&given);
        given.vt = VT_SAFEARRAY;
        given.parray = vectorOf(type, 3);
        std::string before = firstElement(given.parray);
        ASSERT_EQ(command->put_Param(14, &given), S_OK);
        // Changing and then freeing the given array shows that the command shares neither it nor a
        // string in it.
        scribble(given.parray);
        VariantClear(&given);

        VARIANT out;
        ASSERT_EQ(command->get_Param(14, &out), S_OK);
        ASSERT_EQ(out.vt, VT_SAFEARRAY);
        EXPECT_EQ(firstElement(out.parray), before);
        scribble(out.parray);
        VariantClear(&out);
        ASSERT_EQ(command->get_Param(14, &out), S_OK);
        EXPECT_EQ(firstElement(out.parray), before);
        VariantClear(&out);
    }
}

TEST_F(CommandParametersTest, OtherUncopyableValuesAreRefusedAndNothingIsStored)
{
    VARIANT given;
    VariantInit(&given);
    given.vt = VT_SAFEARRAY;
    // An array of VT_I4 is refused although other element types are accepted above, and the final
    // get shows that neither refusal left a value under number 2.
    given.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    EXPECT_EQ(command->put_Param(2, &given), E_FAIL);
    VariantClear(&given);
    given.vt = 0x7777;
    EXPECT_EQ(command->put_Param(2, &given), E_FAIL);
    VARIANT value;
    EXPECT_EQ(command->get_Param(2, &value), E_FAIL);
}

TEST_F(CommandParametersTest, FixedAnswers)
{
    // 5 is neither VARIANT_TRUE nor VARIANT_FALSE, so the first call has to write its answer.
    VARIANT_BOOL answer = 5;
    EXPECT_EQ(command->get_Chatter(&answer), S_OK);
    EXPECT_EQ(answer, VARIANT_FALSE);
    EXPECT_EQ(command->get_UndoKiller(&answer), S_OK);
    EXPECT_EQ(answer, VARIANT_FALSE);
    EXPECT_EQ(command->get_IsDirtying(&answer), S_OK);
    EXPECT_EQ(answer, VARIANT_TRUE);
    EXPECT_EQ(command->get_Chatter(nullptr), E_FAIL);
    EXPECT_EQ(command->get_UndoKiller(nullptr), E_FAIL);
    EXPECT_EQ(command->get_IsDirtying(nullptr), E_FAIL);
}
