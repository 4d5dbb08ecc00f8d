/*
 * Writes the document type entry before the manifest through the shared routine, passing this
 * class's function name for the exception raised on an empty type.
 */
#include "kvx/package/writer/extensions/6.01/PackageVersionExtension.h"

namespace KVXToolkit {

void KVXPackageVersionTypeInfoExtension::prewriteManifest(KVXPackageWriter*, KVXPackageFileDescriptor& descriptor, KVXXMLSerializer*,
                          const KVXCore::KVXString& password)
{
    KVXWriteTypeInfoEntry(_documentType, descriptor, password, "KVXToolkit::KVXPackageVersionTypeInfoExtension::prewriteManifest");
}

} // namespace KVXToolkit
