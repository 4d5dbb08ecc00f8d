#ifndef KVX_PACKAGE_SOURCE_H
#define KVX_PACKAGE_SOURCE_H

#include "kvx/package/xml/XML.h"

namespace KVXToolkit {

// Where a section came from: an href, a provider and an object id.
class KVXSource : public KVXXMLBuildable, public KVXXMLSerializable {
public:
    KVXSource() = default;
    KVXSource(const KVXCore::KVXString& href, const KVXCore::KVXString& provider, const KVXCore::KVXString& objectId)
        : _href(href), _provider(provider), _objectId(objectId)
    {
    }
    KVXSource(const KVXSource& other) = default;
    KVXSource& operator=(const KVXSource& other);
    ~KVXSource() override = default;

    using KVXXMLBuildable::parseAttributeList;
    void parseAttributeList(KVXXMLAttributes attributes) override;
    // Always an element, even when all three fields are empty.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    const KVXCore::KVXString& href() const { return _href.get(); }
    const KVXCore::KVXString& provider() const { return _provider.get(); }
    const KVXCore::KVXString& objectId() const { return _objectId.get(); }
    void setHref(const KVXCore::KVXString& href) { _href = href; }
    void setProvider(const KVXCore::KVXString& provider) { _provider = provider; }
    void setObjectId(const KVXCore::KVXString& objectId) { _objectId = objectId; }

private:
    // Most sections come from nowhere in particular: all three empty.
    KVXSparseText _href;
    KVXSparseText _provider;
    KVXSparseText _objectId;
};

} // namespace KVXToolkit

#endif
