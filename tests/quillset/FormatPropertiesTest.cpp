/*
 * Exercises a set of format properties: lookups with defaults, inheritance from a parent set,
 * control messages and refreshes, storage as text, copying and the XML element. Tests start from
 * an empty set made by newSet and fill it either through setProperty, which gives a value and an
 * enabled flag, or through addProperty with a property built by hand, which can carry a modifier
 * too. Results are read back through the getters, through the text form of a property, or from the
 * calls that a recording target, store or sink has noted. Order matters with a parent set, because
 * setParent drops properties that were added before it without a modifier.
 */
#include "tests/quillset/FormatTestSupport.h"

#include "host/FormatPropertyHost.h"
#include "platform/win/Window.h"

#include <vector>

using KVXHost::RecordingFormatCommandTarget;
using KVXHost::RecordingFormatValueStore;
using KVXHost::RecordingTextStyleSink;

namespace {

// The position in this table is what the line weight control sends and shows: index 3 stands for
// 0.75 and index 11 for 20. The order has to agree with the mapping inside the set, and the loop
// that walks the table counts to 12 by hand, so a change of length needs that bound changed as
// well.
const double kLineWeights[] = {0.0, 0.25, 0.5, 0.75, 1.0, 1.5, 2.25, 3.0, 4.5, 6.0, 10.0, 20.0};

// Turns a failed lookup into the text "(none)", so that an absent property shows up as a readable
// mismatch. The lookup is getProperty, so for a set with a parent the result follows the
// inheritance rules and not simply the set's own list.
std::u16string textOfType(FormatProperties& set, LONG type)
{
    FormatProperty* property = nullptr;
    if (FAILED(set.getProperty(type, &property)))
        return u"(none)";
    return textForm(*property);
}

// A property of the type with a value and a modifier, made outside a set.
FormatPropertyImp* madeProperty(LONG type, const TestValue& value, LONG modifierType = FormatModifier_None,
                                const TestValue& modifier = TestValue::I4(0))
{
    // The raw pointer is meant for addProperty, after which the set deletes the property in clear.
    // If setParent drops the property from the set, deleting it falls back to the caller.
    FormatPropertyImp* property = FormatPropertyImp::create();
    property->setType(type);
    property->setValue(value);
    property->setModifierType(modifierType);
    property->setModifierValue(modifier);
    return property;
}

// Gives the set a new recorder, refreshes one type and returns the calls in order. The recorder
// lives only as long as this call, so a test that refreshes again afterwards has to set a target
// of its own first.
std::vector<std::string> refreshOf(FormatPropertiesImp& set, LONG type)
{
    RecordingFormatCommandTarget target;
    EXPECT_EQ(set.setCommandTarget(target.asVariant()), S_OK);
    set.refreshCommand(type);
    return target.calls;
}

} // namespace

// With nothing stored and no parent, the getters answer fixed defaults. The first read into each
// output starts from a value that differs from the expected default, so a getter that wrote
// nothing would fail the comparison.
TEST(FormatPropertiesTest, AnEmptySetAnswersTheDefaults)
{
    SetPointer set = newSet();
    ASSERT_TRUE(set);
    Platform::ComBSTR face;
    LONG size = 0, color = 0, a = -9, b = -9, c = -9, d = -9, count = -1;
    VARIANT_BOOL flag = 1;
    double weight = -1.0;

    set->getFontFace(face.put());
    EXPECT_EQ(face.str(), u"Arial");
    set->getFontSize(&size);
    EXPECT_EQ(size, 12);
    // VARIANT_TRUE is -1 and VARIANT_FALSE is 0, so the preset 1 is neither of them and only a
    // written answer can pass. It is set again for each getter because the previous one has
    // overwritten it.
    for (auto getter : {&FormatProperties::getBold, &FormatProperties::getItalic, &FormatProperties::getUnderline,
                        &FormatProperties::getNoBorder}) {
        flag = 1;
        (set.get()->*getter)(&flag);
        EXPECT_EQ(flag, 0);
    }
    for (auto getter : {&FormatProperties::getNoFill, &FormatProperties::getNoTransparency}) {
        flag = 1;
        (set.get()->*getter)(&flag);
        EXPECT_EQ(flag, -1);
    }
    set->getTextColor(&color);
    EXPECT_EQ(color, 255);
    set->getLineColor(&color);
    EXPECT_EQ(color, 255);
    set->getFillColor(&color);
    // -256 is 0xFFFFFF00 read as a signed LONG. The component getter below has a default of its
    // own, four zeros, which is not this number split into bytes, so a change to one default does
    // not carry over to the other.
    EXPECT_EQ(color, -256);
    set->getTextColorComponents(&a, &b, &c, &d);
    EXPECT_EQ(std::vector<LONG>({a, b, c, d}), std::vector<LONG>({0, 0, 0, 255}));
    set->getLineColorComponents(&a, &b, &c, &d);
    EXPECT_EQ(std::vector<LONG>({a, b, c, d}), std::vector<LONG>({0, 0, 0, 255}));
    set->getFillColorComponents(&a, &b, &c, &d);
    EXPECT_EQ(std::vector<LONG>({a, b, c, d}), std::vector<LONG>({0, 0, 0, 0}));
    set->getLineWeight(&weight);
    EXPECT_EQ(weight, 0.0);
    for (auto getter : {&FormatProperties::getLineStyle, &FormatProperties::getArrowStyle,
                        &FormatProperties::getTextAlignmentValue}) {
        size = -1;
        (set.get()->*getter)(&size);
        EXPECT_EQ(size, 0);
    }
    // getTextAlignment has no default: it fails and leaves both outputs at 7, whereas
    // getTextAlignmentValue has just answered 0 for the same empty set.
    a = b = 7;
    EXPECT_EQ(set->getTextAlignment(&a, &b), E_FAIL);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 7);
    set->getCount(&count);
    EXPECT_EQ(count, 0);
    FormatProperty* property = nullptr;
    // In an empty set index 0 is already one past the end, and -1 lies just below the range, so
    // both bounds of the index check are tried.
    EXPECT_EQ(set->getPropertyAt(0, &property), E_FAIL);
    EXPECT_EQ(set->getPropertyAt(-1, &property), E_FAIL);
}

TEST(FormatPropertiesTest, GettersAnswerEffectiveValues)
{
    SetPointer set = newSet();
    set->setProperty(FormatProperty_Fontface, TestValue::Text(u"Times"), VARIANT_TRUE);
    // The one property here with a modifier: 14 scaled by 1.5 is 21. A getter that returned the
    // base value would answer 14. It needs addProperty because setProperty takes no modifier.
    set->addProperty(madeProperty(FormatProperty_Fontsize, TestValue::I4(14), FormatModifier_Scale, TestValue::R8(1.5)));
    set->setProperty(FormatProperty_Bold, TestValue::Bool(-1), VARIANT_TRUE);
    set->setProperty(FormatProperty_FillColor, TestValue::UI4(0x11223344u), VARIANT_TRUE);
    set->setProperty(FormatProperty_LineWeight, TestValue::R8(2.25), VARIANT_TRUE);
    // Stored as false because an empty set answers true for this type; a stored true could not be
    // told from the default.
    set->setProperty(FormatProperty_NoFill, TestValue::Bool(0), VARIANT_TRUE);

    Platform::ComBSTR face;
    LONG size, color, a, b, c, d;
    VARIANT_BOOL flag;
    double weight;
    set->getFontFace(face.put());
    EXPECT_EQ(face.str(), u"Times");
    set->getFontSize(&size);
    EXPECT_EQ(size, 21);
    set->getBold(&flag);
    EXPECT_EQ(flag, -1);
    set->getFillColor(&color);
    // The colour is stored unsigned and read as a signed LONG. The top bit of 0x11223344 is clear,
    // so the number stays the same, and the components follow from the highest byte down: 0x11,
    // 0x22, 0x33, 0x44.
    EXPECT_EQ(color, 0x11223344);
    set->getFillColorComponents(&a, &b, &c, &d);
    EXPECT_EQ(std::vector<LONG>({a, b, c, d}), std::vector<LONG>({0x11, 0x22, 0x33, 0x44}));
    set->getLineWeight(&weight);
    EXPECT_EQ(weight, 2.25);
    set->getNoFill(&flag);
    EXPECT_EQ(flag, 0);
}

// Each property holds a variant type other than the one its getter returns. Where the value
// converts, the converted value is answered: 123 as text, "4.5" as 4.5. Where it does not, the
// getter falls back to the default of an empty set: "large" is no number, so the size is 12, and
// 1e30 does not fit a colour, so the colour is 255.
TEST(FormatPropertiesTest, GettersConvertAValueOfAnotherTypeInsteadOfReadingItAsTheirOwn)
{
    SetPointer set = newSet();
    set->setProperty(FormatProperty_Fontface, TestValue::I4(123), VARIANT_TRUE);
    set->setProperty(FormatProperty_Fontsize, TestValue::Text(u"large"), VARIANT_TRUE);
    // Converting a nonzero integer to a boolean gives VARIANT_TRUE, so 5 is answered as -1. Taking
    // the stored bytes for a boolean would let the 5 through.
    set->setProperty(FormatProperty_Italic, TestValue::I4(5), VARIANT_TRUE);
    set->setProperty(FormatProperty_LineWeight, TestValue::Text(u"4.5"), VARIANT_TRUE);
    set->setProperty(FormatProperty_TextColor, TestValue::R8(1e30), VARIANT_TRUE);

    Platform::ComBSTR face;
    LONG size, color;
    VARIANT_BOOL italic;
    double weight;
    set->getFontFace(face.put());
    EXPECT_EQ(face.str(), u"123");
    set->getFontSize(&size);
    EXPECT_EQ(size, 12);
    set->getItalic(&italic);
    EXPECT_EQ(italic, -1);
    set->getLineWeight(&weight);
    EXPECT_EQ(weight, 4.5);
    set->getTextColor(&color);
    EXPECT_EQ(color, 255);
}

TEST(FormatPropertiesTest, TextAlignmentIsACellOfAThreeByThreeGrid)
{
    // The cells count row by row, so across is cell % 3 - 1 and down is cell / 3 - 1. Cell 5 gives
    // 2 - 1 = 1 across and 1 - 1 = 0 down, the right end of the middle row.
    const LONG across[] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
    const LONG down[] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
    SetPointer set = newSet();
    for (LONG cell = 0; cell < 9; ++cell) {
        set->setProperty(FormatProperty_TextAlignment, TestValue::I4(cell), VARIANT_TRUE);
        // 9 is no possible offset and -1 no possible cell, so an output that was not written
        // cannot pass for a correct answer.
        LONG h = 9, v = 9, value = -1;
        ASSERT_EQ(set->getTextAlignment(&h, &v), S_OK);
        EXPECT_EQ(h, across[cell]) << cell;
        EXPECT_EQ(v, down[cell]) << cell;
        set->getTextAlignmentValue(&value);
        EXPECT_EQ(value, cell);
    }
    // Beyond the grid there is no answer, and the outputs are left alone.
    for (LONG cell : {9, -1, 1000}) {
        // 9 is the first number past the grid and -1 the last one before it, which makes an
        // off-by-one in either bound visible; 1000 stands for values far outside.
        set->setProperty(FormatProperty_TextAlignment, TestValue::I4(cell), VARIANT_TRUE);
        LONG h = 42, v = 43;
        EXPECT_EQ(set->getTextAlignment(&h, &v), E_FAIL) << cell;
        EXPECT_EQ(h, 42);
        EXPECT_EQ(v, 43);
    }
}

TEST(FormatPropertiesTest, SetPropertyUpdatesTheFirstOfItsTypeOrAddsOneNamedForItsCommand)
{
    // Ordered by type number from FormatProperty_Fontface on, since the loop uses the distance
    // from that type as the index. These are also the names under which the command target is
    // called in a refresh, so changing one changes which control is reached.
    const char16_t* names[] = {u"FONT",      u"FONTSIZE",  u"BOLD",       u"ITALICS",        u"UNDERLINE",
                               u"TEXTALIGNMENT", u"TEXTCOLOR", u"LINECOLOR", u"FILLCOLOR", u"LINEWEIGHT",
                               u"LINESTYLE", u"ARROWHEADSTYLE", u"NOFILL", u"NOBORDER",   u"NOTRANSPARENCY"};
    SetPointer set = newSet();
    // Each type is new to the set, so each call appends, and the new property must be found at the
    // index equal to the number of types set before it.
    for (LONG type = FormatProperty_Fontface; type <= FormatProperty_NoTransparency; ++type) {
        ASSERT_EQ(set->setProperty(type, TestValue::I4(1), VARIANT_TRUE), S_OK);
        FormatProperty* property = nullptr;
        ASSERT_EQ(set->getPropertyAt(type - FormatProperty_Fontface, &property), S_OK);
        Platform::ComBSTR name;
        property->getName(name.put());
        EXPECT_EQ(name.str(), names[type - FormatProperty_Fontface]);
    }
    // The type is already there, so its value and enabled flag change in place: 1 with True
    // becomes 30 with False, and the count stays at 15.
    ASSERT_EQ(set->setProperty(FormatProperty_Fontsize, TestValue::I4(30), VARIANT_FALSE), S_OK);
    LONG count = 0;
    set->getCount(&count);
    EXPECT_EQ(count, 15);
    EXPECT_EQ(textOfType(*set, FormatProperty_Fontsize), u"3|30|0|3|0|False|");

    // 50020 lies past the last of the fifteen types and has no command. The property is added all
    // the same, with an empty name, so the set does not restrict the types it can hold.
    ASSERT_EQ(set->setProperty(50020, TestValue::I4(1), VARIANT_TRUE), S_OK);
    FormatProperty* other = nullptr;
    ASSERT_EQ(set->getProperty(50020, &other), S_OK);
    Platform::ComBSTR name;
    other->getName(name.put());
    EXPECT_EQ(name.str(), u"");
}

// addProperty appends without looking for a property of the same type, which is where it differs
// from setProperty. getProperty answers the one added first; the second can be reached by index
// and is still written to the XML.
TEST(FormatPropertiesTest, PropertiesOfOneTypeAddedTwiceAreBothKeptAndTheFirstAnswers)
{
    SetPointer set = newSet();
    FormatPropertyImp* first = madeProperty(FormatProperty_Fontsize, TestValue::I4(10));
    FormatPropertyImp* second = madeProperty(FormatProperty_Fontsize, TestValue::I4(20));
    ASSERT_EQ(set->addProperty(first), S_OK);
    ASSERT_EQ(set->addProperty(second), S_OK);
    // A null is refused with E_POINTER and adds no entry, as the count of 2 further down confirms.
    EXPECT_EQ(set->addProperty(nullptr), E_POINTER);
    FormatProperty* found = nullptr;
    ASSERT_EQ(set->getProperty(FormatProperty_Fontsize, &found), S_OK);
    EXPECT_EQ(found, first);
    ASSERT_EQ(set->getPropertyAt(1, &found), S_OK);
    EXPECT_EQ(found, second);
    LONG count = 0;
    set->getCount(&count);
    EXPECT_EQ(count, 2);
    std::string xml = writeXML([&](VARIANT s) { EXPECT_EQ(set->serialize(s, 0), S_OK); });
    EXPECT_NE(xml.find("IntValue=\"10\""), std::string::npos);
    EXPECT_NE(xml.find("IntValue=\"20\""), std::string::npos);
}

// With a parent set, the parent decides which types are answered and supplies the value and the
// enabled flag, while the child's own property contributes its modifier. The parent's 12 scaled by
// the child's 1.5 gives 18, and the child's own 99 is overwritten along the way.
TEST(FormatPropertiesTest, AParentsValueIsModifiedByTheOwnProperty)
{
    SetPointer parent = newSet();
    SetPointer child = newSet();
    parent->setProperty(FormatProperty_Fontsize, TestValue::I4(12), VARIANT_TRUE);
    parent->setProperty(FormatProperty_Bold, TestValue::Bool(-1), VARIANT_TRUE);
    FormatPropertyImp* own = madeProperty(FormatProperty_Fontsize, TestValue::I4(99), FormatModifier_Scale,
                                          TestValue::R8(1.5));
    child->addProperty(own);
    child->addProperty(madeProperty(FormatProperty_Italic, TestValue::Bool(-1), FormatModifier_Replace,
                                    TestValue::Bool(0)));
    // Both of the child's properties carry a modifier, so both survive this call. One without a
    // modifier would be dropped from the set here.
    ASSERT_EQ(child->setParent(parent.get()), S_OK);

    FormatProperty* found = nullptr;
    ASSERT_EQ(child->getProperty(FormatProperty_Fontsize, &found), S_OK);
    EXPECT_EQ(found, own);
    // The parent's value and enabled were copied in; the modifier stayed.
    EXPECT_EQ(textForm(*own), u"3|12|2|5|1.5|True|");
    LONG size = 0;
    child->getFontSize(&size);
    EXPECT_EQ(size, 18);

    FormatProperty* inherited = nullptr;
    FormatProperty* parentsOwn = nullptr;
    // The child has no bold property, so the lookup hands out the parent's object itself and not a
    // copy. It still belongs to the parent, and a change made through this pointer would show in
    // the parent too.
    ASSERT_EQ(child->getProperty(FormatProperty_Bold, &inherited), S_OK);
    parent->getProperty(FormatProperty_Bold, &parentsOwn);
    EXPECT_EQ(inherited, parentsOwn);

    // A type the parent lacks is not answered, even when the child has it.
    EXPECT_EQ(child->getProperty(FormatProperty_Italic, &found), E_FAIL);
    VARIANT_BOOL italic = 1;
    child->getItalic(&italic);
    EXPECT_EQ(italic, 0);
}

TEST(FormatPropertiesTest, SetParentDropsOwnPropertiesWithoutAModifierButDoesNotDeleteThem)
{
    SetPointer parent = newSet();
    SetPointer child = newSet();
    parent->setProperty(FormatProperty_Fontsize, TestValue::I4(12), VARIANT_TRUE);
    // Held by a unique_ptr because the set lets go of this property in setParent and the test is
    // then its sole owner. Between addProperty and setParent the set lists it as well, so the set
    // must not be cleared in that stretch.
    std::unique_ptr<FormatPropertyImp> plain(madeProperty(FormatProperty_Fontsize, TestValue::I4(40)));
    // The parent has no line style, yet this property stays. What setParent goes by is the
    // modifier type, not whether the parent knows the type.
    FormatPropertyImp* modified = madeProperty(FormatProperty_LineStyle, TestValue::I4(2), FormatModifier_Add,
                                               TestValue::R8(1.0));
    child->addProperty(plain.get());
    child->addProperty(modified);
    child->setParent(parent.get());
    LONG count = 0;
    child->getCount(&count);
    ASSERT_EQ(count, 1);
    FormatProperty* left = nullptr;
    child->getPropertyAt(0, &left);
    EXPECT_EQ(left, modified);
    // Still a live object: the set let go of it without deleting it.
    EXPECT_EQ(textForm(*plain), u"3|40|0|3|0|False|");
}

// Two sets that are each other's parent, and one that is its own. A lookup that kept climbing from
// parent to parent would not end on either.
TEST(FormatPropertiesTest, AParentChainLeadingBackEndsTheLookup)
{
    SetPointer a = newSet();
    SetPointer b = newSet();
    // Each with a modifier, so that setParent keeps it.
    a->addProperty(madeProperty(FormatProperty_Fontsize, TestValue::I4(30), FormatModifier_Add, TestValue::R8(0.0)));
    a->addProperty(madeProperty(FormatProperty_LineStyle, TestValue::I4(2), FormatModifier_Add, TestValue::R8(1.0)));
    b->addProperty(madeProperty(FormatProperty_LineStyle, TestValue::I4(2), FormatModifier_Add, TestValue::R8(1.0)));
    a->setParent(b.get());
    b->setParent(a.get());
    FormatProperty* found = nullptr;
    // Both sets hold a line style, but a set with a parent answers a type only if its parent does.
    // The chain returns to where it began without reaching a set that has no parent, so nobody
    // supplies a value and the lookup fails.
    EXPECT_EQ(a->getProperty(FormatProperty_LineStyle, &found), E_FAIL);
    LONG size = 0;
    b->getFontSize(&size);
    // The getter turns the failed lookup into the default 12. The 30 held by the other set does
    // not come through.
    EXPECT_EQ(size, 12);

    SetPointer self = newSet();
    self->addProperty(madeProperty(FormatProperty_Fontsize, TestValue::I4(30), FormatModifier_Add, TestValue::R8(0.0)));
    self->setParent(self.get());
    EXPECT_EQ(self->getProperty(FormatProperty_Fontsize, &found), E_FAIL);
}

TEST(FormatPropertiesTest, ControlValuesSetPropertiesByTheirType)
{
    SetPointer set = newSet();
    RecordingFormatCommandTarget target;
    set->setCommandTarget(target.asVariant());
    // A control message changes a property that the set already holds, so the types used in the
    // cases are stored first. Their variant types are the ones the expected texts begin with: 3,
    // 8, 11, 19 and 5.
    set->setProperty(FormatProperty_Fontsize, TestValue::I4(12), VARIANT_TRUE);
    set->setProperty(FormatProperty_Fontface, TestValue::Text(u"Arial"), VARIANT_TRUE);
    set->setProperty(FormatProperty_Bold, TestValue::Bool(0), VARIANT_TRUE);
    set->setProperty(FormatProperty_TextColor, TestValue::UI4(255), VARIANT_TRUE);
    set->setProperty(FormatProperty_LineWeight, TestValue::R8(1.0), VARIANT_TRUE);
    const char16_t courier[] = u"Courier";
    // Control ids run parallel to the property types: 1501 goes with 50001, the font face, and
    // 1510 with 50010, the line weight. The font control passes a pointer to its text, and a null
    // pointer gives an empty text. The line weight control passes an index: 11 gives 20 and 3
    // gives 0.75, while 12 and -1 lie outside the table and give 0.
    struct Case {
        WPARAM control;
        LPARAM value;
        LONG type;
        const char16_t* expected;
    } cases[] = {
        {1502, 20, FormatProperty_Fontsize, u"3|20|0|3|0|True|"},
        // Only the low word of wParam names the control.
        {MAKEWPARAM(1502, 7), 22, FormatProperty_Fontsize, u"3|22|0|3|0|True|"},
        {1501, reinterpret_cast<LPARAM>(courier), FormatProperty_Fontface, u"8|Courier|0|3|0|True|"},
        {1501, 0, FormatProperty_Fontface, u"8||0|3|0|True|"},
        {1503, 5, FormatProperty_Bold, u"11|True|0|3|0|True|"},
        {1503, 0, FormatProperty_Bold, u"11|False|0|3|0|True|"},
        {1507, 0x80FF, FormatProperty_TextColor, u"19|33023|0|3|0|True|"},
        {1510, 11, FormatProperty_LineWeight, u"5|20|0|3|0|True|"},
        {1510, 3, FormatProperty_LineWeight, u"5|0.75|0|3|0|True|"},
        {1510, 12, FormatProperty_LineWeight, u"5|0|0|3|0|True|"},
        {1510, -1, FormatProperty_LineWeight, u"5|0|0|3|0|True|"},
    };
    for (const Case& c : cases) {
        // The recorder goes on collecting, so it is emptied here to let the first and last call
        // below speak for this message alone.
        target.calls.clear();
        ASSERT_EQ(set->onCommand(WM_COMMAND, c.control, c.value, nullptr), S_OK);
        EXPECT_EQ(textOfType(*set, c.type), c.expected) << c.control << " " << c.value;
        // The focus first, then every control brought up to date.
        ASSERT_FALSE(target.calls.empty());
        EXPECT_EQ(target.calls.front(), "getWindow");
        // NOTRANSPARENCY is the last of the fifteen types and is not in this set, so its refresh
        // consists of the disabling call and nothing after it. That makes it a fixed end mark for
        // a complete refresh.
        EXPECT_EQ(target.calls.back(), "setCommandEnabled(NOTRANSPARENCY, 0)");
    }
}

TEST(FormatPropertiesTest, ControlIdsOutsideTheFormatControlsAreIgnored)
{
    SetPointer set = newSet();
    RecordingFormatCommandTarget target;
    set->setCommandTarget(target.asVariant());
    // FormatProperty_None and 50016 are the types that 1500 and 1516 would map to if the range
    // were not checked. Both are stored with 1, so a message that wrongly got through would show
    // as 77.
    set->setProperty(FormatProperty_None, TestValue::I4(1), VARIANT_TRUE);
    set->setProperty(50016, TestValue::I4(1), VARIANT_TRUE);
    for (WPARAM control : {1500, 1516, 0}) {
        ASSERT_EQ(set->onCommand(WM_COMMAND, control, 77, nullptr), S_OK);
    }
    // An ignored id still returns S_OK, but it must neither ask for the window nor refresh a
    // control.
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(textOfType(*set, FormatProperty_None), u"3|1|0|3|0|True|");
    EXPECT_EQ(textOfType(*set, 50016), u"3|1|0|3|0|True|");
    // A control whose type the set does not hold ends there too.
    ASSERT_EQ(set->onCommand(WM_COMMAND, 1505, 1, nullptr), S_OK);
    // 1505 is the control of the underline type, which was not stored here. The call succeeds, but
    // the focus request and the refresh that follow a change do not take place.
    EXPECT_TRUE(target.calls.empty());
}

TEST(FormatPropertiesTest, RefreshShowsThePropertyInItsControl)
{
    SetPointer set = newSet();
    // refreshCommand is called on the implementing class. The cast is unchecked and relies on
    // newSet having made a FormatPropertiesImp.
    auto& imp = static_cast<FormatPropertiesImp&>(*set);
    // These two checks have to come before anything is stored. For a type that the set does not
    // hold, a refresh is a single call that disables the control, with no value and no update; for
    // 50020 the name in that call is empty.
    EXPECT_EQ(refreshOf(imp, FormatProperty_Fontface), std::vector<std::string>({"setCommandEnabled(FONT, 0)"}));
    EXPECT_EQ(refreshOf(imp, 50020), std::vector<std::string>({"setCommandEnabled(, 0)"}));

    // What the control is shown depends on the value. A boolean goes out as I4 1 only if it is
    // exactly -1, so Bool(1) is shown as 0. A line weight goes out as its index in the table, and
    // 0.3, which is not in the table, as -1. Texts, sizes and colours keep their own type.
    struct Case {
        LONG type;
        TestValue value;
        VARIANT_BOOL enabled;
        const char* shown;
    } cases[] = {
        {FormatProperty_Fontsize, TestValue::I4(14), VARIANT_TRUE, "sendCommand(SETVALUE, FONTSIZE, I4 14)"},
        {FormatProperty_Fontface, TestValue::Text(u"Times"), VARIANT_TRUE, "sendCommand(SETVALUE, FONT, BSTR 'Times')"},
        {FormatProperty_Bold, TestValue::Bool(-1), VARIANT_FALSE, "sendCommand(SETVALUE, BOLD, I4 1)"},
        {FormatProperty_Italic, TestValue::Bool(1), VARIANT_TRUE, "sendCommand(SETVALUE, ITALICS, I4 0)"},
        {FormatProperty_LineColor, TestValue::UI4(0xFFFFFF00u), VARIANT_TRUE,
         "sendCommand(SETVALUE, LINECOLOR, UI4 4294967040)"},
        {FormatProperty_LineWeight, TestValue::R8(0.3), VARIANT_TRUE, "sendCommand(SETVALUE, LINEWEIGHT, I4 -1)"},
        {FormatProperty_LineWeight, TestValue::R8(20.0), VARIANT_TRUE, "sendCommand(SETVALUE, LINEWEIGHT, I4 11)"},
    };
    for (const Case& c : cases) {
        set->setProperty(c.type, c.value, c.enabled);
        FormatProperty* property = nullptr;
        set->getProperty(c.type, &property);
        Platform::ComBSTR name;
        property->getName(name.put());
        std::string enabled = "setCommandEnabled(" + KVXHost::narrowText(name) + ", " + std::to_string(c.enabled) + ")";
        // A stored property gives three calls in this order: enabled flag, value, update. The flag
        // is passed on as stored, and a disabled property still has its value shown, as the bold
        // case checks.
        EXPECT_EQ(refreshOf(imp, c.type), std::vector<std::string>({enabled, c.shown, "updateControls(-1)"}));
    }

    // Every weight of the table is shown as its own index.
    for (LONG index = 0; index < 12; ++index) {
        set->setProperty(FormatProperty_LineWeight, TestValue::R8(kLineWeights[index]), VARIANT_TRUE);
        // Element 1 is the call that sends the value; element 0 is the one that sets the enabled
        // flag.
        EXPECT_EQ(refreshOf(imp, FormatProperty_LineWeight)[1],
                  "sendCommand(SETVALUE, LINEWEIGHT, I4 " + std::to_string(index) + ")");
    }

    // Refreshing all asks for the fifteen types in order.
    RecordingFormatCommandTarget target;
    // Replaces the recorder of the last refreshOf call, which ended with that call, before the set
    // makes calls again.
    set->setCommandTarget(target.asVariant());
    set->refreshAllCommands();
    EXPECT_EQ(target.calls.front(), "setCommandEnabled(FONT, -1)");
    EXPECT_EQ(target.calls.back(), "setCommandEnabled(NOTRANSPARENCY, 0)");
}

TEST(FormatPropertiesTest, ACommandTargetMustBeAByReferencePointer)
{
    SetPointer set = newSet();
    RecordingFormatCommandTarget kept;
    ASSERT_EQ(set->setCommandTarget(kept.asVariant()), S_OK);
    // The pointer is good, but VT_BYREF | VT_I4 declares that it leads to a LONG. The variant type
    // alone must be enough to refuse it.
    VARIANT typed = kept.asVariant();
    typed.vt = VT_BYREF | VT_I4;
    VARIANT null = kept.asVariant();
    null.byref = nullptr;
    EXPECT_EQ(set->setCommandTarget(typed), E_FAIL);
    EXPECT_EQ(set->setCommandTarget(null), E_FAIL);
    EXPECT_EQ(set->setCommandTarget(TestValue::I4(1)), E_FAIL);
    // The target set before stays.
    static_cast<FormatPropertiesImp&>(*set).refreshCommand(FormatProperty_Bold);
    // The three refused calls have neither replaced nor cleared the target. Bold was not stored,
    // so the refresh is the single disabling call.
    EXPECT_EQ(kept.calls, std::vector<std::string>({"setCommandEnabled(BOLD, 0)"}));
}

TEST(FormatPropertiesTest, StoreModifierPutsTheTextFormOfAModifiedValue)
{
    // The set is empty, so the first four calls take the value from a default per type. The
    // modifier passed in is written beside that value and not applied to it: size 12 with a scale
    // of 1.5 is stored as 12, 2 and 1.5, not as 18. The enabled flag is written as False.
    SetPointer set = newSet();
    RecordingFormatValueStore store;
    ASSERT_EQ(set->storeModifier(FormatProperty_Fontsize, FormatModifier_Scale, TestValue::R8(1.5), &store), S_OK);
    EXPECT_EQ(store.text(FormatProperty_Fontsize), u"3|12|2|5|1.5|False|");
    // The default written for the fill colour is 255, whereas getFillColor answers -256 for an
    // empty set. The two defaults are separate, and both are pinned by tests.
    ASSERT_EQ(set->storeModifier(FormatProperty_FillColor, FormatModifier_Replace, TestValue::UI4(7), &store), S_OK);
    EXPECT_EQ(store.text(FormatProperty_FillColor), u"19|255|1|19|7|False|");
    ASSERT_EQ(set->storeModifier(FormatProperty_NoFill, FormatModifier_None, TestValue::I4(0), &store), S_OK);
    EXPECT_EQ(store.text(FormatProperty_NoFill), u"11|True|0|3|0|False|");
    ASSERT_EQ(set->storeModifier(FormatProperty_LineWeight, FormatModifier_Add, TestValue::R8(0.5), &store), S_OK);
    EXPECT_EQ(store.text(FormatProperty_LineWeight), u"5|0|3|5|0.5|False|");

    // The set's own property gives the value, its own modifier applied.
    set->addProperty(madeProperty(FormatProperty_Fontface, TestValue::Text(u"Arial"), FormatModifier_Replace,
                                  TestValue::Text(u"Times")));
    // Times replaces Arial before the text is made, and the new modifier type 0 takes the place of
    // the old one. What is stored is the effective value, so the earlier modifier is not applied a
    // second time on loading.
    ASSERT_EQ(set->storeModifier(FormatProperty_Fontface, FormatModifier_None, TestValue::I4(0), &store), S_OK);
    EXPECT_EQ(store.text(FormatProperty_Fontface), u"8|Times|0|3|0|False|");

    // A type without a default has no text form: nothing is put.
    size_t stored = store.size();
    EXPECT_EQ(set->storeModifier(50020, FormatModifier_Add, TestValue::R8(1.0), &store), E_FAIL);
    EXPECT_EQ(store.size(), stored);
    // From here on the store refuses each put, and storeModifier has to pass that on as E_FAIL.
    // Bold has a default, so building its text is not what fails.
    store.failPuts = true;
    EXPECT_EQ(set->storeModifier(FormatProperty_Bold, FormatModifier_None, TestValue::I4(0), &store), E_FAIL);
}

TEST(FormatPropertiesTest, SavedPropertiesLoadBackFromTheStore)
{
    SetPointer saved = newSet();
    saved->setProperty(FormatProperty_Fontface, TestValue::Text(u"Times"), VARIANT_TRUE);
    saved->addProperty(madeProperty(FormatProperty_Fontsize, TestValue::I4(14), FormatModifier_Scale, TestValue::R8(1.5)));
    saved->setProperty(FormatProperty_LineColor, TestValue::UI4(0xFF0000FFu), VARIANT_FALSE);
    saved->setProperty(FormatProperty_LineWeight, TestValue::R8(2.25), VARIANT_TRUE);
    RecordingFormatValueStore store;
    ASSERT_EQ(saved->saveToStore(&store), S_OK);
    // One put for each property. The index 4 used further down rests on this count: the first four
    // recorded calls are puts, so the fifth is the first read.
    EXPECT_EQ(store.calls.size(), 4u);
    // saveToStore writes the base value 14 with its modifier, not the effective 21. Otherwise the
    // scale would apply again after loading, and 21 would become 31.5 before rounding.
    EXPECT_EQ(store.text(FormatProperty_Fontsize), u"3|14|2|5|1.5|False|");

    // Entries that are not texts, or do not parse, are passed over.
    store.store(FormatProperty_Bold, TestValue::I4(1));
    store.storeText(FormatProperty_Italic, u"11|maybe|0|3|0|False|");

    SetPointer loaded = newSet();
    ASSERT_EQ(loaded->loadFromStore(&store), S_OK);
    LONG count = 0;
    loaded->getCount(&count);
    // Six entries are in the store but only four arrive. The integer under bold and the text with
    // "maybe" as its flag are skipped without making the load fail.
    EXPECT_EQ(count, 4);
    for (LONG type : {FormatProperty_Fontface, FormatProperty_Fontsize, FormatProperty_LineColor,
                      FormatProperty_LineWeight})
        EXPECT_EQ(textOfType(*loaded, type), textOfType(*saved, type)) << type;
    // Loading asks the store for type numbers from 50001 up to 50015, whether or not something is
    // stored under them. Entries for types outside that range are not asked for.
    EXPECT_EQ(store.calls[4], "getValue(50001)");
    EXPECT_EQ(store.calls.back(), "getValue(50015)");

    // A store that answers nothing leaves the set as it was.
    RecordingFormatValueStore failing;
    failing.storeText(FormatProperty_Bold, u"11|True|0|3|0|True|");
    // The stored text is well formed, so only the failing read can keep the property out of the
    // set.
    failing.failGets = true;
    SetPointer untouched = newSet();
    untouched->loadFromStore(&failing);
    untouched->getCount(&count);
    EXPECT_EQ(count, 0);
}

TEST(FormatPropertiesTest, ParseTextReadsTheSixFields)
{
    SetPointer set = newSet();
    // The fields are value type, value, modifier type, type of the modifier value, modifier value
    // and enabled flag. Type numbers are VARTYPEs: 3 is VT_I4, 5 VT_R8, 8 VT_BSTR, 11 VT_BOOL and
    // 19 VT_UI4. An empty type field counts as 0, VT_EMPTY, so the 9 after it is not kept. A
    // modifier type of 99999999999 does not fit a LONG and ends at 2147483647.
    struct Case {
        const char16_t* text;
        const char* value;
        LONG modifierType;
        const char* modifier;
        VARIANT_BOOL enabled;
    } cases[] = {
        {u"3|12|0|3|0|False|", "I4 12", 0, "I4 0", 0},
        {u"5|1.5|2|5|2|True|", "R8 1.5", 2, "R8 2", -1},
        {u"8|Arial|1|8|Times|False|", "BSTR 'Arial'", 1, "BSTR 'Times'", 0},
        {u"19|4294967295|3|3|-5|True|", "UI4 4294967295", 3, "I4 -5", -1},
        {u"11|True|0|11|False|False|", "BOOL -1", 0, "BOOL 0", 0},
        // Number fields read their leading digits; none count as 0.
        {u" 3x|7|2junk||9|false|", "I4 7", 2, "EMPTY", 0},
        {u"3|7|99999999999|3|1|1|", "I4 7", 2147483647, "I4 1", -1},
        // Whatever follows the sixth field is not read.
        {u"3|7|0|3|0|False|trailing|junk", "I4 7", 0, "I4 0", 0},
    };
    for (const Case& c : cases) {
        Platform::ComBSTR text(c.text);
        VariantHolder value, modifier;
        // No case expects a modifier type of -1 or a flag of 5, so an output that was not written
        // is noticed.
        LONG modifierType = -1;
        VARIANT_BOOL enabled = 5;
        ASSERT_EQ(set->parseText(text, value.out(), &modifierType, modifier.out(), &enabled), S_OK)
            << KVXHost::narrowText(text);
        EXPECT_EQ(KVXHost::describeValue(value.get()), c.value);
        EXPECT_EQ(modifierType, c.modifierType);
        EXPECT_EQ(KVXHost::describeValue(modifier.get()), c.modifier);
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST(FormatPropertiesTest, ParseTextFailsOnAnIncompleteOrUnconvertibleText)
{
    SetPointer set = newSet();
    // The texts cover absent fields, a sixth field without its closing bar, a value or modifier
    // that does not convert to its type, a flag that is empty or no boolean, and type numbers that
    // are not accepted. 65539 is 0x10003, whose low 16 bits are 3, so the number has to be checked
    // before it is narrowed to a VARTYPE. 16387 is 0x4003, VT_BYREF with VT_I4.
    const char16_t* texts[] = {
        u"",
        u"3|12",
        u"3|12|0|3|0|False",
        u"3|abc|0|3|0|False|",
        u"3|12|0|5|x|False|",
        u"3|12|0|3|0|perhaps|",
        u"3|12|0|3|0||",
        u"65539|12|0|3|0|False|",
        u"-1|12|0|3|0|False|",
        u"16387|12|0|3|0|False|",
    };
    for (const char16_t* t : texts) {
        Platform::ComBSTR text(t);
        VariantHolder value, modifier;
        LONG modifierType = 42;
        VARIANT_BOOL enabled = 5;
        EXPECT_EQ(set->parseText(text, value.out(), &modifierType, modifier.out(), &enabled), E_FAIL)
            << KVXHost::narrowText(text);
        // Nothing half-read may reach the caller. In "3|12|0|3|0|perhaps|" five good fields come
        // before the bad one, and still all four outputs must look untouched, so they can be
        // written only after the last field has been accepted.
        EXPECT_EQ(value.vt(), VT_EMPTY);
        EXPECT_EQ(modifier.vt(), VT_EMPTY);
        EXPECT_EQ(modifierType, 42);
        EXPECT_EQ(enabled, 5);
    }
    VariantHolder value, modifier;
    LONG modifierType;
    VARIANT_BOOL enabled;
    // A null BSTR counts as an empty string by convention, and it fails here just as the empty
    // text does.
    EXPECT_EQ(set->parseText(nullptr, value.out(), &modifierType, modifier.out(), &enabled), E_FAIL);

    // The text ends at its length, even where the units after it would
    // complete the form.
    Platform::ComBSTR cut(u"3|12|0|3|0|False|", 16);
    // The whole form is 17 units long. A length of 16 cuts off the final bar, which leaves the
    // sixth field unclosed.
    EXPECT_EQ(set->parseText(cut, value.out(), &modifierType, modifier.out(), &enabled), E_FAIL);
}

TEST(FormatPropertiesTest, CopyToCarriesEveryPropertyWithItsModifier)
{
    SetPointer source = newSet();
    source->setProperty(FormatProperty_Fontface, TestValue::Text(u"Times"), VARIANT_TRUE);
    source->addProperty(madeProperty(FormatProperty_Fontsize, TestValue::I4(14), FormatModifier_Scale, TestValue::R8(1.5)));
    source->setProperty(FormatProperty_NoBorder, TestValue::Bool(-1), VARIANT_FALSE);
    SetPointer target = newSet();
    // The target already has a size, so the copy has to take its place. Appending a second one
    // would make the count 4 instead of 3 and leave the old 8 as the first answer.
    target->setProperty(FormatProperty_Fontsize, TestValue::I4(8), VARIANT_FALSE);
    ASSERT_EQ(source->copyTo(target.get()), S_OK);
    LONG count = 0;
    target->getCount(&count);
    EXPECT_EQ(count, 3);
    for (LONG type : {FormatProperty_Fontface, FormatProperty_Fontsize, FormatProperty_NoBorder})
        EXPECT_EQ(textOfType(*target, type), textOfType(*source, type)) << type;

    // Copying a set onto itself must change nothing. Emptying the target first would lose the
    // properties, and appending while walking the same list would double them.
    ASSERT_EQ(source->copyTo(source.get()), S_OK);
    source->getCount(&count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(source->copyTo(nullptr), E_POINTER);
}

TEST(FormatPropertiesTest, TheTextStyleGoesToTheSinkInOrder)
{
    SetPointer set = newSet();
    RecordingTextStyleSink defaults;
    // Even an empty set makes all six calls, with its defaults, so the sink receives a complete
    // style and not just the properties that were stored.
    ASSERT_EQ(set->copyTextStyleTo(&defaults), S_OK);
    EXPECT_EQ(defaults.calls, std::vector<std::string>({"setFontFace(Arial)", "setFontSize(12)", "setBold(0)",
                                                        "setItalic(0)", "setUnderline(0)", "setTextColor(255)"}));
    set->setProperty(FormatProperty_Fontface, TestValue::Text(u"Times"), VARIANT_TRUE);
    set->setProperty(FormatProperty_Underline, TestValue::Bool(-1), VARIANT_TRUE);
    set->setProperty(FormatProperty_TextColor, TestValue::UI4(0x00FF00FFu), VARIANT_TRUE);
    RecordingTextStyleSink sink;
    set->copyTextStyleTo(&sink);
    EXPECT_EQ(sink.fontFace, u"Times");
    EXPECT_EQ(sink.underline, -1);
    EXPECT_EQ(sink.textColor, 0x00FF00FF);
}

TEST(FormatPropertiesTest, ClearDeletesEveryPropertyOnceAndDropsParentAndTarget)
{
    SetPointer parent = newSet();
    parent->setProperty(FormatProperty_Bold, TestValue::Bool(-1), VARIANT_TRUE);
    SetPointer set = newSet();
    RecordingFormatCommandTarget target;
    set->setCommandTarget(target.asVariant());
    set->setParent(parent.get());
    FormatPropertyImp* twice = madeProperty(FormatProperty_LineStyle, TestValue::I4(1), FormatModifier_Add,
                                            TestValue::R8(1.0));
    set->addProperty(twice);
    // The same pointer is now listed twice. clear has to delete the object once, since a delete
    // for each entry would free it a second time.
    set->addProperty(twice);
    ASSERT_EQ(set->clear(), S_OK);
    LONG count = -1;
    set->getCount(&count);
    EXPECT_EQ(count, 0);
    FormatProperty* found = nullptr;
    // The set had no bold property of its own and could answer this type only through its parent,
    // so the failure shows that the link to the parent is gone.
    EXPECT_EQ(set->getProperty(FormatProperty_Bold, &found), E_FAIL);
    set->refreshAllCommands();
    // With a target still attached, refreshing an empty set would send disabling calls, so an
    // empty record means the target was dropped.
    EXPECT_TRUE(target.calls.empty());
}

TEST(FormatPropertiesTest, TheSetElementHoldsEachPropertyAndStopsAtAFailingOne)
{
    SetPointer set = newSet();
    set->addProperty(madeProperty(FormatProperty_Bold, TestValue::Bool(-1)));
    // The comparison covers the whole element, which also shows that the second argument, 0x1234,
    // leaves no trace in the output.
    EXPECT_EQ(writeXML([&](VARIANT s) { EXPECT_EQ(set->serialize(s, 0x1234), S_OK); }),
              "<FormatProperties Guid=\"{A10D0A88-7D86-45B3-B4D8-B92AB957C933}\">"
              "<FormatProperty Guid=\"{617C964C-2237-48D7-BE44-6E6BFE882316}\" Type=\"50003\" Name=\"NONE\""
              " Enabled=\"false\" BoolValue=\"true\" ModifierType=\"0\" ModifierIntVal=\"0\"/>"
              "</FormatProperties>");

    VARIANT shortValue;
    VariantInit(&shortValue);
    // VT_I2 is not among the value types that a property can write, so this property takes its
    // value without complaint and fails only when it is serialized.
    shortValue.vt = VT_I2;
    FormatPropertyImp* failing = FormatPropertyImp::create();
    failing->setValue(shortValue);
    set->addProperty(failing);
    set->addProperty(madeProperty(FormatProperty_Italic, TestValue::Bool(-1)));
    std::string xml = writeXML([&](VARIANT s) { EXPECT_EQ(set->serialize(s, 0), S_OK); });
    // 50004 is the type of the italic property, which was added after the failing one. Its absence
    // shows that writing ends at the first failure, although serialize still reports S_OK for the
    // set.
    EXPECT_EQ(xml.find("50004"), std::string::npos);
    // These 21 characters are the end of the last property element and the closing tag of the set.
    // The failure therefore leaves both elements closed and the XML well formed.
    EXPECT_EQ(xml.substr(xml.size() - 21), "/></FormatProperties>");

    VARIANT wrong = TestValue::I4(0);
    EXPECT_EQ(set->serialize(wrong, 0), E_FAIL);
    EXPECT_EQ(writeXML([&](VARIANT s) {
                  // The pointer in the variant is still good; only the added VT_VARIANT makes it
                  // unacceptable. The check has to come before the element is begun, because the
                  // output must stay empty.
                  s.vt = VT_BYREF | VT_VARIANT;
                  EXPECT_EQ(set->serialize(s, 0), E_FAIL);
              }),
              "");
}
