// Reads arbitrary bytes as markup into format-property sets, writes them
// back and reads that again, then drives every operation of the sets and
// their properties over what was read: what the system writes must always
// read back to the same document, and no value read from markup may lead
// to a crash, a leak or an undefined conversion.
#include "QuillsetEditor/FormatMarkup.h"
#include "QuillsetEditor/VariantHolder.h"
#include "host/FormatPropertyHost.h"
#include "kvx/package/writer/XMLSerializer.h"
#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Exception.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>


namespace {

typedef std::vector<ObjectFormatProperties*> Sets;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

std::string write(const Sets& sets)
{
    KVXCore::KVXBufferOutputStream out(4096, 0);
    KVXToolkit::KVXXMLSerializer serializer(nullptr);
    serializer.attach(&out);
    VARIANT target = serializerArgument(serializer);
    serializer.startElement("Markup");
    for (ObjectFormatProperties* set : sets)
        require(SUCCEEDED(set->serialize(target, 0)));
    serializer.endElement();
    serializer.releaseStream();
    return std::string(reinterpret_cast<const char*>(out.buffer()), out.bytes());
}

Sets read(const std::string& document)
{
    KVXCore::KVXBufferInputStream in(document.data(), document.size());
    try {
        return readFormatMarkup(in);
    } catch (const KVXCore::KVXException&) {
        std::abort();
    }
}

std::vector<FormatProperty*> propertiesOf(FormatProperties& set)
{
    std::vector<FormatProperty*> properties;
    LONG count = 0;
    set.getCount(&count);
    for (LONG i = 0; i < count; ++i) {
        FormatProperty* property = nullptr;
        require(SUCCEEDED(set.getPropertyAt(i, &property)) && property);
        properties.push_back(property);
    }
    return properties;
}

void askEveryGetter(FormatProperties& set)
{
    BSTR face = nullptr;
    set.getFontFace(&face);
    SysFreeString(face);
    LONG n, a, b, c, d;
    VARIANT_BOOL flag;
    double weight;
    set.getFontSize(&n);
    set.getBold(&flag);
    set.getItalic(&flag);
    set.getUnderline(&flag);
    if (SUCCEEDED(set.getTextAlignment(&a, &b)))
        require(a >= -1 && a <= 1 && b >= -1 && b <= 1);
    set.getTextAlignmentValue(&n);
    set.getTextColor(&n);
    set.getTextColorComponents(&a, &b, &c, &d);
    set.getLineColor(&n);
    set.getLineColorComponents(&a, &b, &c, &d);
    set.getFillColor(&n);
    set.getFillColorComponents(&a, &b, &c, &d);
    require(a >= 0 && a <= 255 && d >= 0 && d <= 255);
    set.getLineWeight(&weight);
    set.getLineStyle(&n);
    set.getArrowStyle(&n);
    set.getNoFill(&flag);
    set.getNoBorder(&flag);
    set.getNoTransparency(&flag);
}

// The text form of a property read back gives the same text form, unless a
// text of the property holds the separator itself.
void checkTextForm(FormatProperties& set, FormatProperty& property)
{
    BSTR text = nullptr;
    if (FAILED(property.toText(&text)))
        return;
    if (std::count(text, text + SysStringLen(text), u'|') != 6) {
        SysFreeString(text);
        return;
    }
    VariantHolder value, modifier;
    LONG modifierType;
    VARIANT_BOOL enabled;
    if (SUCCEEDED(set.parseText(text, value.out(), &modifierType, modifier.out(), &enabled))) {
        FormatPropertyImp* again = FormatPropertyImp::create();
        again->setValue(value.get());
        again->setModifierType(modifierType);
        again->setModifierValue(modifier.get());
        again->setEnabled(enabled);
        BSTR second = nullptr;
        require(SUCCEEDED(again->toText(&second)));
        require(SysStringLen(text) == SysStringLen(second) &&
                std::equal(text, text + SysStringLen(text), second));
        SysFreeString(second);
        delete again;
    }
    SysFreeString(text);
}

void driveSet(FormatPropertiesImp& set, FormatProperties* parent)
{
    for (FormatProperty* property : propertiesOf(set)) {
        VariantHolder value;
        property->getValue(value.out());
        checkTextForm(set, *property);
    }
    askEveryGetter(set);

    KVXHost::RecordingFormatCommandTarget target;
    require(SUCCEEDED(set.setCommandTarget(target.asVariant())));
    set.refreshAllCommands();
    static const char16_t typed[] = u"Fuzz";
    for (LONG id = 1500; id <= 1516; ++id) {
        // A text control hands over a pointer to its text; others a number.
        FormatProperty* property = nullptr;
        VariantHolder value;
        bool text = SUCCEEDED(set.getProperty(id + 48500, &property)) && property &&
                    SUCCEEDED(property->getValue(value.out())) && value.vt() == VT_BSTR;
        set.onCommand(WM_COMMAND, static_cast<WPARAM>(id), text ? reinterpret_cast<LPARAM>(typed) : id % 13, nullptr);
    }

    KVXHost::RecordingTextStyleSink sink;
    set.copyTextStyleTo(&sink);

    KVXHost::RecordingFormatValueStore store;
    set.saveToStore(&store);
    std::vector<FormatProperty*> held = propertiesOf(set);
    for (FormatProperty* property : held) {
        LONG type = 0, modifierType = 0;
        VariantHolder modifier;
        property->getType(&type);
        property->getModifierType(&modifierType);
        if (SUCCEEDED(property->getModifierValue(modifier.out())))
            set.storeModifier(type, modifierType, modifier.get(), &store);
    }
    ObjectFormatProperties* loaded = ObjectFormatPropertiesImp::create();
    loaded->loadFromStore(&store);
    set.copyTo(loaded);
    set.copyTo(&set);
    askEveryGetter(*loaded);
    loaded->clear();
    delete loaded;

    if (parent) {
        // Properties the set lets go of are no longer its to delete.
        held = propertiesOf(set);
        set.setParent(parent);
        std::vector<FormatProperty*> kept = propertiesOf(set);
        askEveryGetter(set);
        set.refreshAllCommands();
        for (FormatProperty* property : held) {
            if (std::find(kept.begin(), kept.end(), property) == kept.end())
                delete property;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Sets sets;
    KVXCore::KVXBufferInputStream in(data, size);
    try {
        sets = readFormatMarkup(in);
    } catch (const KVXCore::KVXException&) {
        return 0;
    }

    // Written once, the markup reads back to itself; only what the writer
    // leaves out (empty texts) may change on the first round.
    std::string first = write(sets);
    Sets again = read(first);
    std::string second = write(again);
    Sets third = read(second);
    require(write(third) == second);
    deleteFormatSets(again);
    deleteFormatSets(third);

    for (size_t i = 0; i < sets.size(); ++i)
        driveSet(*sets[i], i > 0 ? sets[i - 1] : nullptr);
    deleteFormatSets(sets);
    return 0;
}
