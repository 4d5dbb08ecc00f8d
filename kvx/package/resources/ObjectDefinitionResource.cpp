/*
 * Holds an object-definition document in memory and writes it out as XML when its bytes are asked
 * for. getInputStream passes this object to the shared-document writer with the object-definition
 * flag, and serializeXML answers that flag with the whole document: root element, declared
 * namespaces, properties, objects, instances. Without the flag it writes the plain resource entry
 * of the base class.
 */
#include "kvx/package/resources/ObjectDefinitionResource.h"

#include "kvx/package/utility/SharedDocumentStream.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"

namespace KVXToolkit {

using KVXCore::KVXString;

KVXObjectDefinitionResource::KVXObjectDefinitionResource(const KVXString& rootElementName, const KVXString& role)
    : KVXResource(KVXString(), role, KVXString(u"text/xml"), KVXString()), _rootElementName(rootElementName)
{
}

KVXObjectDefinitionResource::~KVXObjectDefinitionResource()
{
    // Told here as well as in the base destructor, because by then the members of this class are
    // already gone.
    _notifyDelete();
}

const KVXXMLNamespace& KVXObjectDefinitionResource::addNamespace(const KVXString& prefix, const KVXString& uri)
{
    if (_namespaces.count(prefix))
        KVX_THROW(KVXCore::KVXUnexpectedException, u"This namespace has already been defined.",
                  "KVXToolkit::KVXObjectDefinitionResource::addNamespace");
    KVXXMLNamespace declared(prefix, uri);
    // The returned reference stays valid while further namespaces are added, since a std::map
    // never moves its entries.
    return _namespaces.emplace(prefix, declared).first->second;
}

KVXCore::KVXInputStream* KVXObjectDefinitionResource::getInputStream(bool)
{
    return KVXWriteSharedDocument(*this, kKVXXMLObjectDefinition, "KVXToolkit::KVXObjectDefinitionResource::getInputStream", _document);
}

void KVXObjectDefinitionResource::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (!(flags & kKVXXMLObjectDefinition)) {
        KVXResource::serializeXML(serializer, flags);
        return;
    }
    KVXString prefix = flags & kKVXXMLDescriptor ? namespacePrefix(flags) : KVXString();
    serializer.startElement(_rootElementName, prefix);
    for (const Namespaces::value_type& entry : _namespaces) {
        KVXString name(u"xmlns:");
        name.append(entry.second.prefix());
        serializer.addAttribute(name, entry.second.uri());
    }
    // Nothing may add attributes to the root after this point, as its child elements begin here.
    _serialize(serializer, flags);
    objectSerializer().serializeXML(serializer, flags);
    instanceSerializer().serializeXML(serializer, flags);
    serializer.endElement();
}

} // namespace KVXToolkit
