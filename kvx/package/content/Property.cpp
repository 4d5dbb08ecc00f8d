#include "kvx/package/content/Property.h"

#include "kvx/package/writer/XMLSerializer.h"

namespace KVXToolkit {

using KVXCore::KVXString;

KVXProperty::KVXProperty(const KVXString& name, const KVXString& value, const KVXString& category,
                         const KVXString& type, const KVXString& units)
    : _name(name), _value(value), _category(category), _type(type), _units(units)
{
}

KVXProperty::KVXProperty(const KVXProperty& other)
    : KVXCore::KVXCoreMemory(), KVXXMLBuildable(other), KVXXMLSerializable(other), KVXCore::KVXOwnable(),
      _name(other._name), _value(other._value), _category(other._category), _type(other._type),
      _units(other._units), _extra(other._extra)
{
}

KVXProperty::~KVXProperty()
{
    _notifyDelete();
}

void KVXProperty::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXProperty::parseAttributeList");
    static const char* const kNames[] = {"name", "value", "category", "type", "units"};
    KVXString* const fields[] = {&_name, &_value, &_category, &_type, &_units};
    KVXXMLReadAttributes(attributes, kKVXPrefixesAll, kNames, 5,
                         [&](size_t which, const char* value) { *fields[which] = value; });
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
    serializer.addAttribute(u"type", _type);
    serializer.addAttribute(u"units", _units);
    for (const auto& entry : _extra) {
        KVXString attributePrefix(entry.first);
        if (!attributePrefix.isEmpty())
            attributePrefix.append(u":");
        for (const auto& attribute : entry.second)
            serializer.addAttribute(attribute.first, attribute.second, attributePrefix);
    }
    serializer.endElement();
}

} // namespace KVXToolkit
