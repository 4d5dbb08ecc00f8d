/*
 * Checks the array functions of the platform layer through their return codes, reference counts
 * and raw element memory. Each test creates its own arrays, works on them through element calls or
 * a direct data pointer, and destroys them at the end. Elements that own something, such as texts,
 * object references and variants, are stored and handed out as copies, so the caller and the array
 * each release their own. Locks are counted, and destruction is refused until the count is back at
 * zero.
 */
#include "PlatformTestSupport.h"
#include "TestObjects.h"

#include "platform/com/SafeArray.h"

#include <climits>

TEST(SafeArrayTest, VectorBoundsAndElementType)
{
    // Five elements from -2 run up to -2 + 5 - 1 = 2, so the bounds below straddle zero.
    SAFEARRAY* a = SafeArrayCreateVector(VT_R8, -2, 5);
    ASSERT_NE(a, nullptr);
    LONG low = 0, high = 0;
    EXPECT_EQ(SafeArrayGetDim(a), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(a), 8u);
    EXPECT_EQ(SafeArrayGetLBound(a, 1, &low), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a, 1, &high), S_OK);
    EXPECT_EQ(low, -2);
    EXPECT_EQ(high, 2);
    // Dimensions are numbered from 1, so for this one-dimensional array both 2 and 0 are bad
    // indices.
    EXPECT_EQ(SafeArrayGetLBound(a, 2, &low), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetLBound(a, 0, &low), DISP_E_BADINDEX);
    VARTYPE type = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(a, &type), S_OK);
    EXPECT_EQ(type, VT_R8);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);

    SAFEARRAY* empty = SafeArrayCreateVector(VT_BSTR, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SafeArrayGetUBound(empty, 1, &high), S_OK);
    EXPECT_EQ(high, -1) << "an empty array's upper bound lies below its lower bound";
    EXPECT_EQ(SafeArrayDestroy(empty), S_OK);
}

TEST(SafeArrayTest, IndicesOutsideTheBoundsAreRefused)
{
    SAFEARRAY* a = SafeArrayCreateVector(VT_I4, 1, 3);
    // The valid range is 1 to 3. The list takes the neighbour on each side and both ends of LONG,
    // where subtracting the lower bound from INT32_MIN would overflow in 32 bits.
    for (LONG index : {0, 4, INT32_MIN, INT32_MAX}) {
        LONG value = 5;
        EXPECT_EQ(SafeArrayPutElement(a, &index, &value), DISP_E_BADINDEX) << index;
        EXPECT_EQ(SafeArrayGetElement(a, &index, &value), DISP_E_BADINDEX) << index;
    }
    for (LONG index = 1; index <= 3; ++index) {
        LONG value = index * 10;
        EXPECT_EQ(SafeArrayPutElement(a, &index, &value), S_OK);
    }
    LONG* data = nullptr;
    // The data pointer counts from zero whatever the lower bound is: index 1 is data[0] and index
    // 3 is data[2]. Access holds a lock, so it must be given back before the array can be
    // destroyed.
    ASSERT_EQ(SafeArrayAccessData(a, reinterpret_cast<void**>(&data)), S_OK);
    EXPECT_EQ(data[0], 10);
    EXPECT_EQ(data[2], 30);
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    SafeArrayDestroy(a);
}

TEST(SafeArrayTest, LocksGuardDestructionAndBalance)
{
    SAFEARRAY* a = SafeArrayCreateVector(VT_I4, 0, 1);
    // An unlock without a matching lock is reported and must not drive the count below zero, or
    // the two locks that follow would not balance.
    EXPECT_EQ(SafeArrayUnlock(a), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayLock(a), S_OK);
    EXPECT_EQ(SafeArrayLock(a), S_OK);
    // A refused destruction leaves the array usable. Two locks need two unlocks, so it is refused
    // again after the first unlock.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnlock(a), S_OK);
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnlock(a), S_OK);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArrayTest, CopiesAreDeep)
{
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    LONG i = 0;
    BSTR first = SysAllocString(u"first");
    ASSERT_EQ(SafeArrayPutElement(texts, &i, first), S_OK);
    // The array stored its own copy, so the caller's string can go at once.
    SysFreeString(first);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(texts, &copy), S_OK);
    BSTR* a = static_cast<BSTR*>(texts->pvData);
    BSTR* b = static_cast<BSTR*>(copy->pvData);
    EXPECT_NE(a[0], b[0]);
    EXPECT_EQ(std::u16string(b[0]), u"first");
    // The second element was not assigned, and the copy keeps it null instead of making an empty
    // string.
    EXPECT_EQ(b[1], nullptr);
    SafeArrayDestroy(texts);
    EXPECT_EQ(std::u16string(b[0]), u"first") << "the copy outlives the original";
    SafeArrayDestroy(copy);

    TrackedObject object;
    SAFEARRAY* objects = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
    ASSERT_EQ(SafeArrayPutElement(objects, &i, static_cast<IDispatch*>(&object)), S_OK);
    // One reference is the object's initial count and the other belongs to the array. Copying the
    // array adds a third, and fetching the element a fourth that the caller must release.
    EXPECT_EQ(object.references, 2u);
    SAFEARRAY* objectsCopy = nullptr;
    ASSERT_EQ(SafeArrayCopy(objects, &objectsCopy), S_OK);
    EXPECT_EQ(object.references, 3u);
    IDispatch* out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(objectsCopy, &i, &out), S_OK);
    EXPECT_EQ(out, &object);
    EXPECT_EQ(object.references, 4u);
    out->Release();
    SafeArrayDestroy(objects);
    SafeArrayDestroy(objectsCopy);
    EXPECT_EQ(object.references, 1u);

    // The pointer starts as a non-null dummy to show that copying a null array writes null to the
    // output instead of leaving it alone.
    SAFEARRAY* none = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(SafeArrayCopy(nullptr, &none), S_OK);
    EXPECT_EQ(none, nullptr);
}

TEST(SafeArrayTest, VariantElementsAreCopiedAndCleared)
{
    SAFEARRAY* a = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"inside");
    LONG i = 1;
    ASSERT_EQ(SafeArrayPutElement(a, &i, &v), S_OK);
    // The element is a separate copy, so clearing the source does not touch it, and v is empty
    // again before its type is set by hand.
    VariantClear(&v);
    // Storing over an element frees the old one.
    v.vt = VT_I4;
    v.lVal = 3;
    ASSERT_EQ(SafeArrayPutElement(a, &i, &v), S_OK);
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(SafeArrayGetElement(a, &i, &out), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 3);
    SafeArrayDestroy(a);
}

TEST(SafeArrayTest, SeveralDimensions)
{
    // Two rows (dimension 1, from 0) of three columns (dimension 2, from 10).
    SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 10}};
    SAFEARRAY* a = SafeArrayCreate(VT_I2, 2, bounds);
    ASSERT_NE(a, nullptr);
    LONG low, high;
    SafeArrayGetLBound(a, 2, &low);
    SafeArrayGetUBound(a, 2, &high);
    EXPECT_EQ(low, 10);
    EXPECT_EQ(high, 12);
    SafeArrayGetUBound(a, 1, &high);
    EXPECT_EQ(high, 1);
    // Index vectors run from the right-most dimension.
    LONG at[] = {12, 1};
    // Column 12 is the last of 10 to 12 and row 1 the last of 0 to 1, so the value lands in the
    // last of 2 * 3 = 6 elements, pvData[5].
    SHORT value = 42;
    EXPECT_EQ(SafeArrayPutElement(a, at, &value), S_OK);
    EXPECT_EQ(static_cast<SHORT*>(a->pvData)[5], 42);
    // Row 0 is valid, so the refusal comes from column 13 alone, one past the upper bound.
    LONG outside[] = {13, 0};
    EXPECT_EQ(SafeArrayPutElement(a, outside, &value), DISP_E_BADINDEX);
    SafeArrayDestroy(a);
}

TEST(SafeArrayTest, ImpossibleShapesAreRefused)
{
    // The element count is close to 2 to the power 96, too large even for 64 bits, so a size
    // calculation that wrapped could pass for a small array.
    SAFEARRAYBOUND huge[] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_R8, 3, huge), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_R8, 0, huge), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_SAFEARRAY, 0, 1), nullptr);
    // Each dimension holds one element, so the data would be tiny and the number of dimensions
    // alone causes the refusal.
    SAFEARRAYBOUND many[65];
    for (auto& b : many)
        b = {1, 0};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 65, many), nullptr);
}
