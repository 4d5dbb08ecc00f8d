/*
 * Reports header version 6.1 and keeps the document type from construction until prewriteManifest,
 * which turns it into the name of an archive entry.
 */
#ifndef KVX_PACKAGE_WRITER_EXTENSIONS_601_PACKAGEVERSIONEXTENSION_H
#define KVX_PACKAGE_WRITER_EXTENSIONS_601_PACKAGEVERSIONEXTENSION_H

#include "kvx/package/writer/extensions/PackageVersionExtension.h"

namespace KVXToolkit {

// Version 6.01: the typeinfo entry names the document type.
class KVXPackageVersionTypeInfoExtension : public KVXPackageVersionExtension {
public:
    // An empty type is accepted here and refused only in prewriteManifest.
    explicit KVXPackageVersionTypeInfoExtension(const KVXCore::KVXString& documentType) : _documentType(documentType) {}
    uint16_t majorVersion() const override { return 6; }
    uint16_t minorVersion() const override { return 1; }
    void prewriteManifest(KVXPackageWriter* writer, KVXPackageFileDescriptor& descriptor,
                          KVXXMLSerializer* serializer, const KVXCore::KVXString& password) override;

    // After prewriteManifest this is the entry name: "Report" has become "Report.TYPEINFO".
    const KVXCore::KVXString& documentType() const { return _documentType; }

private:
    KVXCore::KVXString _documentType;
};

} // namespace KVXToolkit

#endif
