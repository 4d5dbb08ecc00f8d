/*
 * Keeps an element's extra namespaces in a map by prefix and writes them out as attributes.
 * Reading tests a declaration with _Acceptable first, so that add, which raises on bad input, gets
 * what it can take.
 */
#include "kvx/presentation/utility/NamespaceDeclarations.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"

namespace KVXToolkit {

using KVXCore::KVXString;

const KVXXMLNamespace& KVXNamespaceDeclarations::add(const KVXString& prefix, const KVXString& uri,
                                                     const char* function)
{
    if (_namespaces.count(prefix))
        KVX_THROW(KVXCore::KVXUnexpectedException, u"This namespace has already been defined.", function);
    // Built before the map is touched, so a refused prefix or URI leaves the declarations as they
    // were.
    KVXXMLNamespace declared(prefix, uri);
    return _namespaces.emplace(prefix, declared).first->second;
}

void KVXNamespaceDeclarations::serialize(KVXXMLSerializer& serializer) const
{
    for (const tNamespaceMap::value_type& entry : _namespaces)
        serializer.addAttribute(entry.second.prefix(), entry.second.uri(), u"xmlns:");
}

bool KVXNamespaceDeclarations::_Acceptable(const KVXString& prefix, const KVXString& uri)
{
    try {
        KVXXMLNamespace probe(prefix, uri);
    } catch (const KVXCore::KVXInvalidArgumentException&) {
        // Other exceptions pass through.
        return false;
    }
    return true;
}

} // namespace KVXToolkit
