/*
 * Hands the stored document type to the shared entry routine by reference, so the call changes the
 * member itself.
 */
#include "kvx/package/writer/extensions/6.11/PackageVersionExtension.h"

namespace KVXToolkit {

void KVXPackageVersion611Extension::prewriteManifest(KVXPackageWriter*, KVXPackageFileDescriptor& descriptor, KVXXMLSerializer*,
                          const KVXCore::KVXString& password)
{
    KVXWriteTypeInfoEntry(_documentType, descriptor, password, "KVXToolkit::KVXPackageVersion611Extension::prewriteManifest");
}

} // namespace KVXToolkit
