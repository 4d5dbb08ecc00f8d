/*
 * Declares an XML-readable and XML-writable holder of one string, the type, which is kept as
 * given, without checks against known units.
 */
#ifndef KVX_PACKAGE_UNITS_H
#define KVX_PACKAGE_UNITS_H

#include "kvx/package/xml/XML.h"

namespace KVXToolkit {

// The units of a model section: free text.
class KVXUnits : public KVXXMLBuildable, public KVXXMLSerializable {
public:
    KVXUnits() = default;
    KVXUnits(const KVXUnits& other) = default;
    // The defaulted assignment runs the base classes' assignments as well as that of the type.
    KVXUnits& operator=(const KVXUnits& other) = default;
    ~KVXUnits() override = default;

    using KVXXMLBuildable::parseAttributeList;
    void parseAttributeList(KVXXMLAttributes attributes) override;
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    const KVXCore::KVXString& type() const { return _type; }
    void setType(const KVXCore::KVXString& type) { _type = type; }

private:
    KVXCore::KVXString _type;
};

} // namespace KVXToolkit

#endif
