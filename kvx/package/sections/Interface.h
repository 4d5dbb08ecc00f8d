#ifndef KVX_PACKAGE_INTERFACE_H
#define KVX_PACKAGE_INTERFACE_H

#include "kvx/package/xml/XML.h"

namespace KVXToolkit {

// An interface of the package: a name, an href and a fixed object id.
class KVXInterface : public KVXXMLBuildable, public KVXXMLSerializable {
public:
    // The ids of the interfaces the section kinds declare.
    static constexpr KVXCore::KVXWChar rIrezID[] = u"995AFFDC-80CA-4B53-AC45-889A93EE1634";
    static constexpr KVXCore::KVXWChar zAreziID[] = u"F59DEA2C-65EA-48A6-AC6A-4B2C5620FE48";
    static constexpr KVXCore::KVXWChar dataID[] = u"10D1CB0B-6828-4D93-9524-3C1E740C6DA8";
    // Where viewers for the declared interfaces are found.
    static constexpr KVXCore::KVXWChar viewerHref[] = u"http://viewer.kvx.invalid/";

    KVXInterface() = default;
    KVXInterface(const KVXCore::KVXString& name, const KVXCore::KVXString& href, const KVXCore::KVXString& objectId)
        : _name(name), _href(href), _objectId(objectId)
    {
    }
    KVXInterface(const KVXInterface& other) = default;
    KVXInterface& operator=(const KVXInterface& other) = default;
    ~KVXInterface() override = default;

    using KVXXMLBuildable::parseAttributeList;
    void parseAttributeList(KVXXMLAttributes attributes) override;
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    const KVXCore::KVXString& name() const { return _name; }
    const KVXCore::KVXString& href() const { return _href; }
    const KVXCore::KVXString& objectId() const { return _objectId; }

private:
    KVXCore::KVXString _name;
    KVXCore::KVXString _href;
    KVXCore::KVXString _objectId;
};

} // namespace KVXToolkit

#endif
