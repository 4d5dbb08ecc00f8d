#ifndef KVX_PACKAGE_OBJECTDEFINITIONRESOURCE_H
#define KVX_PACKAGE_OBJECTDEFINITIONRESOURCE_H

#include "kvx/package/resources/DefinedObjectContainer.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/xml/XML.h"

#include "kvxcore/strings/String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace KVXToolkit {

// An object-definition document held in memory: defined objects, their
// instances and shared property sets, written out as the entry's bytes.
class KVXObjectDefinitionResource : public KVXResource,
                                    public KVXDefinedObjectContainer,
                                    public KVXDefinedObjectInstanceContainer {
public:
    typedef std::map<KVXCore::KVXString, KVXXMLNamespace> Namespaces;

    // Title and href empty, MIME type "text/xml".
    KVXObjectDefinitionResource(const KVXCore::KVXString& rootElementName, const KVXCore::KVXString& role);
    ~KVXObjectDefinitionResource() override;

    // Writes the document anew and hands out a new stream over it, which the
    // caller deletes. Every stream handed out stays readable until it is
    // deleted, whatever happens to the resource meanwhile.
    KVXCore::KVXInputStream* getInputStream(bool flag) override;
    // The document with flag 0x80, the resource entry otherwise.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    // The prefix without its colon; each prefix once.
    const KVXXMLNamespace& addNamespace(const KVXCore::KVXString& prefix, const KVXCore::KVXString& uri) override;

    const KVXCore::KVXString& rootElementName() const { return _rootElementName; }
    const Namespaces& namespaces() const { return _namespaces; }
    // The bytes of the latest document made by getInputStream (null before).
    const std::vector<uint8_t>* documentBytes() const { return _document.get(); }

private:
    Namespaces _namespaces;
    KVXCore::KVXString _rootElementName;
    // Shared with the streams handed out, so none of them reads freed bytes.
    std::shared_ptr<const std::vector<uint8_t>> _document;
};

} // namespace KVXToolkit

#endif
