/*
 * Supplies the neutral defaults of the version hooks and the routine shared by the versions that
 * write a document type entry. A version that overrides nothing keeps its sections, lets the
 * writing go ahead and adds nothing to the archive. The shared routine takes the caller's function
 * name, so that the exception for an empty type carries the override it was called from.
 */
#include "kvx/package/writer/extensions/PackageVersionExtension.h"

#include "kvx/package/utility/KVXPackageFileDescriptor.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"

namespace KVXToolkit {

bool KVXPackageVersionExtension::addSection(KVXSection*, KVXInterface*)
{
    return true;
}

bool KVXPackageVersionExtension::addGlobalSection(KVXSection*)
{
    return true;
}

bool KVXPackageVersionExtension::prewrite(const KVXCore::KVXString&, const KVXCore::KVXString&,
                                          const KVXCore::KVXString&, const KVXCore::KVXString&,
                                          const KVXCore::KVXString&, int32_t)
{
    return true;
}

void KVXPackageVersionExtension::prewriteManifest(KVXPackageWriter*, KVXPackageFileDescriptor&, KVXXMLSerializer*,
                                                  const KVXCore::KVXString&)
{
}

void KVXPackageVersionExtension::postwriteManifest(KVXPackageWriter*, KVXPackageFileDescriptor&, KVXXMLSerializer*,
                                                   const KVXCore::KVXString&)
{
}

void KVXPackageVersionExtension::postwrite(KVXPackageWriter*, KVXPackageFileDescriptor&, KVXXMLSerializer*,
                                           const KVXCore::KVXString&)
{
}

void KVXWriteTypeInfoEntry(KVXCore::KVXString& documentType, KVXPackageFileDescriptor& descriptor,
                           const KVXCore::KVXString& password, const char* function)
{
    // Tested before the append, since the suffix would make an empty type look filled and give an
    // entry named only ".TYPEINFO".
    if (documentType.isEmpty())
        KVX_THROW(KVXCore::KVXInvalidTypeException, u"A document type must be specified", function);
    // Extended before the entry is opened, so the type keeps the suffix even if opening throws.
    documentType.append(u".TYPEINFO");
    KVXCore::KVXPointer<KVXCore::KVXZippingOutputStream> entry(descriptor.zip(documentType, password, true));
    // Closing here reports a failure the destructor would have to swallow.
    entry->close();
}

} // namespace KVXToolkit
