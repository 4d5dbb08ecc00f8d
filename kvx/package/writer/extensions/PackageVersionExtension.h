#ifndef KVX_PACKAGE_WRITER_EXTENSIONS_PACKAGEVERSIONEXTENSION_H
#define KVX_PACKAGE_WRITER_EXTENSIONS_PACKAGEVERSIONEXTENSION_H

#include "kvxcore/strings/String.h"

#include <cstdint>

namespace KVXToolkit {

class KVXInterface;
class KVXPackageFileDescriptor;
class KVXPackageWriter;
class KVXSection;
class KVXXMLSerializer;

// Fixes the header version of a written package and may add entries and
// checks of that version to the writing.
class KVXPackageVersionExtension : public virtual KVXCore::KVXCoreMemory {
public:
    ~KVXPackageVersionExtension() override = default;

    virtual uint16_t majorVersion() const = 0;
    virtual uint16_t minorVersion() const = 0;
    // Every check passes and no hook writes anything unless a version says so.
    // False makes the writer skip the section.
    virtual bool addSection(KVXSection* section, KVXInterface* interface);
    virtual bool addGlobalSection(KVXSection* section);
    // False makes the writer write nothing.
    virtual bool prewrite(const KVXCore::KVXString& sourceProductVendor, const KVXCore::KVXString& sourceProductName,
                          const KVXCore::KVXString& sourceProductVersion, const KVXCore::KVXString& kvxProductVendor,
                          const KVXCore::KVXString& kvxProductVersion, int32_t level);
    // After the package file is opened, before "manifest.xml".
    virtual void prewriteManifest(KVXPackageWriter* writer, KVXPackageFileDescriptor& descriptor,
                                  KVXXMLSerializer* serializer, const KVXCore::KVXString& password);
    virtual void postwriteManifest(KVXPackageWriter* writer, KVXPackageFileDescriptor& descriptor,
                                   KVXXMLSerializer* serializer, const KVXCore::KVXString& password);
    // After the last section, before the archive is closed.
    virtual void postwrite(KVXPackageWriter* writer, KVXPackageFileDescriptor& descriptor,
                           KVXXMLSerializer* serializer, const KVXCore::KVXString& password);
};

// Opens and closes the empty entry named by the document type followed by
// ".TYPEINFO"; the type itself is extended, as every call appends once more.
void KVXWriteTypeInfoEntry(KVXCore::KVXString& documentType, KVXPackageFileDescriptor& descriptor,
                           const KVXCore::KVXString& password, const char* function);

} // namespace KVXToolkit

#endif
