/*
 * Drives a format property through its COM proxy: attributes go in as text by SetAttribute, and
 * the typed results are read back from the wrapped property itself, so the conversion in between
 * is what gets checked. The fixture wraps a fresh property before each of its tests, since a proxy
 * that wraps nothing refuses attributes with E_FAIL. Other tests call the decimal parser directly,
 * or add the property to a set, which then becomes its owner.
 */
#include "QuillsetEditor/FormatPropertyProxies.h"

#include "FormatTestSupport.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/win/CodePage.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

namespace {

using Platform::ComBSTR;

class FormatProxyTest : public ::testing::Test {
protected:
    FormatProxyTest() : property(FormatPropertyImp::create()), proxy(made<CFormatPropertyProxy>())
    {
        // The proxy gets a raw pointer, and the fixture's unique_ptr remains the owner. Every use
        // of set() depends on this call having succeeded.
        EXPECT_EQ(proxy->put_FormatProperty(byRef(property.get())), S_OK);
    }
    HRESULT set(const char16_t* name, const char16_t* value)
    {
        return proxy->SetAttribute(ComBSTR(name), ComBSTR(value));
    }
    // Reads the base value into a variant that the caller then owns. A string result has to go
    // through VariantClear, as in the StrValue check; numbers and booleans hold nothing to free.
    VARIANT value()
    {
        VARIANT v;
        VariantInit(&v);
        property->getBaseValue(&v);
        return v;
    }
    VARIANT modifier()
    {
        VARIANT v;
        VariantInit(&v);
        property->getModifierValue(&v);
        return v;
    }

    // Declared before the proxy, so that it exists when the constructor wraps it and is destroyed
    // after the proxy member.
    std::unique_ptr<FormatPropertyImp> property;
    Platform::ComPtr<Platform::ComObject<CFormatPropertyProxy>> proxy;
};

TEST_F(FormatProxyTest, BooleansAreExactAndCaseSensitive)
{
    struct Case {
        const char16_t* text;
        VARIANT_BOOL expected;
    } cases[] = {{u"yes", VARIANT_TRUE}, {u"True", VARIANT_FALSE}, {u"true", VARIANT_TRUE},
                 {u"-1", VARIANT_TRUE},  {u"1", VARIANT_TRUE},      {u"0", VARIANT_FALSE},
                 {u"", VARIANT_FALSE}};
    for (const Case& c : cases) {
        // Text that is not recognised, such as "True", is no error: the call still returns S_OK
        // and the property is switched off.
        ASSERT_EQ(set(u"Enabled", c.text), S_OK);
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that left the variable
        // untouched would fail in every case.
        VARIANT_BOOL enabled = 7;
        property->getEnabled(&enabled);
        EXPECT_EQ(enabled, c.expected) << Platform::toUtf8(c.text);
    }
}

TEST_F(FormatProxyTest, DecimalsReadEitherPointAndStopAtTheFirstStranger)
{
    // Comma and full stop both serve as the decimal point. "12abc" gives 12 and "3.x" gives 3,
    // while "-2.5e-3" is -2.5 times 0.001, or -0.0025.
    struct Case {
        const char16_t* text;
        double expected;
    } cases[] = {{u"1,5", 1.5},         {u"-2.5e-3", -0.0025}, {u"3.x", 3},        {u"", 0},
                 {u"+7.25E+2", 725},    {u"12abc", 12},        {u"0.000001", 1e-6}, {u"-0", 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(set(u"DblValue", c.text), S_OK);
        VARIANT v = value();
        ASSERT_EQ(v.vt, VT_R8);
        EXPECT_DOUBLE_EQ(v.dblVal, c.expected) << Platform::toUtf8(c.text);
    }
}

TEST_F(FormatProxyTest, LongDigitRunsAndHugeExponentsNeitherOverflowNorHang)
{
    // 23 digits are more than a 64-bit integer can hold (about 1.8e19), so they cannot simply be
    // gathered in one. EXPECT_DOUBLE_EQ allows 4 units in the last place for rounding.
    EXPECT_DOUBLE_EQ(parseMarkupDecimal(u"12345678901234567890123"), 1.2345678901234568e22);
    EXPECT_DOUBLE_EQ(parseMarkupDecimal(u"0.12345678901234567890123"), 0.12345678901234568);
    EXPECT_DOUBLE_EQ(parseMarkupDecimal(u"99999999999999999999"), 1e20);
    // The exponents here are themselves too long for a 64-bit integer, yet their sign still has to
    // decide between infinity and 0.
    EXPECT_TRUE(std::isinf(parseMarkupDecimal(u"1e99999999999999999999999999")));
    EXPECT_EQ(parseMarkupDecimal(u"1e-99999999999999999999999999"), 0.0);
    // A zero mantissa stays 0 whatever the exponent. Multiplying it by an infinite power of ten
    // would give NaN, which does not compare equal to 0.0.
    EXPECT_EQ(parseMarkupDecimal(u"0e999999"), 0.0);
    // 1 << 20 is 1048576 nines, far beyond the largest double (about 1.8e308). Infinity or a
    // result above 1e300 passes, so clamping is allowed too.
    std::u16string many(1 << 20, u'9');
    double big = parseMarkupDecimal(many.c_str());
    EXPECT_TRUE(std::isinf(big) || big > 1e300);
}

TEST_F(FormatProxyTest, TheAttributeTableSetsTypedValues)
{
    // The integer modifier is unsigned, so -1 wraps to 0xFFFFFFFF and is held as VT_UI4, whereas
    // IntValue below keeps its sign as VT_I4.
    ASSERT_EQ(set(u"ModifierIntVal", u"-1"), S_OK);
    VARIANT m = modifier();
    EXPECT_EQ(m.vt, VT_UI4);
    EXPECT_EQ(m.ulVal, 0xFFFFFFFFu);
    ASSERT_EQ(set(u"IntValue", u"-12"), S_OK);
    VARIANT v = value();
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, -12);
    // The number is too big for a LONG and is held at the upper limit, 2147483647, instead of
    // wrapping.
    ASSERT_EQ(set(u"IntValue", u"99999999999"), S_OK);
    EXPECT_EQ(value().lVal, 2147483647);
    ASSERT_EQ(set(u"StrValue", u"Arial"), S_OK);
    v = value();
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(v.bstrVal), u"Arial");
    VariantClear(&v);
    ASSERT_EQ(set(u"Type", u"50007"), S_OK);
    LONG type = 0;
    property->getType(&type);
    EXPECT_EQ(type, 50007);
    ASSERT_EQ(set(u"ModifierType", u"2"), S_OK);
    property->getModifierType(&type);
    EXPECT_EQ(type, 2);
    ASSERT_EQ(set(u"BoolValue", u"yes"), S_OK);
    EXPECT_EQ(value().boolVal, VARIANT_TRUE);
    EXPECT_EQ(set(u"type", u"1"), E_FAIL) << "names are case-sensitive";
    EXPECT_EQ(set(u"Colour", u"1"), E_FAIL);
}

TEST_F(FormatProxyTest, TheObjectProxyTakesOnlyFormatPropertyChildren)
{
    // This local hides the fixture's set(), which is why the attribute below is set through
    // this->set.
    std::unique_ptr<ObjectFormatPropertiesImp> set(ObjectFormatPropertiesImp::create());
    auto object = made<ObjectFormatPropertiesProxy>();
    EXPECT_EQ(object->AddChild(ComBSTR(u"FormatProperty"), proxy.get()), E_FAIL) << "nothing wrapped";
    VARIANT wrong;
    VariantInit(&wrong);
    EXPECT_EQ(object->put_FormatProperties(wrong), E_FAIL);
    ASSERT_EQ(object->put_FormatProperties(byRef(set.get())), S_OK);
    // A child has to pass on two counts, the element name and the kind of object. This line breaks
    // the first and the next line the second.
    EXPECT_EQ(object->AddChild(ComBSTR(u"Other"), proxy.get()), E_FAIL);
    EXPECT_EQ(object->AddChild(ComBSTR(u"FormatProperty"), object.get()), E_FAIL);
    ASSERT_EQ(this->set(u"Name", u"Outline"), S_OK);
    ASSERT_EQ(object->AddChild(ComBSTR(u"FormatProperty"), proxy.get()), S_OK);
    property.release(); // the set owns it now

    HRESULT written = E_FAIL;
    std::string xml = writeXML([&](VARIANT serializer) { written = object->Serialize(serializer, 0); });
    ASSERT_EQ(written, S_OK);
    EXPECT_NE(xml.find("<FormatProperties Guid=\"{A10D0A88-7D86-45B3-B4D8-B92AB957C933}\""), std::string::npos);
    EXPECT_NE(xml.find("{617C964C-2237-48D7-BE44-6E6BFE882316}"), std::string::npos);
    EXPECT_NE(xml.find("Outline"), std::string::npos);

    EXPECT_EQ(object->InterfaceSupportsErrorInfo(Platform::uuidof<IObjectFormatPropertiesProxy>()), S_OK);
    EXPECT_EQ(object->InterfaceSupportsErrorInfo(Platform::uuidof<IPersistable2>()), S_FALSE);
    BSTR version = nullptr;
    EXPECT_EQ(object->GetMarkupVersion(&version), E_NOTIMPL);
    // A plain unique_ptr does not call clear as SetDeleter does, so the property handed over is
    // deleted here.
    set->clear();
}

// Written without the fixture, whose constructor would already have wrapped a property.
TEST(FormatProxyEmpty, SerializeWithoutAPropertyFails)
{
    auto proxy = made<CFormatPropertyProxy>();
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(proxy->Serialize(out, 0), E_FAIL);
    EXPECT_EQ(proxy->get_FormatProperty(&out), E_FAIL);
    EXPECT_EQ(proxy->SetAttribute(ComBSTR(u"Name"), ComBSTR(u"x")), E_FAIL);
}

} // namespace
