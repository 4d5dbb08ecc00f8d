/*
 * Turns format markup back into sets of properties and supplies the variant through which sets are
 * written. The parser calls the reader for each element; the reader tracks its depth inside a set,
 * creates sets and properties, and converts each attribute text to the type its name stands for.
 * Sets belong to the reader until takeSets hands them over, so a parse that throws leaves nothing
 * behind.
 */
#include "QuillsetEditor/FormatMarkup.h"

#include "QuillsetEditor/VariantHolder.h"
#include "kvx/package/reader/XMLParseDriver.h"
#include "platform/com/Bstr.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

LONG integerOf(const char* text)
{
    int32_t value;
    KVXToolkit::KVXXMLParseIntegers(text, &value, 1);
    return value;
}

// Locale-free, and takes back every form the writer gives, "inf" and "nan"
// included; beyond the range it saturates, and anything else reads as 0.
double doubleOf(const char* text)
{
    // from_chars refuses a leading plus sign, so it is stepped over first: "+1.5" reads as 1.5.
    // Text after a valid number is ignored.
    const char* begin = text;
    const char* end = text + std::strlen(text);
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0.0;
    std::errc result = std::from_chars(begin, end, value).ec;
    if (result == std::errc::result_out_of_range) {
        // The C library saturates to infinity or zero, in the C locale.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        // Made once and kept for the life of the process. If the locale cannot be made, the result
        // is 0.0 rather than a value read under the user's locale.
        return c ? strtod_l(text, nullptr, c) : 0.0;
    }
    return result == std::errc() ? value : 0.0;
}

// The match is exact and case-sensitive: "TRUE" and "1" both read as false.
VARIANT_BOOL booleanOf(const char* text)
{
    return std::strcmp(text, "true") == 0 ? VARIANT_TRUE : VARIANT_FALSE;
}

Platform::ComBSTR textOf(const char* utf8)
{
    KVXCore::KVXString text(utf8);
    // The string may answer a null pointer for its units, so an empty literal takes its place.
    const KVXCore::KVXWChar* units = text;
    return Platform::ComBSTR(units ? units : u"", text.chars());
}

// A value attribute by the type its name gives; false for another name.
bool valueOf(const char* name, const char* text, const char* const names[5], VariantHolder& value)
{
    // The names array is read by position: integer, double, string, boolean, unsigned. When no
    // name matches, the variant is left untouched, so the caller can try a second array with the
    // same holder.
    VARIANT& v = value.get();
    if (std::strcmp(name, names[0]) == 0) {
        v.vt = VT_I4;
        v.lVal = integerOf(text);
    } else if (std::strcmp(name, names[1]) == 0) {
        v.vt = VT_R8;
        v.dblVal = doubleOf(text);
    } else if (std::strcmp(name, names[2]) == 0) {
        // The string is made before the type is set. If making it throws, the variant is not yet
        // marked as owning a string it does not have.
        v.bstrVal = textOf(text).detach();
        v.vt = VT_BSTR;
    } else if (std::strcmp(name, names[3]) == 0) {
        v.vt = VT_BOOL;
        v.boolVal = booleanOf(text);
    } else if (std::strcmp(name, names[4]) == 0) {
        v.vt = VT_UI4;
        // The unsigned value shares the 32 bits of lVal, so the signed store keeps the bit
        // pattern.
        v.lVal = integerOf(text);
    } else {
        return false;
    }
    return true;
}

// The order must match the branches of valueOf.
const char* const kValueNames[5] = {"IntValue", "DblValue", "StrValue", "BoolValue", "UIntValue"};
const char* const kModifierNames[5] = {"ModifierIntVal", "ModifierDblVal", "ModifierStrVal", "ModifierBoolVal",
                                       "ModifierUIntVal"};

} // namespace

FormatMarkupReader::~FormatMarkupReader()
{
    deleteFormatSets(_sets);
}

void FormatMarkupReader::readProperty(FormatProperty& property, KVXToolkit::KVXXMLAttributes attributes)
{
    // Attributes come as name and value pairs ended by a null name, hence the step of two.
    for (size_t i = 0; attributes && attributes[i]; i += 2) {
        const char* name = attributes[i];
        const char* text = attributes[i + 1] ? attributes[i + 1] : "";
        VariantHolder value;
        if (std::strcmp(name, "Type") == 0)
            property.setType(integerOf(text));
        else if (std::strcmp(name, "Name") == 0)
            property.setName(textOf(text));
        else if (std::strcmp(name, "Enabled") == 0)
            property.setEnabled(booleanOf(text));
        else if (std::strcmp(name, "ModifierType") == 0)
            property.setModifierType(integerOf(text));
        else if (valueOf(name, text, kValueNames, value))
            property.setValue(value.get());
        else if (valueOf(name, text, kModifierNames, value))
            property.setModifierValue(value.get());
    }
}

void FormatMarkupReader::onStartElement(const char* name, KVXToolkit::KVXXMLAttributes attributes)
{
    // Every element inside a set counts, known or not, so that the end tags balance. A set's own
    // tag gives depth 1 and its direct child 2; a "FormatProperty" nested deeper reaches 3 and is
    // skipped, as is a set inside a set.
    if (_setDepth > 0)
        ++_setDepth;
    if (std::strcmp(name, "FormatProperties") == 0 && _setDepth == 0) {
        std::unique_ptr<ObjectFormatProperties> set(ObjectFormatPropertiesImp::create());
        if (!set)
            throw std::bad_alloc();
        // Ownership is released only after push_back, which may throw.
        _sets.push_back(set.get());
        set.release();
        _setDepth = 1;
    } else if (std::strcmp(name, "FormatProperty") == 0 && _setDepth == 2) {
        std::unique_ptr<FormatPropertyImp> property(FormatPropertyImp::create());
        if (!property)
            throw std::bad_alloc();
        readProperty(*property, attributes);
        // A set that refuses the property does not own it, so the pointer then deletes it.
        if (SUCCEEDED(_sets.back()->addProperty(property.get())))
            property.release();
    }
    ++_depth;
}

void FormatMarkupReader::onEndElement(const char*)
{
    --_depth;
    if (_setDepth > 0)
        --_setDepth;
}

std::vector<ObjectFormatProperties*> FormatMarkupReader::takeSets()
{
    std::vector<ObjectFormatProperties*> sets;
    // The swap empties the reader's list, so its destructor does not delete what the caller now
    // owns.
    sets.swap(_sets);
    return sets;
}

std::vector<ObjectFormatProperties*> readFormatMarkup(KVXCore::KVXInputStream& input)
{
    FormatMarkupReader reader;
    KVXToolkit::KVXXMLParseDocument(input, reader);
    return reader.takeSets();
}

void deleteFormatSets(std::vector<ObjectFormatProperties*>& sets)
{
    // The clear comes first because it is what deletes the properties held by the set.
    for (ObjectFormatProperties* set : sets) {
        set->clear();
        delete set;
    }
    sets.clear();
}

VARIANT serializerArgument(KVXToolkit::KVXXMLSerializer& serializer)
{
    VARIANT argument;
    VariantInit(&argument);
    // Bare VT_BYREF is the exact type that serialize checks for. The variant only borrows the
    // serializer, which must outlive its use.
    argument.vt = VT_BYREF;
    argument.byref = &serializer;
    return argument;
}
