/*
 * Answers the calls of a format command target, a value store and a text style sink out of plain
 * members, adding a line to the object's own call list for each interface call. A test can set up
 * or look into the value store through store, storeText, stored and text, which leave no line. The
 * store owns its variants: store copies values in, getValue copies them out, and the destructor
 * releases them.
 */
#include "host/FormatPropertyHost.h"

#include "host/Recording.h"

namespace KVXHost {

std::string narrowText(BSTR text)
{
    return textOf(text);
}

std::string describeValue(const VARIANT& value)
{
    return describe(value);
}

HRESULT RecordingFormatCommandTarget::sendCommand(BSTR verb, BSTR commandName, VARIANT value)
{
    calls.push_back("sendCommand(" + narrowText(verb) + ", " + narrowText(commandName) + ", " +
                    describeValue(value) + ")");
    return S_OK;
}

HRESULT RecordingFormatCommandTarget::updateControls(LONG which)
{
    calls.push_back("updateControls(" + std::to_string(which) + ")");
    return S_OK;
}

HRESULT RecordingFormatCommandTarget::getWindow(VARIANT* window)
{
    calls.push_back("getWindow");
    // Overwrites the variant without releasing it, so the caller must pass one that owns nothing.
    // The handle itself then travels in byref, not a pointer to it.
    VariantInit(window);
    window->vt = VT_BYREF;
    window->byref = _window;
    return S_OK;
}

HRESULT RecordingFormatCommandTarget::setCommandEnabled(BSTR commandName, VARIANT_BOOL enabled)
{
    calls.push_back("setCommandEnabled(" + narrowText(commandName) + ", " + std::to_string(enabled) + ")");
    return S_OK;
}

VARIANT RecordingFormatCommandTarget::asVariant()
{
    VARIANT target;
    VariantInit(&target);
    target.vt = VT_BYREF;
    // The cast fixes which base pointer goes into the untyped field, so a receiver must cast back
    // to exactly this interface. The variant only borrows the object.
    target.byref = static_cast<QvFormatCommandTarget*>(this);
    return target;
}

RecordingFormatValueStore::~RecordingFormatValueStore()
{
    for (auto& entry : _values)
        VariantClear(&entry.second);
}

HRESULT RecordingFormatValueStore::getValue(LONG type, VARIANT* value)
{
    calls.push_back("getValue(" + std::to_string(type) + ")");
    auto found = _values.find(type);
    // The call is already noted here, so failed gets show in the list too; the caller's variant
    // stays untouched.
    if (failGets || found == _values.end())
        return E_FAIL;
    VariantInit(value);
    return VariantCopy(value, &found->second);
}

HRESULT RecordingFormatValueStore::putValue(LONG type, const VARIANT* value)
{
    calls.push_back("putValue(" + std::to_string(type) + ", " + describeValue(*value) + ")");
    // A refused put is recorded but leaves the earlier value in place.
    if (failPuts)
        return E_FAIL;
    store(type, *value);
    return S_OK;
}

void RecordingFormatValueStore::store(LONG type, const VARIANT& value)
{
    // A new slot is value-initialised: VT_EMPTY.
    VariantCopy(&_values[type], &value);
}

void RecordingFormatValueStore::storeText(LONG type, const std::u16string& text)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // store makes its own copy of the string, so the local one has to be freed below.
    store(type, value);
    VariantClear(&value);
}

const VARIANT* RecordingFormatValueStore::stored(LONG type) const
{
    // Map nodes do not move, so the returned pointer outlasts the storing of other types; storing
    // this type again changes the value behind it.
    auto found = _values.find(type);
    return found == _values.end() ? nullptr : &found->second;
}

std::u16string RecordingFormatValueStore::text(LONG type) const
{
    const VARIANT* value = stored(type);
    if (!value || value->vt != VT_BSTR || !value->bstrVal)
        return std::u16string();
    // The length comes from the BSTR, so zero units inside the text are kept.
    return std::u16string(value->bstrVal, SysStringLen(value->bstrVal));
}

HRESULT RecordingTextStyleSink::setFontFace(BSTR face)
{
    // SysStringLen gives 0 for a null BSTR, so a null face is kept as empty text.
    fontFace.assign(face ? face : u"", SysStringLen(face));
    calls.push_back("setFontFace(" + narrowText(face) + ")");
    return S_OK;
}

namespace {

// Keeps the number the sink was given and notes the call.
template <class Number>
HRESULT keep(std::vector<std::string>& calls, const char* call, Number& field, Number value)
{
    field = value;
    // A VARIANT_BOOL is written as its number: VARIANT_TRUE gives "setBold(-1)".
    calls.push_back(std::string(call) + "(" + std::to_string(value) + ")");
    return S_OK;
}

} // namespace

HRESULT RecordingTextStyleSink::setFontSize(LONG size)
{
    return keep(calls, "setFontSize", fontSize, size);
}

HRESULT RecordingTextStyleSink::setBold(VARIANT_BOOL value)
{
    return keep(calls, "setBold", bold, value);
}

HRESULT RecordingTextStyleSink::setItalic(VARIANT_BOOL value)
{
    return keep(calls, "setItalic", italic, value);
}

HRESULT RecordingTextStyleSink::setUnderline(VARIANT_BOOL value)
{
    return keep(calls, "setUnderline", underline, value);
}

HRESULT RecordingTextStyleSink::setTextColor(LONG color)
{
    return keep(calls, "setTextColor", textColor, color);
}

} // namespace KVXHost
