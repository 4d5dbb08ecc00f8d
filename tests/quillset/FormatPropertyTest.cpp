/*
 * Exercises one format property by itself: its initial state, how a modifier turns the base value
 * into the effective one, the text form and the XML element. A property holds a base value and a
 * modifier side by side; getBaseValue returns the first as it was set, while getValue applies the
 * modifier at the time of reading. Setters accept variant types that the property cannot handle,
 * and the failure appears when the value is read or written out. The helpers build a property,
 * read its effective value as a short description with its type, and collect its XML.
 */
#include "tests/quillset/FormatTestSupport.h"

#include "host/FormatPropertyHost.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

const char kGuid[] = "Guid=\"{617C964C-2237-48D7-BE44-6E6BFE882316}\"";

// Checks each setter at once, so a refused input is reported here and not as a puzzling result
// later. setModifierType is expected to accept even numbers that name no modifier, which one of
// the cases relies on.
std::unique_ptr<FormatPropertyImp> propertyWith(const TestValue& value, LONG modifierType, const TestValue& modifier)
{
    auto property = newProperty();
    EXPECT_EQ(property->setValue(value), S_OK);
    EXPECT_EQ(property->setModifierType(modifierType), S_OK);
    EXPECT_EQ(property->setModifierValue(modifier), S_OK);
    return property;
}

// Reads through getValue, so the modifier is already applied. The description begins with the
// variant type, as in "I4 11", so a result of the right size but the wrong type fails as well.
std::string effective(FormatProperty& property)
{
    VariantHolder value;
    EXPECT_EQ(property.getValue(value.out()), S_OK);
    return KVXHost::describeValue(value.get());
}

// The expected result is checked inside the callback, and the XML written up to that point is
// returned even when serializing fails. That lets the failure tests look at the unfinished
// element.
std::string xmlOf(FormatProperty& property, HRESULT expected = S_OK)
{
    return writeXML([&](VARIANT serializer) { EXPECT_EQ(property.serialize(serializer), expected); });
}

} // namespace

TEST(FormatPropertyTest, NewPropertyHoldsItsInitialValues)
{
    auto property = newProperty();
    ASSERT_TRUE(property);
    LONG type = 0, modifierType = -1;
    VARIANT_BOOL enabled = -1;
    Platform::ComBSTR name;
    VariantHolder value, modifier;
    property->getType(&type);
    property->getModifierType(&modifierType);
    property->getEnabled(&enabled);
    property->getName(name.put());
    ASSERT_EQ(property->getBaseValue(value.out()), S_OK);
    ASSERT_EQ(property->getModifierValue(modifier.out()), S_OK);
    EXPECT_EQ(type, FormatProperty_None);
    EXPECT_EQ(modifierType, FormatModifier_None);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(name.str(), u"NONE");
    EXPECT_EQ(KVXHost::describeValue(value.get()), "I4 0");
    EXPECT_EQ(KVXHost::describeValue(modifier.get()), "I4 0");
    EXPECT_EQ(textForm(*property), u"3|0|0|3|0|False|");
}

// The type of the base value decides what a modifier can do. Integers and doubles can be replaced,
// scaled or shifted; texts, booleans and colours can only be replaced and ignore the other two.
// The result keeps the type of the base value.
TEST(FormatPropertyTest, ModifiersReplaceScaleOrAddByValueType)
{
    struct Case {
        const char* label;
        TestValue value;
        LONG modifierType;
        TestValue modifier;
        const char* expected;
    };
    // Integer results are rounded, with halves going up: 7 * 1.5 = 10.5 gives 11, and -3 * 1.5 =
    // -4.5 gives -4, not -5. 7 + 2.2 = 9.2 gives 9. A modifier type that is not known, such as 9,
    // leaves the value as it is.
    Case cases[] = {
        {"int none", TestValue::I4(7), FormatModifier_None, TestValue::R8(1.5), "I4 7"},
        {"int unknown modifier", TestValue::I4(7), 9, TestValue::R8(1.5), "I4 7"},
        {"int replace", TestValue::I4(7), FormatModifier_Replace, TestValue::I4(42), "I4 42"},
        // The low 32 bits of 1.1's pattern 0x3FF199999999999A, not the number.
        {"int replace by double", TestValue::I4(7), FormatModifier_Replace, TestValue::R8(1.1), "I4 -1717986918"},
        {"int scale", TestValue::I4(7), FormatModifier_Scale, TestValue::R8(1.5), "I4 11"},
        {"negative int scale", TestValue::I4(-3), FormatModifier_Scale, TestValue::R8(1.5), "I4 -4"},
        {"int add", TestValue::I4(7), FormatModifier_Add, TestValue::R8(2.2), "I4 9"},
        {"double none", TestValue::R8(2.0), FormatModifier_None, TestValue::R8(1.5), "R8 2"},
        {"double replace", TestValue::R8(2.0), FormatModifier_Replace, TestValue::R8(0.25), "R8 0.25"},
        {"double scale", TestValue::R8(2.0), FormatModifier_Scale, TestValue::R8(1.5), "R8 3"},
        {"double add", TestValue::R8(2.0), FormatModifier_Add, TestValue::R8(1.5), "R8 3.5"},
        {"text replace", TestValue::Text(u"Arial"), FormatModifier_Replace, TestValue::Text(u"Times"), "BSTR 'Times'"},
        {"text replace by int", TestValue::Text(u"Arial"), FormatModifier_Replace, TestValue::I4(3), "BSTR null"},
        {"text scale", TestValue::Text(u"Arial"), FormatModifier_Scale, TestValue::R8(2.0), "BSTR 'Arial'"},
        {"text add", TestValue::Text(u"Arial"), FormatModifier_Add, TestValue::R8(2.0), "BSTR 'Arial'"},
        {"bool replace", TestValue::Bool(-1), FormatModifier_Replace, TestValue::Bool(0), "BOOL 0"},
        {"bool scale", TestValue::Bool(-1), FormatModifier_Scale, TestValue::R8(0.0), "BOOL -1"},
        {"bool add", TestValue::Bool(-1), FormatModifier_Add, TestValue::R8(1.0), "BOOL -1"},
        {"colour replace", TestValue::UI4(0xFF00FF00u), FormatModifier_Replace, TestValue::UI4(5), "UI4 5"},
        {"colour scale", TestValue::UI4(0xFF00FF00u), FormatModifier_Scale, TestValue::R8(2.0), "UI4 4278255360"},
        {"colour add", TestValue::UI4(0xFF00FF00u), FormatModifier_Add, TestValue::R8(2.0), "UI4 4278255360"},
    };
    for (const Case& c : cases) {
        auto property = propertyWith(c.value, c.modifierType, c.modifier);
        EXPECT_EQ(effective(*property), c.expected) << c.label;
    }
}

TEST(FormatPropertyTest, ScaledAndShiftedIntegersStayInTheirRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Results beyond the range of a LONG stop at its nearest end: 2000000000 * 10 gives
    // 2147483647. A NaN has no nearest end and gives 0. In the last case nothing is added to the
    // largest LONG, so the rounding step must not push it past the limit.
    struct Case {
        LONG value;
        LONG modifierType;
        double m;
        const char* expected;
    } cases[] = {
        {2000000000, FormatModifier_Scale, 10.0, "I4 2147483647"},
        {-2000000000, FormatModifier_Scale, 10.0, "I4 -2147483648"},
        {5, FormatModifier_Add, 1e300, "I4 2147483647"},
        {5, FormatModifier_Add, -inf, "I4 -2147483648"},
        {5, FormatModifier_Scale, nan, "I4 0"},
        {5, FormatModifier_Add, nan, "I4 0"},
        {2147483647, FormatModifier_Add, 0.0, "I4 2147483647"},
    };
    for (const Case& c : cases) {
        auto property = propertyWith(TestValue::I4(c.value), c.modifierType, TestValue::R8(c.m));
        EXPECT_EQ(effective(*property), c.expected) << c.value << " " << c.m;
    }
}

TEST(FormatPropertyTest, ValuesOfOtherTypesAndNullOutsFail)
{
    auto property = newProperty();
    EXPECT_EQ(property->getValue(nullptr), E_FAIL);
    EXPECT_EQ(property->getBaseValue(nullptr), E_FAIL);
    EXPECT_EQ(property->getModifierValue(nullptr), E_FAIL);
    // getName differs from the getters above it: a null output is accepted with S_OK.
    EXPECT_EQ(property->getName(nullptr), S_OK);

    VARIANT shortValue;
    VariantInit(&shortValue);
    shortValue.vt = VT_I2;
    shortValue.iVal = 4;
    // Setting a VT_I2 succeeds. The value getters and toText are what refuse it, so a successful
    // setValue does not promise a readable property.
    ASSERT_EQ(property->setValue(shortValue), S_OK);
    VariantHolder out;
    Platform::ComBSTR text;
    EXPECT_EQ(property->getValue(out.out()), E_FAIL);
    EXPECT_EQ(property->getBaseValue(out.out()), E_FAIL);
    EXPECT_EQ(property->toText(text.put()), E_FAIL);
    EXPECT_EQ(text.get(), nullptr);

    // Makes the value readable again, so that the failures that follow can come only from the
    // modifier.
    ASSERT_EQ(property->setValue(TestValue::I4(1)), S_OK);
    ASSERT_EQ(property->setModifierValue(shortValue), S_OK);
    EXPECT_EQ(property->getModifierValue(out.out()), E_FAIL);
    EXPECT_EQ(property->toText(text.put()), E_FAIL);
}

TEST(FormatPropertyTest, ValuesAndNamesAreCopies)
{
    auto property = newProperty();
    TestValue face = TestValue::Text(u"Arial");
    ASSERT_EQ(property->setValue(face), S_OK);
    VariantHolder base, value;
    ASSERT_EQ(property->getBaseValue(base.out()), S_OK);
    ASSERT_EQ(property->getValue(value.out()), S_OK);
    // Different addresses mean that each read hands out a text of its own, which the holder may
    // free. A shared pointer would be freed more than once.
    EXPECT_NE(base.get().bstrVal, face.get().bstrVal);
    EXPECT_NE(value.get().bstrVal, base.get().bstrVal);
    EXPECT_EQ(textOf(value.get().bstrVal), u"Arial");

    Platform::ComBSTR name(u"FONT"), out;
    ASSERT_EQ(property->setName(name), S_OK);
    property->getName(out.put());
    EXPECT_EQ(out.str(), u"FONT");
    EXPECT_NE(out.get(), name.get());
    // A null name is kept as null and does not bring back the initial "NONE".
    ASSERT_EQ(property->setName(nullptr), S_OK);
    property->getName(out.put());
    EXPECT_EQ(out.get(), nullptr);
}

TEST(FormatPropertyTest, TextFormWritesSixFields)
{
    // Each of these five texts also appears among the inputs of the parseText test for the set, so
    // writer and parser are pinned to the same form. A change to the form has to be made on both
    // sides, or stored texts no longer load.
    struct Case {
        TestValue value;
        LONG modifierType;
        TestValue modifier;
        VARIANT_BOOL enabled;
        const char16_t* expected;
    } cases[] = {
        {TestValue::I4(12), FormatModifier_None, TestValue::I4(0), 0, u"3|12|0|3|0|False|"},
        {TestValue::R8(1.5), FormatModifier_Scale, TestValue::R8(2.0), -1, u"5|1.5|2|5|2|True|"},
        {TestValue::Text(u"Arial"), FormatModifier_Replace, TestValue::Text(u"Times"), 0, u"8|Arial|1|8|Times|False|"},
        {TestValue::Bool(-1), FormatModifier_None, TestValue::Bool(0), 0, u"11|True|0|11|False|False|"},
        {TestValue::UI4(4294967295u), FormatModifier_Add, TestValue::I4(-5), -1, u"19|4294967295|3|3|-5|True|"},
    };
    for (const Case& c : cases) {
        auto property = propertyWith(c.value, c.modifierType, c.modifier);
        property->setEnabled(c.enabled);
        EXPECT_EQ(textForm(*property), c.expected);
    }
}

TEST(FormatPropertyTest, FontSizeElementCarriesEveryAttributeInOrder)
{
    auto property = newProperty();
    property->setType(FormatProperty_Fontsize);
    property->setName(Platform::ComBSTR(u"FONTSIZE"));
    property->setEnabled(VARIANT_TRUE);
    property->setValue(TestValue::I4(12));
    // The whole string is compared, so the order of the attributes counts: Guid, Type, Name,
    // Enabled, value, modifier type, modifier value.
    EXPECT_EQ(xmlOf(*property), std::string("<FormatProperty ") + kGuid +
                                    " Type=\"50002\" Name=\"FONTSIZE\" Enabled=\"true\" IntValue=\"12\""
                                    " ModifierType=\"0\" ModifierIntVal=\"0\"/>");
}

TEST(FormatPropertyTest, ValueAttributesByType)
{
    // Unsigned values are written as signed numbers, so 4294967295 appears as -1. Doubles have 12
    // significant digits and keep their decimal point even with nothing after it: 20 becomes "20."
    // and 1e20 becomes "1.e+20". A boolean is "true" only for -1, so Bool(1) is written as
    // "false".
    struct Case {
        TestValue value;
        const char* number;
        const char* valueName;
        const char* modifierName;
    } cases[] = {
        {TestValue::UI4(4294967295u), "-1", "UIntValue", "ModifierUIntVal"},
        {TestValue::UI4(0xFFFFFF00u), "-256", "UIntValue", "ModifierUIntVal"},
        {TestValue::UI4(255), "255", "UIntValue", "ModifierUIntVal"},
        {TestValue::I4(-7), "-7", "IntValue", "ModifierIntVal"},
        {TestValue::R8(20.0), "20.", "DblValue", "ModifierDblVal"},
        {TestValue::R8(-2.5), "-2.5", "DblValue", "ModifierDblVal"},
        {TestValue::R8(1.0 / 3.0), "0.333333333333", "DblValue", "ModifierDblVal"},
        {TestValue::R8(123456789012345.0), "1.23456789012e+14", "DblValue", "ModifierDblVal"},
        {TestValue::R8(1e20), "1.e+20", "DblValue", "ModifierDblVal"},
        {TestValue::R8(0.0), "0.", "DblValue", "ModifierDblVal"},
        {TestValue::Bool(-1), "true", "BoolValue", "ModifierBoolVal"},
        {TestValue::Bool(1), "false", "BoolValue", "ModifierBoolVal"},
        {TestValue::Text(u"Times & <Sons>"), "Times &amp; &lt;Sons&gt;", "StrValue", "ModifierStrVal"},
    };
    for (const Case& c : cases) {
        auto value = newProperty();
        value->setValue(c.value);
        // The neighbouring attributes are part of the expected text, which pins the place of the
        // value attribute as well as its content.
        std::string expected = std::string(" Enabled=\"false\" ") + c.valueName + "=\"" + c.number + "\" ModifierType";
        EXPECT_NE(xmlOf(*value).find(expected), std::string::npos) << expected;
        // A second property tests the modifier alone, with the base value left at its initial
        // integer.
        auto modifier = newProperty();
        modifier->setModifierValue(c.value);
        expected = std::string(" ModifierType=\"0\" ") + c.modifierName + "=\"" + c.number + "\"/>";
        EXPECT_NE(xmlOf(*modifier).find(expected), std::string::npos) << expected;
    }
    // An empty text gives no attribute at all.
    auto empty = newProperty();
    empty->setValue(TestValue::Text(u""));
    empty->setModifierValue(TestValue::Text(u""));
    // ModifierType is written even though the modifier value itself has no attribute.
    EXPECT_EQ(xmlOf(*empty), std::string("<FormatProperty ") + kGuid +
                                 " Type=\"50000\" Name=\"NONE\" Enabled=\"false\" ModifierType=\"0\"/>");
}

TEST(FormatPropertyTest, OnlyMinusOneIsWrittenAsEnabledAndAnEmptyNameIsLeftOut)
{
    auto property = newProperty();
    // 1 is true in C++ but is not VARIANT_TRUE, and the element treats it as not enabled.
    property->setEnabled(1);
    property->setName(Platform::ComBSTR(u""));
    std::string xml = xmlOf(*property);
    EXPECT_NE(xml.find(" Enabled=\"false\""), std::string::npos);
    EXPECT_EQ(xml.find("Name="), std::string::npos);
    property->setName(nullptr);
    EXPECT_EQ(xmlOf(*property).find("Name="), std::string::npos);
}

TEST(FormatPropertyTest, SerializeTakesOnlyAByReferenceSerializer)
{
    auto property = newProperty();
    KVXToolkit::KVXXMLSerializer serializer(nullptr);
    VARIANT wrongType;
    VariantInit(&wrongType);
    wrongType.vt = VT_BYREF | VT_I4;
    wrongType.byref = &serializer;
    VARIANT noPointer;
    VariantInit(&noPointer);
    noPointer.vt = VT_BYREF;
    EXPECT_EQ(property->serialize(wrongType), E_FAIL);
    EXPECT_EQ(property->serialize(noPointer), E_FAIL);
    EXPECT_EQ(property->serialize(TestValue::I4(0)), E_FAIL);
    // The depth is still 0, so no element was begun before the variant was refused. The serializer
    // is made without an output because nothing should reach it.
    EXPECT_EQ(serializer.depth(), 0u);
}

TEST(FormatPropertyTest, AValueOfASixthTypeFailsWithTheElementClosed)
{
    VARIANT shortValue;
    VariantInit(&shortValue);
    shortValue.vt = VT_I2;
    auto value = newProperty();
    value->setValue(shortValue);
    // The attributes before the value are already written when the failure occurs. The element is
    // closed behind them, so whatever surrounds it stays well formed.
    EXPECT_EQ(xmlOf(*value, E_FAIL), std::string("<FormatProperty ") + kGuid +
                                         " Type=\"50000\" Name=\"NONE\" Enabled=\"false\"/>");
    auto modifier = newProperty();
    modifier->setModifierValue(shortValue);
    // A bad modifier is noticed later than a bad value, so the value and the modifier type are
    // already in the element.
    EXPECT_EQ(xmlOf(*modifier, E_FAIL), std::string("<FormatProperty ") + kGuid +
                                            " Type=\"50000\" Name=\"NONE\" Enabled=\"false\" IntValue=\"0\""
                                            " ModifierType=\"0\"/>");
}

TEST(FormatPropertyTest, DeletingThroughTheInterfaceFreesTheProperty)
{
    // Under AddressSanitizer a missing virtual destructor shows as a leak of
    // the texts and a mismatched delete.
    FormatProperty* property = FormatPropertyImp::create();
    property->setValue(TestValue::Text(u"a text that is long enough to live on the heap"));
    property->setModifierValue(TestValue::Text(u"another text of some length"));
    delete property;
}
