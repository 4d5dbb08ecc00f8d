/*
 * Keeps a list of format properties, lets a set inherit from a parent, and connects both to the
 * host's controls, a value store and markup. Nearly all reading goes through getProperty, which
 * merges the parent's value into the own property; the typed getters then convert the result or
 * fall back to a default. Text forms carry properties between sets and to and from the store. A
 * control's command changes one property and then refreshes all controls through the command
 * target. The parent and the target are borrowed pointers, while clear deletes the properties.
 */
#include "QuillsetEditor/FormatProperties.h"

#include "QuillsetEditor/FormatValueText.h"
#include "QuillsetEditor/VariantHolder.h"

#include "kvx/package/writer/XMLSerializer.h"
#include "platform/com/Bstr.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// The types must stay consecutive between these two, as they index kCommandNames and drive the
// loops over all types.
const LONG kFirstType = FormatProperty_Fontface;
const LONG kLastType = FormatProperty_NoTransparency;
// Control ids 1501 to 1515 stand for the types 50001 to 50015.
const LONG kControlIdToType = 48500;

// By type from 50001.
const char16_t* const kCommandNames[] = {
    u"FONT",      u"FONTSIZE",  u"BOLD",       u"ITALICS",    u"UNDERLINE",
    u"TEXTALIGNMENT", u"TEXTCOLOR", u"LINECOLOR", u"FILLCOLOR",  u"LINEWEIGHT",
    u"LINESTYLE", u"ARROWHEADSTYLE", u"NOFILL", u"NOBORDER", u"NOTRANSPARENCY",
};

// The weights the host's line-weight control offers, by index.
const double kLineWeights[] = {0.0, 0.25, 0.5, 0.75, 1.0, 1.5, 2.25, 3.0, 4.5, 6.0, 10.0, 20.0};
const LONG kLineWeightCount = sizeof kLineWeights / sizeof kLineWeights[0];

// Split into bytes from the top, 255 is 0, 0, 0, 255 and the fill default is 255, 255, 255, 0. As
// a signed LONG the fill default is -256.
const LONG kDefaultColor = 255;
const LONG kDefaultFillColor = static_cast<LONG>(0xFFFFFF00u);

Platform::ComBSTR commandNameOf(LONG type)
{
    // The range check guards the table index: 50003 gives index 2, "BOLD", and a type outside the
    // range gives an empty name.
    if (type < kFirstType || type > kLastType)
        return Platform::ComBSTR(u"");
    return Platform::ComBSTR(kCommandNames[type - kFirstType]);
}

// The value a stored modifier applies to when the set has no property of
// its type.
void defaultValue(LONG type, VARIANT* value)
{
    // The variant type chosen here matters as much as the value, since it goes into the stored
    // text. A type that is not listed leaves the variant empty.
    VariantInit(value);
    switch (type) {
    case FormatProperty_Fontsize:
        value->vt = VT_I4;
        value->lVal = 12;
        break;
    case FormatProperty_Bold:
    case FormatProperty_Italic:
    case FormatProperty_Underline:
    case FormatProperty_NoBorder:
        value->vt = VT_BOOL;
        value->boolVal = VARIANT_FALSE;
        break;
    case FormatProperty_TextColor:
    case FormatProperty_LineColor:
    case FormatProperty_FillColor:
        value->vt = VT_UI4;
        value->ulVal = kDefaultColor;
        break;
    case FormatProperty_LineWeight:
        value->vt = VT_R8;
        value->dblVal = 0.0;
        break;
    case FormatProperty_NoFill:
    case FormatProperty_NoTransparency:
        value->vt = VT_BOOL;
        value->boolVal = VARIANT_TRUE;
        break;
    case FormatProperty_Fontface:
    case FormatProperty_TextAlignment:
    case FormatProperty_LineStyle:
    case FormatProperty_ArrowStyle:
        value->vt = VT_I4;
        value->lVal = 0;
        break;
    default:
        break;
    }
}

LONG lineWeightIndex(double weight)
{
    // The comparison is exact, which works for weights taken from the table: 1.5 gives 5. A weight
    // such as 1.3 gives -1, meaning no entry.
    for (LONG i = 0; i < kLineWeightCount; ++i) {
        if (kLineWeights[i] == weight)
            return i;
    }
    return -1;
}

// A parsed text form applied to a set: its value and enabled through
// setProperty, its modifier on the property the set then answers.
void applyParsed(FormatProperties& target, LONG type, const VARIANT& value, VARIANT_BOOL enabled,
                 LONG modifierType, const VARIANT& modifierValue)
{
    // The value goes first because setProperty creates the property when the set has none; only
    // then is there one to take the modifier. In a set with a parent, the getProperty call also
    // replaces the value just set by the inherited one, and fails if the parent has no such type.
    if (FAILED(target.setProperty(type, value, enabled)))
        return;
    FormatProperty* property = nullptr;
    if (FAILED(target.getProperty(type, &property)) || !property)
        return;
    property->setModifierType(modifierType);
    property->setModifierValue(modifierValue);
}

// Reads a text form and applies it to the set; false when it does not parse.
bool applyText(FormatProperties& target, LONG type, BSTR text)
{
    VariantHolder value, modifierValue;
    LONG modifierType;
    VARIANT_BOOL enabled;
    // All four parts are parsed before the set is touched, so a bad text changes nothing.
    if (FAILED(target.parseText(text, value.out(), &modifierType, modifierValue.out(), &enabled)))
        return false;
    applyParsed(target, type, value.get(), enabled, modifierType, modifierValue.get());
    return true;
}

// Holds the lookup flag up for one call and lowers it on every way out, including an exception. It
// lowers to false rather than to the earlier value, so it may only be made while the flag is down.
class LookupScope {
public:
    explicit LookupScope(bool& flag) : _flag(flag) { _flag = true; }
    ~LookupScope() { _flag = false; }

private:
    bool& _flag;
};

} // namespace

// Looks in this set alone, not in the parent. If two properties have the same type, the first one
// added wins.
FormatProperty* FormatPropertiesImp::_ownProperty(LONG type)
{
    for (FormatProperty* property : _properties) {
        LONG t;
        if (SUCCEEDED(property->getType(&t)) && t == type)
            return property;
    }
    return nullptr;
}

HRESULT FormatPropertiesImp::onCommand(UINT, WPARAM wParam, LPARAM lParam, void*)
{
    // The low word holds the control id: 1503 plus 48500 is type 50003. Ids outside the range are
    // left alone and still answer S_OK.
    LONG id = LOWORD(wParam);
    LONG type = id + kControlIdToType;
    if (type < kFirstType || type > kLastType)
        return S_OK;
    // Without an own property this answers the parent's object, so the command then changes the
    // value in the parent set.
    FormatProperty* property = nullptr;
    if (FAILED(getProperty(type, &property)) || !property)
        return S_OK;
    // Focus moves to the target's window before the value is applied.
    if (_commandTarget) {
        VariantHolder window;
        if (SUCCEEDED(_commandTarget->getWindow(window.out())))
            SetFocus(static_cast<HWND>(window.get().byref));
    }
    // One change can affect what other controls show, so all are refreshed, but only if the
    // property took the value.
    if (applyCommandValue(property, type, lParam))
        refreshAllCommands();
    return S_OK;
}

HRESULT FormatPropertiesImp::refreshAllCommands()
{
    for (LONG type = kFirstType; type <= kLastType; ++type)
        refreshCommand(type);
    return S_OK;
}

HRESULT FormatPropertiesImp::setParent(FormatProperties* parent)
{
    // The parent is not owned and must outlive this link, which ends with clear or another
    // setParent. Own properties without a modifier leave the list, since a lookup would overwrite
    // their value with the parent's anyway. This happens for a null parent too.
    _parent = parent;
    _properties.erase(std::remove_if(_properties.begin(), _properties.end(),
                                     [](FormatProperty* property) {
                                         LONG modifierType;
                                         return SUCCEEDED(property->getModifierType(&modifierType)) &&
                                                modifierType == FormatModifier_None;
                                     }),
                      _properties.end());
    return S_OK;
}

HRESULT FormatPropertiesImp::setProperty(LONG type, VARIANT value, VARIANT_BOOL enabled)
{
    // An existing property is updated in place and keeps its modifier. If setEnabled fails, the
    // new value stays set.
    if (FormatProperty* own = _ownProperty(type))
        return FAILED(own->setValue(value)) || FAILED(own->setEnabled(enabled)) ? E_FAIL : S_OK;
    std::unique_ptr<FormatPropertyImp> fresh(FormatPropertyImp::create());
    if (!fresh)
        return E_FAIL;
    Platform::ComBSTR name = commandNameOf(type);
    if (FAILED(fresh->setType(type)) || FAILED(fresh->setValue(value)) || FAILED(fresh->setName(name)) ||
        FAILED(fresh->setEnabled(enabled)))
        return E_FAIL;
    // The list takes the pointer before the local owner lets go, so a throwing push_back does not
    // leak it.
    _properties.push_back(fresh.get());
    fresh.release();
    return S_OK;
}

// Writes a modifier to the store without changing this set. A temporary property gets the own
// value, or the type's default, together with the modifier, and its text form is stored under the
// type, where loadFromStore finds it. The parent's value is not consulted.
HRESULT FormatPropertiesImp::storeModifier(LONG type, LONG modifierType, VARIANT modifierValue,
                                           QvFormatValueStore* store)
{
    if (!store)
        return E_POINTER;
    std::unique_ptr<FormatPropertyImp> entry(FormatPropertyImp::create());
    if (!entry)
        return E_FAIL;
    VariantHolder value;
    if (FormatProperty* own = _ownProperty(type)) {
        if (FAILED(own->getValue(value.out())))
            return E_FAIL;
    } else {
        defaultValue(type, value.out());
    }
    Platform::ComBSTR name = commandNameOf(type);
    Platform::ComBSTR text;
    // The entry is stored as disabled whatever the own property says.
    if (FAILED(entry->setType(type)) || FAILED(entry->setValue(value.get())) || FAILED(entry->setName(name)) ||
        FAILED(entry->setEnabled(VARIANT_FALSE)) || FAILED(entry->setModifierType(modifierType)) ||
        FAILED(entry->setModifierValue(modifierValue)) || FAILED(entry->toText(text.put())))
        return E_FAIL;
    VariantHolder stored;
    stored.get().vt = VT_BSTR;
    // The string now belongs to the holder, so it is not freed twice.
    stored.get().bstrVal = text.detach();
    return FAILED(store->putValue(type, stored.out())) ? E_FAIL : S_OK;
}

HRESULT FormatPropertiesImp::getProperty(LONG type, FormatProperty** property)
{
    // A second entry during a lookup means the parent chain leads back to this set. It fails there
    // instead of recursing without end.
    if (_lookingUp)
        return E_FAIL;
    LookupScope scope(_lookingUp);
    FormatProperty* inherited = nullptr;
    if (_parent) {
        // The parent is asked first and must have the type. If it fails, the lookup fails even
        // when this set has its own property of that type.
        HRESULT hr = _parent->getProperty(type, &inherited);
        if (FAILED(hr))
            return hr;
        if (!inherited)
            return E_FAIL;
    }
    FormatProperty* own = _ownProperty(type);
    if (own && inherited) {
        // The own property's modifier now applies to the parent's value.
        VariantHolder value;
        VARIANT_BOOL enabled;
        // This lookup writes: the own property's value and enabled state are replaced by the
        // parent's each time, so later changes in the parent come through. Its modifier stays.
        if (FAILED(inherited->getValue(value.out())) || FAILED(inherited->getEnabled(&enabled)) ||
            FAILED(own->setValue(value.get())) || FAILED(own->setEnabled(enabled)))
            return E_FAIL;
    }
    if (!own && !inherited)
        return E_FAIL;
    *property = own ? own : inherited;
    return S_OK;
}

// Counts own properties only, and caps the size so that it fits a LONG.
HRESULT FormatPropertiesImp::getCount(LONG* count)
{
    *count = static_cast<LONG>(std::min<size_t>(_properties.size(), INT32_MAX));
    return S_OK;
}

HRESULT FormatPropertiesImp::getPropertyAt(LONG index, FormatProperty** property)
{
    // The negative test must come before the cast, which would turn -1 into a huge index. The
    // property is answered as it stands, without bringing in the parent's value.
    if (index < 0 || static_cast<size_t>(index) >= _properties.size())
        return E_FAIL;
    *property = _properties[static_cast<size_t>(index)];
    return S_OK;
}

HRESULT FormatPropertiesImp::loadFromStore(QvFormatValueStore* store)
{
    if (!store)
        return E_POINTER;
    // Types with no entry, an entry that is not a string or a text that does not parse are passed
    // over, and the rest still load.
    for (LONG type = kFirstType; type <= kLastType; ++type) {
        VariantHolder stored;
        if (SUCCEEDED(store->getValue(type, stored.out())) && stored.vt() == VT_BSTR)
            applyText(*this, type, stored.get().bstrVal);
    }
    return S_OK;
}

HRESULT FormatPropertiesImp::saveToStore(QvFormatValueStore* store)
{
    if (!store)
        return E_POINTER;
    // The loop runs over a copy of the list, so a change to the list during putValue does not
    // upset the iteration.
    const std::vector<FormatProperty*> properties = _properties;
    for (FormatProperty* property : properties) {
        LONG type;
        VariantHolder text;
        if (FAILED(property->getType(&type)) || FAILED(property->toText(&text.get().bstrVal)))
            continue;
        // The type is set only after toText succeeds; until then the holder does not count as
        // owning a string.
        text.get().vt = VT_BSTR;
        store->putValue(type, text.out());
    }
    return S_OK;
}

// Answers the value after inheritance, in the type the caller wants. The enabled state plays no
// part: a disabled property still gives its value.
HRESULT FormatPropertiesImp::_effectiveValue(LONG type, VARTYPE wanted, VARIANT* value)
{
    FormatProperty* property = nullptr;
    HRESULT hr = getProperty(type, &property);
    if (FAILED(hr))
        return hr;
    VariantHolder effective;
    if (!property || FAILED(property->getValue(effective.out())))
        return E_FAIL;
    // Colours travel as either 32-bit type; their bits are kept.
    if (effective.vt() == wanted || (wanted == VT_I4 && effective.vt() == VT_UI4)) {
        *value = effective.get();
        // The bits are relabelled, so an unsigned 0xFFFFFF00 arrives as -256. Resetting the holder
        // in the next step hands over any string, which would otherwise be freed while the caller
        // still uses it.
        value->vt = wanted;
        VariantInit(effective.out());
        return S_OK;
    }
    // Any other type is converted, never read as a member it does not hold.
    return FAILED(VariantChangeType(value, &effective.get(), VARIANT_ALPHABOOL, wanted)) ? E_FAIL : S_OK;
}

// Any failure, from a missing property to a value that cannot be converted, ends in the fallback.
LONG FormatPropertiesImp::_longOr(LONG type, LONG fallback)
{
    VariantHolder value;
    return SUCCEEDED(_effectiveValue(type, VT_I4, value.out())) ? value.get().lVal : fallback;
}

VARIANT_BOOL FormatPropertiesImp::_booleanOr(LONG type, VARIANT_BOOL fallback)
{
    VariantHolder value;
    return SUCCEEDED(_effectiveValue(type, VT_BOOL, value.out())) ? value.get().boolVal : fallback;
}

// Splits a colour into its four bytes, highest first. The unsigned type keeps the top shift from
// spreading the sign: 0xFFFFFF00 gives 255, 255, 255, 0, not -1 for the first.
void FormatPropertiesImp::_components(LONG type, LONG fallback, LONG* first, LONG* second, LONG* third,
                                      LONG* fourth)
{
    VariantHolder value;
    uint32_t color = SUCCEEDED(_effectiveValue(type, VT_I4, value.out())) ? value.get().ulVal : static_cast<uint32_t>(fallback);
    *first = static_cast<LONG>(color >> 24);
    *second = static_cast<LONG>(color >> 16 & 0xFF);
    *third = static_cast<LONG>(color >> 8 & 0xFF);
    *fourth = static_cast<LONG>(color & 0xFF);
}

HRESULT FormatPropertiesImp::getFontFace(BSTR* face)
{
    VariantHolder value;
    if (SUCCEEDED(_effectiveValue(FormatProperty_Fontface, VT_BSTR, value.out()))) {
        *face = value.get().bstrVal;
        // The string passes to the caller, who frees it; the fallback is a fresh string too, so
        // both cases are freed the same way.
        VariantInit(value.out());
    } else {
        *face = SysAllocString(u"Arial");
    }
    return S_OK;
}

// Like the other getters with a fallback, this one answers S_OK even when the set has no such
// property.
HRESULT FormatPropertiesImp::getFontSize(LONG* size)
{
    *size = _longOr(FormatProperty_Fontsize, 12);
    return S_OK;
}

HRESULT FormatPropertiesImp::getBold(VARIANT_BOOL* bold)
{
    *bold = _booleanOr(FormatProperty_Bold, VARIANT_FALSE);
    return S_OK;
}

HRESULT FormatPropertiesImp::getItalic(VARIANT_BOOL* italic)
{
    *italic = _booleanOr(FormatProperty_Italic, VARIANT_FALSE);
    return S_OK;
}

HRESULT FormatPropertiesImp::getUnderline(VARIANT_BOOL* underline)
{
    *underline = _booleanOr(FormatProperty_Underline, VARIANT_FALSE);
    return S_OK;
}

// Unlike its neighbours this getter can fail, and it then leaves both outputs unset. Each output
// is -1, 0 or 1: cell 5 gives horizontal 5 % 3 - 1 = 1 and vertical 5 / 3 - 1 = 0.
HRESULT FormatPropertiesImp::getTextAlignment(LONG* horizontal, LONG* vertical)
{
    VariantHolder value;
    HRESULT hr = _effectiveValue(FormatProperty_TextAlignment, VT_I4, value.out());
    if (FAILED(hr))
        return hr;
    // A cell of a three-by-three grid, row by row; nothing else is an answer.
    uint32_t cell = value.get().ulVal;
    // The value is held unsigned, so this one test also turns away negative numbers.
    if (cell > 8)
        return E_FAIL;
    *horizontal = static_cast<LONG>(cell % 3) - 1;
    *vertical = static_cast<LONG>(cell / 3) - 1;
    return S_OK;
}

// Gives the stored number as it is, without the range check of getTextAlignment.
HRESULT FormatPropertiesImp::getTextAlignmentValue(LONG* alignment)
{
    *alignment = _longOr(FormatProperty_TextAlignment, 0);
    return S_OK;
}

HRESULT FormatPropertiesImp::getTextColor(LONG* color)
{
    *color = _longOr(FormatProperty_TextColor, kDefaultColor);
    return S_OK;
}

HRESULT FormatPropertiesImp::getTextColorComponents(LONG* first, LONG* second, LONG* third, LONG* fourth)
{
    _components(FormatProperty_TextColor, kDefaultColor, first, second, third, fourth);
    return S_OK;
}

HRESULT FormatPropertiesImp::getLineColor(LONG* color)
{
    *color = _longOr(FormatProperty_LineColor, kDefaultColor);
    return S_OK;
}

HRESULT FormatPropertiesImp::getLineColorComponents(LONG* first, LONG* second, LONG* third, LONG* fourth)
{
    _components(FormatProperty_LineColor, kDefaultColor, first, second, third, fourth);
    return S_OK;
}

// The fallback differs from the 255 that defaultValue gives a stored modifier for this type.
HRESULT FormatPropertiesImp::getFillColor(LONG* color)
{
    *color = _longOr(FormatProperty_FillColor, kDefaultFillColor);
    return S_OK;
}

HRESULT FormatPropertiesImp::getFillColorComponents(LONG* first, LONG* second, LONG* third, LONG* fourth)
{
    // The components' default is not that of the colour itself.
    _components(FormatProperty_FillColor, 0, first, second, third, fourth);
    return S_OK;
}

HRESULT FormatPropertiesImp::getLineWeight(double* weight)
{
    VariantHolder value;
    *weight = SUCCEEDED(_effectiveValue(FormatProperty_LineWeight, VT_R8, value.out())) ? value.get().dblVal : 0.0;
    return S_OK;
}

HRESULT FormatPropertiesImp::getLineStyle(LONG* style)
{
    *style = _longOr(FormatProperty_LineStyle, 0);
    return S_OK;
}

HRESULT FormatPropertiesImp::getArrowStyle(LONG* style)
{
    *style = _longOr(FormatProperty_ArrowStyle, 0);
    return S_OK;
}

// Without a property the answer is true, meaning no fill, so an empty set draws none unless told
// otherwise.
HRESULT FormatPropertiesImp::getNoFill(VARIANT_BOOL* noFill)
{
    *noFill = _booleanOr(FormatProperty_NoFill, VARIANT_TRUE);
    return S_OK;
}

HRESULT FormatPropertiesImp::getNoBorder(VARIANT_BOOL* noBorder)
{
    *noBorder = _booleanOr(FormatProperty_NoBorder, VARIANT_FALSE);
    return S_OK;
}

HRESULT FormatPropertiesImp::getNoTransparency(VARIANT_BOOL* noTransparency)
{
    *noTransparency = _booleanOr(FormatProperty_NoTransparency, VARIANT_TRUE);
    return S_OK;
}

// Depends only on the text, and neither reads nor changes the set.
HRESULT FormatPropertiesImp::parseText(BSTR text, VARIANT* value, LONG* modifierType, VARIANT* modifierValue,
                                       VARIANT_BOOL* enabled)
{
    return parseFormatText(text, value, modifierType, modifierValue, enabled);
}

HRESULT FormatPropertiesImp::copyTextStyleTo(QvTextStyleSink* sink)
{
    if (!sink)
        return E_POINTER;
    Platform::ComBSTR face;
    LONG size, color;
    VARIANT_BOOL bold, italic, underline;
    // The results need no check, because these six getters fill their output with a fallback when
    // a property is missing.
    getFontFace(face.put());
    getFontSize(&size);
    getBold(&bold);
    getItalic(&italic);
    getUnderline(&underline);
    getTextColor(&color);
    sink->setFontFace(face);
    sink->setFontSize(size);
    sink->setBold(bold);
    sink->setItalic(italic);
    sink->setUnderline(underline);
    sink->setTextColor(color);
    return S_OK;
}

// Copies through the text form, so the other set gets property objects of its own, modifiers
// included. Types it already has are overwritten and the rest of its properties stay. Inherited
// properties are not copied.
HRESULT FormatPropertiesImp::copyTo(FormatProperties* other)
{
    if (!other)
        return E_POINTER;
    // The other set may be this one, and may grow while the copy runs.
    const std::vector<FormatProperty*> properties = _properties;
    for (FormatProperty* property : properties) {
        Platform::ComBSTR text;
        LONG type;
        if (SUCCEEDED(property->toText(text.put())) && SUCCEEDED(property->getType(&type)))
            applyText(*other, type, text);
    }
    return S_OK;
}

HRESULT FormatPropertiesImp::setCommandTarget(VARIANT target)
{
    // A wrong argument leaves the earlier target in place.
    if (target.vt != VT_BYREF || !target.byref)
        return E_FAIL;
    // Borrowed, not owned: it must stay alive until it is replaced or clear drops it.
    _commandTarget = static_cast<QvFormatCommandTarget*>(target.byref);
    return S_OK;
}

// Ends the life of every property in the list, so pointers obtained earlier from getProperty or
// getPropertyAt are dangling afterwards.
HRESULT FormatPropertiesImp::clear()
{
    _parent = nullptr;
    _commandTarget = nullptr;
    // A property added twice is deleted once.
    std::vector<FormatProperty*> held;
    // The list is emptied before the deletes, so the set never shows a deleted property.
    held.swap(_properties);
    // unique removes only neighbours, so equal pointers must first be sorted together.
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    for (FormatProperty* property : held)
        delete property;
    return S_OK;
}

bool FormatPropertiesImp::applyCommandValue(FormatProperty* property, LONG type, LONG_PTR value)
{
    VariantHolder current;
    if (FAILED(property->getValue(current.out())))
        return false;
    VariantHolder next;
    VARIANT& v = next.get();
    // The property's present type decides how the control's number is read, and the new value
    // keeps that type.
    v.vt = current.vt();
    switch (current.vt()) {
    case VT_I4:
    case VT_UI4:
        v.ulVal = static_cast<ULONG>(value);
        break;
    case VT_R8:
        // A line-weight control sends an index: 5 becomes 1.5, while 12 is past the table and
        // becomes 0.0. Other properties of type double also get 0.0.
        v.dblVal = type == FormatProperty_LineWeight && value >= 0 && value < kLineWeightCount
                       ? kLineWeights[value]
                       : 0.0;
        break;
    case VT_BSTR: {
        // The control hands over its text by pointer, at full pointer width.
        const OLECHAR* text = reinterpret_cast<const OLECHAR*>(value);
        // The text is copied, so the control's buffer need not outlive the call. A null pointer
        // gives a null string.
        v.bstrVal = text ? SysAllocString(text) : nullptr;
        break;
    }
    case VT_BOOL:
        v.boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    default:
        // Takes back the type set above, because no matching member was filled and the holder must
        // not try to free one.
        v.vt = VT_EMPTY;
        return false;
    }
    return SUCCEEDED(property->setValue(v));
}

HRESULT FormatPropertiesImp::refreshCommand(LONG type)
{
    refreshCommandWith(type, nullptr);
    return S_OK;
}

void FormatPropertiesImp::refreshCommandWith(LONG type, FormatProperty* property)
{
    // Without a target there is nobody to tell; the set itself works without one.
    if (!_commandTarget)
        return;
    // A property passed in is used as it is; a null one is looked up, which includes the parent.
    if (!property && FAILED(getProperty(type, &property)))
        property = nullptr;
    if (!property) {
        // With no property to ask for its name, the name comes from the type.
        _commandTarget->setCommandEnabled(commandNameOf(type), VARIANT_FALSE);
        return;
    }
    Platform::ComBSTR name;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    property->getName(name.put());
    property->getEnabled(&enabled);
    // The enabled state goes out before the value is read, so it reaches the control even when the
    // value cannot be sent.
    _commandTarget->setCommandEnabled(name, enabled);

    VariantHolder value, command;
    if (FAILED(property->getValue(value.out())))
        return;
    VARIANT& c = command.get();
    switch (value.vt()) {
    case VT_I4:
        c.vt = VT_I4;
        c.lVal = value.get().lVal;
        break;
    case VT_R8:
        c.vt = VT_I4;
        // The reverse of applyCommandValue: the control gets an index, so 1.5 goes out as 5 and a
        // weight outside the table as -1.
        c.lVal = lineWeightIndex(value.get().dblVal);
        break;
    case VT_BSTR:
        if (FAILED(VariantCopy(&c, &value.get())))
            return;
        break;
    case VT_BOOL:
        c.vt = VT_I4;
        // Only VARIANT_TRUE itself, which is -1, counts as set; the control gets 1 or 0.
        c.lVal = value.get().boolVal == VARIANT_TRUE ? 1 : 0;
        break;
    case VT_UI4:
        c.vt = VT_UI4;
        c.ulVal = value.get().ulVal;
        break;
    default:
        return;
    }
    _commandTarget->sendCommand(Platform::ComBSTR(u"SETVALUE"), name, c);
    // Follows the value, so that the controls update with the new state.
    _commandTarget->updateControls(-1);
}

const char16_t ObjectFormatPropertiesImp::kProxyClassId[] = u"{A10D0A88-7D86-45B3-B4D8-B92AB957C933}";

// Answers null when memory runs out instead of throwing, so each caller must test the result.
ObjectFormatPropertiesImp* ObjectFormatPropertiesImp::create()
{
    return new (std::nothrow) ObjectFormatPropertiesImp();
}

// On success the set owns the property and clear will delete it; on failure it stays the caller's.
// The type is not compared with those already held.
HRESULT ObjectFormatPropertiesImp::addProperty(FormatProperty* property)
{
    if (!property)
        return E_POINTER;
    _properties.push_back(property);
    return S_OK;
}

HRESULT ObjectFormatPropertiesImp::serialize(VARIANT serializer, LONG)
{
    // The test is for VT_BYREF alone, as serializerArgument builds it, since the pointer is then
    // cast without any further check.
    if (serializer.vt != VT_BYREF || !serializer.byref)
        return E_FAIL;
    KVXToolkit::KVXXMLSerializer& out = *static_cast<KVXToolkit::KVXXMLSerializer*>(serializer.byref);
    out.startElement("FormatProperties");
    // Attributes belong to the start tag, so this must come before any property writes its own
    // element.
    out.addAttribute("Guid", KVXCore::KVXString(kProxyClassId));
    for (FormatProperty* property : _properties) {
        // A property that fails ends the list, but the set's element is still closed below so that
        // the tags balance, and the answer is S_OK.
        if (FAILED(property->serialize(serializer)))
            break;
    }
    out.endElement();
    return S_OK;
}
