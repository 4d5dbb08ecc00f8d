/*
 * Checks copying, clearing, converting and comparing automation values. Most tests hold variants
 * in Value, which clears itself at the end of its scope, so a type set by hand must be one that
 * can be cleared or be reset to VT_EMPTY first. Conversions run mainly from a table: a small
 * function fills the source, and the result is compared as a number or a text. Reference counts on
 * a stack object show who owns an interface, and comparing pointers shows whether a copy is deep.
 */
#include "PlatformTestSupport.h"
#include "TestObjects.h"

#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <clocale>
#include <cmath>
#include <limits>

namespace {

// A variant that frees what it holds.
struct Value : VARIANT {
    Value() { VariantInit(this); }
    ~Value() { VariantClear(this); }
    // A member-wise copy would share the same string or interface, and both destructors would then
    // release it.
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
};

// Overwrites the variant without clearing it, so v must not own anything yet.
void setText(VARIANT* v, const char16_t* text)
{
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocString(text);
}

// Takes the length from the string itself, so zeros in the middle are kept. A null string has
// length 0 and gives an empty text.
std::u16string textOf(const VARIANT& v)
{
    return std::u16string(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal));
}

} // namespace

TEST(VariantTest, CopyIsDeepForTextsAndArraysAndCountsInterfaces)
{
    Value text, copy;
    setText(&text, u"abc");
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(textOf(copy), u"abc");

    TrackedObject object;
    Value held, second;
    held.vt = VT_DISPATCH;
    held.pdispVal = &object;
    // The variant's reference is added by hand because clearing it will release one. The count
    // goes from 1 to 2 here, to 3 with the copy, back to 2 when the copy is overwritten, and to 1
    // when held is cleared.
    object.AddRef();
    ASSERT_EQ(VariantCopy(&second, &held), S_OK);
    EXPECT_EQ(object.references, 3u);
    // Copying over a value frees what the target held first.
    ASSERT_EQ(VariantCopy(&second, &text), S_OK);
    EXPECT_EQ(object.references, 2u);
    EXPECT_EQ(VariantClear(&held), S_OK);
    EXPECT_EQ(held.vt, VT_EMPTY);
    EXPECT_EQ(object.references, 1u);

    Value array, arrayCopy;
    array.vt = VT_ARRAY | VT_BSTR;
    array.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG index = 0;
    Platform::ComBSTR only(u"only");
    SafeArrayPutElement(array.parray, &index, only.get());
    ASSERT_EQ(VariantCopy(&arrayCopy, &array), S_OK);
    // Different array pointers show that the copy has its own array, and the element read from it
    // shows that the content came along.
    EXPECT_NE(arrayCopy.parray, array.parray);
    BSTR element = nullptr;
    SafeArrayGetElement(arrayCopy.parray, &index, &element);
    EXPECT_EQ(std::u16string(element), u"only");
    // The element was handed out as a copy, so it is freed here, apart from the array.
    SysFreeString(element);
}

TEST(VariantTest, ReferencesCopyThePointerAndOwnNothing)
{
    LONG number = 7;
    Value reference, copy;
    // The variant points at a local number that it does not own. Copying duplicates the pointer,
    // and clearing drops it without touching the number.
    reference.vt = VT_BYREF | VT_I4;
    reference.plVal = &number;
    ASSERT_EQ(VariantCopy(&copy, &reference), S_OK);
    EXPECT_EQ(copy.plVal, &number);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(number, 7);
}

TEST(VariantTest, UnknownTypesAreRefused)
{
    // A bare by-reference pointer and the plain array type are no automation
    // values; callers copy them by hand.
    const VARTYPE refused[] = {VT_BYREF, VT_SAFEARRAY, VT_VARIANT, 14, 0x1000 | VT_I4, VT_ARRAY | VT_EMPTY, 0x8000};
    for (VARTYPE type : refused) {
        Value source, target;
        // Only the type is set; the copy has to be refused for the type alone, since there is no
        // usable value behind it.
        source.vt = type;
        setText(&target, u"kept");
        EXPECT_EQ(VariantCopy(&target, &source), DISP_E_BADVARTYPE) << type;
        // The source type must be judged before the target is cleared, or the old text would be
        // lost on failure.
        EXPECT_EQ(textOf(target), u"kept") << type;
        // Emptied so that the destructor does not try to clear a made-up type.
        source.vt = VT_EMPTY;
    }
    Value odd;
    odd.vt = 14;
    EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
    odd.vt = VT_EMPTY;
}

TEST(VariantTest, ClearFreesAPlainArray)
{
    Value plain;
    // Clearing accepts the plain array type that copying refuses, and frees the array with its
    // elements.
    plain.vt = VT_SAFEARRAY;
    plain.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    EXPECT_EQ(VariantClear(&plain), S_OK);
    EXPECT_EQ(plain.vt, VT_EMPTY);
}

TEST(VariantTest, ClearOfALockedArrayFailsAndKeepsIt)
{
    Value array;
    array.vt = VT_ARRAY | VT_I4;
    array.parray = SafeArrayCreateVector(VT_I4, 0, 1);
    SafeArrayLock(array.parray);
    EXPECT_EQ(VariantClear(&array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(array.vt, VT_ARRAY | VT_I4);
    // The refused clear left the array in the variant. It has to be unlocked here so that the
    // destructor can free it.
    SafeArrayUnlock(array.parray);
}

namespace {

// One row of the conversion table. When hr is a failure, neither number nor text is looked at;
// otherwise a non-null text selects the text comparison and a null one the numeric comparison.
struct Conversion {
    const char* name;
    // Receives a freshly initialised variant, so a function that does nothing tests conversion
    // from VT_EMPTY.
    void (*make)(VARIANT*);
    VARTYPE to;
    HRESULT hr;
    double number; // expected value for numeric results
    const char16_t* text; // expected text for VT_BSTR results
};

void i2(VARIANT* v, SHORT x)
{
    v->vt = VT_I2;
    v->iVal = x;
}

void r8(VARIANT* v, double x)
{
    v->vt = VT_R8;
    v->dblVal = x;
}

// Widens each numeric type to double so that one comparison serves the whole table. Integers
// beyond 2 to the power 53 may be rounded on the way: the largest VT_UI8 becomes
// 18446744073709551616, as does the expected literal, so the last digits are not checked.
double numberOf(const VARIANT& v)
{
    switch (v.vt) {
    case VT_I1:
        // Whether plain char is signed depends on the platform, so the cast keeps negative values
        // negative.
        return static_cast<int8_t>(v.cVal);
    case VT_UI1:
        return v.bVal;
    case VT_I2:
        return v.iVal;
    case VT_UI2:
        return v.uiVal;
    case VT_I4:
        return v.lVal;
    case VT_UI4:
        return v.ulVal;
    case VT_I8:
        return static_cast<double>(v.llVal);
    case VT_UI8:
        return static_cast<double>(v.ullVal);
    case VT_R4:
        return v.fltVal;
    case VT_R8:
        return v.dblVal;
    case VT_BOOL:
        return v.boolVal;
    default:
        // NaN is unequal to everything, itself included, so a result of an unexpected type fails
        // the comparison.
        return std::nan("");
    }
}

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, also when the number comes from
// a text. A value outside the target's range is an overflow, while text that does not read as a
// number is a type mismatch. A double prints with at most 15 significant digits, which turns a
// third into 0.333333333333333. True is -1 as a number and as text.
const Conversion kConversions[] = {
    {"I2 to I4", [](VARIANT* v) { i2(v, -300); }, VT_I4, S_OK, -300, nullptr},
    {"I2 to UI1 overflows", [](VARIANT* v) { i2(v, 300); }, VT_UI1, DISP_E_OVERFLOW, 0, nullptr},
    {"negative to UI4 overflows", [](VARIANT* v) { i2(v, -1); }, VT_UI4, DISP_E_OVERFLOW, 0, nullptr},
    {"R8 2.5 rounds to even", [](VARIANT* v) { r8(v, 2.5); }, VT_I4, S_OK, 2, nullptr},
    {"R8 3.5 rounds to even", [](VARIANT* v) { r8(v, 3.5); }, VT_I4, S_OK, 4, nullptr},
    {"R8 -2.5 rounds to even", [](VARIANT* v) { r8(v, -2.5); }, VT_I2, S_OK, -2, nullptr},
    {"R8 past I4 overflows", [](VARIANT* v) { r8(v, 2147483648.0); }, VT_I4, DISP_E_OVERFLOW, 0, nullptr},
    {"NaN to I4 overflows", [](VARIANT* v) { r8(v, std::nan("")); }, VT_I4, DISP_E_OVERFLOW, 0, nullptr},
    {"R8 past R4 overflows", [](VARIANT* v) { r8(v, 1e300); }, VT_R4, DISP_E_OVERFLOW, 0, nullptr},
    {"I8 minimum to I8 text",
     [](VARIANT* v) {
         // The magnitude of this value does not fit a positive LONGLONG, so formatting by negating
         // first would overflow.
         v->vt = VT_I8;
         v->llVal = std::numeric_limits<LONGLONG>::min();
     },
     VT_BSTR, S_OK, 0, u"-9223372036854775808"},
    {"UI8 maximum to text",
     [](VARIANT* v) {
         // Above the signed range: formatted as a signed number it would come out as -1.
         v->vt = VT_UI8;
         v->ullVal = std::numeric_limits<ULONGLONG>::max();
     },
     VT_BSTR, S_OK, 0, u"18446744073709551615"},
    {"I4 to text", [](VARIANT* v) { v->vt = VT_I4, v->lVal = 3; }, VT_BSTR, S_OK, 0, u"3"},
    {"R8 to text", [](VARIANT* v) { r8(v, 0.1); }, VT_BSTR, S_OK, 0, u"0.1"},
    {"R8 third to text", [](VARIANT* v) { r8(v, 1.0 / 3); }, VT_BSTR, S_OK, 0, u"0.333333333333333"},
    {"R8 large to text", [](VARIANT* v) { r8(v, 1e21); }, VT_BSTR, S_OK, 0, u"1e+21"},
    {"R8 negative zero to text", [](VARIANT* v) { r8(v, -0.0); }, VT_BSTR, S_OK, 0, u"0"},
    {"R4 to text", [](VARIANT* v) { v->vt = VT_R4, v->fltVal = 0.1f; }, VT_BSTR, S_OK, 0, u"0.1"},
    {"true to text", [](VARIANT* v) { v->vt = VT_BOOL, v->boolVal = VARIANT_TRUE; }, VT_BSTR, S_OK, 0, u"-1"},
    {"false to I4", [](VARIANT* v) { v->vt = VT_BOOL, v->boolVal = VARIANT_FALSE; }, VT_I4, S_OK, 0, nullptr},
    {"true to I2", [](VARIANT* v) { v->vt = VT_BOOL, v->boolVal = VARIANT_TRUE; }, VT_I2, S_OK, -1, nullptr},
    {"number to BOOL", [](VARIANT* v) { r8(v, 0.5); }, VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
    {"zero to BOOL", [](VARIANT* v) { i2(v, 0); }, VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
    {"empty to I4", [](VARIANT*) {}, VT_I4, S_OK, 0, nullptr},
    {"empty to text", [](VARIANT*) {}, VT_BSTR, S_OK, 0, u""},
    {"text to R8", [](VARIANT* v) { setText(v, u" 1.5e3 "); }, VT_R8, S_OK, 1500, nullptr},
    {"text to I4 rounds", [](VARIANT* v) { setText(v, u"2.5"); }, VT_I4, S_OK, 2, nullptr},
    {"text with sign", [](VARIANT* v) { setText(v, u"+42"); }, VT_I2, S_OK, 42, nullptr},
    {"large text to UI8", [](VARIANT* v) { setText(v, u"18446744073709551615"); }, VT_UI8, S_OK,
     18446744073709551615.0, nullptr},
    {"text past I8 overflows", [](VARIANT* v) { setText(v, u"-9223372036854775809"); }, VT_I8, DISP_E_OVERFLOW, 0,
     nullptr},
    {"tiny text reads as zero", [](VARIANT* v) { setText(v, u"1e-400"); }, VT_R8, S_OK, 0, nullptr},
    {"huge text overflows", [](VARIANT* v) { setText(v, u"1e400"); }, VT_R8, DISP_E_OVERFLOW, 0, nullptr},
    {"decimal comma is no number", [](VARIANT* v) { setText(v, u"1,5"); }, VT_R8, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"empty text is no number", [](VARIANT* v) { setText(v, u""); }, VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"text with a zero is no number",
     [](VARIANT* v) {
         v->vt = VT_BSTR;
         // The explicit length keeps the zero inside the string. Code that stopped at the zero
         // would read "1" and wrongly accept it. The literal is split to keep the 2 out of the
         // escape sequence, where it would count as another octal digit.
         v->bstrVal = SysAllocStringLen(u"1\0" u"2", 3);
     },
     VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"exponent without digits", [](VARIANT* v) { setText(v, u"1e"); }, VT_R8, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"text True to BOOL", [](VARIANT* v) { setText(v, u"tRUE"); }, VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
    {"text 0 to BOOL", [](VARIANT* v) { setText(v, u"0"); }, VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
    {"null to I4", [](VARIANT* v) { v->vt = VT_NULL; }, VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"error to I4", [](VARIANT* v) { v->vt = VT_ERROR, v->scode = E_FAIL; }, VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"I4 to error", [](VARIANT* v) { v->vt = VT_I4, v->lVal = 1; }, VT_ERROR, DISP_E_TYPEMISMATCH, 0, nullptr},
    {"to the plain array type", [](VARIANT* v) { i2(v, 1); }, VT_SAFEARRAY, DISP_E_BADVARTYPE, 0, nullptr},
    {"to a reference", [](VARIANT* v) { i2(v, 1); }, VT_BYREF | VT_I4, DISP_E_BADVARTYPE, 0, nullptr},
};

} // namespace

TEST(VariantTest, ChangeTypeTable)
{
    for (const Conversion& c : kConversions) {
        Value source, target;
        c.make(&source);
        // The target starts as a recognisable integer, so a failed conversion that cleared or
        // retyped it would show.
        target.vt = VT_I4;
        target.lVal = 99;
        HRESULT hr = VariantChangeType(&target, &source, 0, c.to);
        EXPECT_EQ(hr, c.hr) << c.name;
        if (FAILED(c.hr)) {
            EXPECT_EQ(target.vt, VT_I4) << c.name << ": the target is left alone";
            continue;
        }
        EXPECT_EQ(target.vt, c.to) << c.name;
        // An expected empty text is still a non-null pointer, so such a row takes the text branch.
        if (c.text)
            EXPECT_EQ(textOf(target), c.text) << c.name;
        else
            EXPECT_EQ(numberOf(target), c.number) << c.name;
    }
}

TEST(VariantTest, ChangeTypeIgnoresTheProcessLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The returned pointer may be invalid after the next setlocale call, so the name is copied
    // before the locale changes.
    std::string saved = old ? old : "C";
    // Any comma-decimal locale installed here would do; without one the
    // test still checks the plain form.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    Value number, text;
    // Under a comma-decimal locale the C formatting functions would write "1,25", and parsing
    // "1.25" would stop at the point. Going to text and back covers both directions.
    r8(&number, 1.25);
    EXPECT_EQ(VariantChangeType(&text, &number, 0, VT_BSTR), S_OK);
    EXPECT_EQ(textOf(text), u"1.25");
    Value back;
    EXPECT_EQ(VariantChangeType(&back, &text, 0, VT_R8), S_OK);
    EXPECT_EQ(back.dblVal, 1.25);
    // The locale belongs to the whole process, so later tests need the old one back.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(VariantTest, ChangeTypeInPlaceAndThroughReferences)
{
    Value v;
    setText(&v, u"12");
    // Source and target are the same variant, so the number has to be read before the old text is
    // freed.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 12);

    double number = 4.0;
    Value reference, result;
    // Conversion reads through the pointer. The double 4.0 becomes "4", without a decimal part.
    reference.vt = VT_BYREF | VT_R8;
    reference.pdblVal = &number;
    ASSERT_EQ(VariantChangeType(&result, &reference, 0, VT_BSTR), S_OK);
    EXPECT_EQ(textOf(result), u"4");

    Value inner, outer;
    setText(&inner, u"7");
    // Two steps are needed here: follow the pointer to the inner variant, then convert its text.
    // The result variant still holds "4" from before, which is replaced.
    outer.vt = VT_BYREF | VT_VARIANT;
    outer.pvarVal = &inner;
    ASSERT_EQ(VariantChangeType(&result, &outer, 0, VT_I2), S_OK);
    EXPECT_EQ(result.iVal, 7);
    EXPECT_EQ(textOf(inner), u"7") << "the referenced value is untouched";

    Value alpha;
    Value yes;
    yes.vt = VT_BOOL;
    yes.boolVal = VARIANT_TRUE;
    // With this flag a boolean becomes a word; the table above shows -1 without it.
    ASSERT_EQ(VariantChangeType(&alpha, &yes, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_EQ(textOf(alpha), u"True");
}

TEST(VariantTest, ChangeTypeBetweenInterfaces)
{
    TrackedObject object;
    Value dispatch, unknown;
    dispatch.vt = VT_DISPATCH;
    dispatch.pdispVal = &object;
    // Gives the dispatch variant a reference of its own. Changing the type then adds one for the
    // target, so the count is 3: the object's initial one, the source's and the target's.
    object.AddRef();
    ASSERT_EQ(VariantChangeType(&unknown, &dispatch, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(unknown.vt, VT_UNKNOWN);
    EXPECT_EQ(object.references, 3u);
    VariantClear(&unknown);
    VariantClear(&dispatch);
    EXPECT_EQ(object.references, 1u) << "only the test's own reference is left";
}

TEST(VariantTest, BstrComparisonTable)
{
    struct Case {
        std::u16string left, right;
        // When set, a null string is passed and the text beside it is ignored. The second row uses
        // this to show that null and empty compare equal.
        bool leftNull, rightNull;
        ULONG flags;
        HRESULT expected;
    };
    // Without flags the order follows the code units and not a dictionary: "save" sorts after
    // "SAVE" because s is 0x73 and S is 0x53, and U+00E9 sorts after f at 0x66. A text that is the
    // start of a longer one comes first. Zeros inside a text count as characters, so the two
    // three-character rows differ at their last letter.
    const Case cases[] = {
        {u"", u"", true, true, 0, VARCMP_EQ},
        {u"", u"", true, false, 0, VARCMP_EQ},
        {u"", u"a", true, false, 0, VARCMP_LT},
        {u"SAVE", u"SAVE", false, false, 0, VARCMP_EQ},
        {u"save", u"SAVE", false, false, 0, VARCMP_GT},
        {u"save", u"SAVE", false, false, NORM_IGNORECASE, VARCMP_EQ},
        {u"SAVE", u"SAVEAS", false, false, 0, VARCMP_LT},
        {std::u16string(u"a\0b", 3), u"a", false, false, 0, VARCMP_GT},
        {std::u16string(u"a\0b", 3), std::u16string(u"a\0c", 3), false, false, 0, VARCMP_LT},
        {u"\u00E9", u"f", false, false, 0, VARCMP_GT},
    };
    for (const Case& c : cases) {
        // Allocated by length, because stopping at the first zero would make "a\0b" and "a\0c"
        // equal.
        BSTR left = c.leftNull ? nullptr : SysAllocStringLen(c.left.data(), static_cast<UINT>(c.left.size()));
        BSTR right = c.rightNull ? nullptr : SysAllocStringLen(c.right.data(), static_cast<UINT>(c.right.size()));
        EXPECT_EQ(VarBstrCmp(left, right, 0x400, c.flags), c.expected)
            << narrowOf(c.left) << " vs " << narrowOf(c.right);
        // Freeing a null string is allowed, so the null rows need no special case.
        SysFreeString(left);
        SysFreeString(right);
    }
}
