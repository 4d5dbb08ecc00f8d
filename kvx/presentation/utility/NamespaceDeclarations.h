#ifndef KVX_PRESENTATION_UTILITY_NAMESPACEDECLARATIONS_H
#define KVX_PRESENTATION_UTILITY_NAMESPACEDECLARATIONS_H

#include "kvx/package/xml/XML.h"

#include "kvxcore/strings/String.h"

#include <cstring>
#include <map>

namespace KVXToolkit {

class KVXXMLSerializer;

// The extra namespaces an element declares, by prefix (the prefix without
// its colon), walked in ascending prefix order.
typedef std::map<KVXCore::KVXString, KVXXMLNamespace> tNamespaceMap;

// The namespace declarations of one presentation element: kept, written as
// "xmlns:" attributes and read back from them.
class KVXNamespaceDeclarations {
public:
    // A prefix already declared raises KVXUnexpectedException "This
    // namespace has already been defined." (function names the caller);
    // the namespace's own checks apply. Returns the stored namespace.
    const KVXXMLNamespace& add(const KVXCore::KVXString& prefix, const KVXCore::KVXString& uri, const char* function);
    // One "xmlns:<prefix>" attribute per namespace, in prefix order.
    void serialize(KVXXMLSerializer& serializer) const;
    // Calls add(prefix, uri) for every "xmlns:<prefix>" attribute that
    // declares a namespace the element can take; a declaration it would
    // refuse (no prefix or URI, a prefix of the system's own, one declared
    // already) is passed over, so a document never fails on one.
    template <typename Add>
    void read(KVXXMLAttributes attributes, Add add) const
    {
        for (size_t i = 0; attributes && attributes[i]; i += 2) {
            if (std::strncmp(attributes[i], "xmlns:", 6) != 0)
                continue;
            const KVXCore::KVXString prefix(attributes[i] + 6);
            const KVXCore::KVXString uri(attributes[i + 1] ? attributes[i + 1] : "");
            if (_Acceptable(prefix, uri) && !_namespaces.count(prefix))
                add(prefix, uri);
        }
    }

    const tNamespaceMap& namespaces() const { return _namespaces; }

private:
    static bool _Acceptable(const KVXCore::KVXString& prefix, const KVXCore::KVXString& uri);

    tNamespaceMap _namespaces;
};

} // namespace KVXToolkit

#endif
