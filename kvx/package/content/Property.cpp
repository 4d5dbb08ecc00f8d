/*
 * Keeps one named text value and carries it between memory and the attributes of a "Property"
 * element. Parsing maps each attribute name to a field number, which indexes an array of pointers
 * to the strings to fill. The type and the extra attributes live in a block that _held() creates
 * on first write, while readers without a block get shared empty values. Writing puts out the five
 * fixed attributes first and then the extra ones by prefix.
 */
#include "kvx/package/content/Property.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"

#include <new>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXProperty::KVXProperty(const KVXString& name, const KVXString& value, const KVXString& category,
                         const KVXString& type, const KVXString& units)
    : _name(name), _value(value), _category(category), _units(units)
{
    // Goes through the setter so that an empty type allocates no block.
    setType(type);
}

KVXProperty::KVXProperty(const KVXProperty& other)
    : KVXCore::KVXCoreMemory(), KVXXMLBuildable(other), KVXXMLSerializable(other), KVXCore::KVXOwnable(),
      _name(other._name), _value(other._value), _category(other._category), _units(other._units)
{
    // The block is copied by value, so later changes to one property's type or extra attributes do
    // not reach the other.
    if (other._rare)
        _held() = *other._rare;
}

KVXProperty::~KVXProperty()
{
    // The members are destroyed only after this body, so name and category can still be read
    // during the notification.
    _notifyDelete();
}

KVXProperty::_Rare& KVXProperty::_held()
{
    if (!_rare) {
        _rare.reset(new (std::nothrow) _Rare());
        if (!_rare)
            KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate new property",
                      "KVXToolkit::KVXProperty::_held");
    }
    return *_rare;
}

void KVXProperty::setType(const KVXString& type)
{
    // With a block present an empty type must be stored too: after "int", setType("") would
    // otherwise leave "int" in place.
    if (_rare || !type.isEmpty())
        _held().type = type;
}

const KVXProperty::ExtraAttributes& KVXProperty::extraAttributes() const
{
    static const ExtraAttributes none;
    return _rare ? _rare->extra : none;
}

namespace {

// The order must match the fields array in parseAttributeList; kFieldCount doubles as the answer
// for no field.
enum Field : size_t { kName, kValue, kCategory, kType, kUnits, kFieldCount };

// The field a name is: its first unit picks the one it could be.
size_t fieldOf(const char* name)
{
    switch (name[0]) {
    case 'n':
        return KVXXMLIsName(name, "name") ? kName : kFieldCount;
    case 'v':
        return KVXXMLIsName(name, "value") ? kValue : kFieldCount;
    case 'c':
        return KVXXMLIsName(name, "category") ? kCategory : kFieldCount;
    case 't':
        return KVXXMLIsName(name, "type") ? kType : kFieldCount;
    case 'u':
        return KVXXMLIsName(name, "units") ? kUnits : kFieldCount;
    default:
        return kFieldCount;
    }
}

} // namespace

void KVXProperty::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXProperty::parseAttributeList");
    // The null entry stands at kType, because the type's string may not exist yet.
    KVXString* const fields[] = {&_name, &_value, &_category, nullptr, &_units};
    uint32_t seen = 0;
    for (size_t i = 0; attributes[i]; i += 2) {
        // A field's name begins with no prefix's first unit, so only a name
        // that is no field can lose a prefix and become one.
        size_t which = fieldOf(attributes[i]);
        if (which == kFieldCount) {
            const char* local = KVXXMLStripPrefix(attributes[i]);
            if (local == attributes[i] || (which = fieldOf(local)) == kFieldCount)
                continue;
        }
        // The first occurrence wins, with or without a prefix: after "value", a later "kvx:value"
        // gives the same number 1 and finds bit 2 already set.
        if (seen & (1u << which))
            continue;
        seen |= 1u << which;
        const char* value = attributes[i + 1] ? attributes[i + 1] : "";
        if (fields[which])
            *fields[which] = value;
        else if (_rare || *value)
            _held().type = value;
    }
}

void KVXProperty::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    KVXString prefix;
    if (flags & (kKVXXMLDescriptor | kKVXXMLContent | kKVXXMLSectionContent))
        prefix = namespacePrefix(flags);
    else if (flags & kKVXXMLManifest)
        prefix = u"kvx:";
    serializer.startElement(u"Property", prefix);
    serializer.addAttribute(u"name", _name);
    serializer.addAttribute(u"value", _value);
    serializer.addAttribute(u"category", _category);
    serializer.addAttribute(u"type", type());
    serializer.addAttribute(u"units", _units);
    for (const auto& entry : extraAttributes()) {
        KVXString attributePrefix(entry.first);
        // The map's keys carry no colon, so it is added here.
        if (!attributePrefix.isEmpty())
            attributePrefix.append(u":");
        for (const auto& attribute : entry.second)
            serializer.addAttribute(attribute.first, attribute.second, attributePrefix);
    }
    serializer.endElement();
}

} // namespace KVXToolkit
