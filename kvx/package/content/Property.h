#ifndef KVX_PACKAGE_PROPERTY_H
#define KVX_PACKAGE_PROPERTY_H

#include "kvx/package/utility/SparseText.h"
#include "kvx/package/xml/XML.h"

#include "kvxcore/base/Owner.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace KVXToolkit {

// A named text value with a category, a type and units (all plain text).
class KVXProperty : public KVXXMLBuildable, public KVXXMLSerializable, public KVXCore::KVXOwnable {
public:
    // Attributes written behind the five, by namespace prefix (without its
    // colon) in key order, each list in its own order.
    typedef std::vector<std::pair<KVXCore::KVXString, KVXCore::KVXString>> AttributeList;
    typedef std::map<KVXCore::KVXString, AttributeList> ExtraAttributes;

    KVXProperty() = default;
    KVXProperty(const KVXCore::KVXString& name, const KVXCore::KVXString& value, const KVXCore::KVXString& category,
                const KVXCore::KVXString& type, const KVXCore::KVXString& units);
    // The texts and the extra attributes; a copy belongs to nobody.
    KVXProperty(const KVXProperty& other);
    KVXProperty& operator=(const KVXProperty&) = delete;
    ~KVXProperty() override;

    using KVXXMLBuildable::parseAttributeList;
    void parseAttributeList(KVXXMLAttributes attributes) override;
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    const KVXCore::KVXString& name() const { return _name; }
    const KVXCore::KVXString& value() const { return _value; }
    const KVXCore::KVXString& category() const { return _category; }
    const KVXCore::KVXString& type() const { return _rare ? _rare->type : KVXSparseText::Empty(); }
    const KVXCore::KVXString& units() const { return _units; }
    // Name and category are the key under which a container holds the
    // property; they are set before it is added.
    void setName(const KVXCore::KVXString& name) { _name = name; }
    void setCategory(const KVXCore::KVXString& category) { _category = category; }
    void setValue(const KVXCore::KVXString& value) { _value = value; }
    void setType(const KVXCore::KVXString& type);
    void setUnits(const KVXCore::KVXString& units) { _units = units; }

    ExtraAttributes& extraAttributes() { return _held().extra; }
    const ExtraAttributes& extraAttributes() const;

private:
    // The type and the extra attributes are set on few properties, so they
    // live apart and only once one of them is set.
    struct _Rare {
        KVXCore::KVXString type;
        ExtraAttributes extra;
    };

    _Rare& _held();

    KVXCore::KVXString _name;
    KVXCore::KVXString _value;
    KVXCore::KVXString _category;
    KVXCore::KVXString _units;
    std::unique_ptr<_Rare> _rare;
};

} // namespace KVXToolkit

#endif
