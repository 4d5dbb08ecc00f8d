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
    setType(type);
}

KVXProperty::KVXProperty(const KVXProperty& other)
    : KVXCore::KVXCoreMemory(), KVXXMLBuildable(other), KVXXMLSerializable(other), KVXCore::KVXOwnable(),
      _name(other._name), _value(other._value), _category(other._category), _units(other._units)
{
    if (other._rare)
        _held() = *other._rare;
}

KVXProperty::~KVXProperty()
{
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
    if (_rare || !type.isEmpty())
        _held().type = type;
}

const KVXProperty::ExtraAttributes& KVXProperty::extraAttributes() const
{
    static const ExtraAttributes none;
    return _rare ? _rare->extra : none;
}

void KVXProperty::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXProperty::parseAttributeList");
    static const char* const kNames[] = {"name", "value", "category", "type", "units"};
    KVXString* const fields[] = {&_name, &_value, &_category, nullptr, &_units};
    KVXXMLReadAttributes(attributes, kKVXPrefixesAll, kNames, 5, [&](size_t which, const char* value) {
        if (fields[which])
            *fields[which] = value;
        else if (_rare || *value)
            _held().type = value;
    });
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
        if (!attributePrefix.isEmpty())
            attributePrefix.append(u":");
        for (const auto& attribute : entry.second)
            serializer.addAttribute(attribute.first, attribute.second, attributePrefix);
    }
    serializer.endElement();
}

} // namespace KVXToolkit
