/*
 * Combines header version 6.11 with a document type entry. The stored type is first the value
 * given and then, from prewriteManifest on, the name of the entry.
 */
#ifndef KVX_PACKAGE_WRITER_EXTENSIONS_611_PACKAGEVERSIONEXTENSION_H
#define KVX_PACKAGE_WRITER_EXTENSIONS_611_PACKAGEVERSIONEXTENSION_H

#include "kvx/package/writer/extensions/PackageVersionExtension.h"

namespace KVXToolkit {

// Version 6.11: the typeinfo entry as in 6.01, minor version 11.
class KVXPackageVersion611Extension : public KVXPackageVersionExtension {
public:
    explicit KVXPackageVersion611Extension(const KVXCore::KVXString& documentType) : _documentType(documentType) {}
    uint16_t majorVersion() const override { return 6; }
    uint16_t minorVersion() const override { return 11; }
    void prewriteManifest(KVXPackageWriter* writer, KVXPackageFileDescriptor& descriptor,
                          KVXXMLSerializer* serializer, const KVXCore::KVXString& password) override;

    const KVXCore::KVXString& documentType() const { return _documentType; }

private:
    // Not const, because prewriteManifest appends the suffix to it in place.
    KVXCore::KVXString _documentType;
};

} // namespace KVXToolkit

#endif
