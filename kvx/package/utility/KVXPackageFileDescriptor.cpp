/*
 * Opens a zip archive for writing behind a header that carries a major and a minor version; the
 * constructor only passes on or stores its arguments, and the base class gets the archive handle
 * once opening has worked.
 */
#include "kvx/package/utility/KVXPackageFileDescriptor.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/zip/Zip.h"

namespace KVXToolkit {

KVXPackageFileDescriptor::KVXPackageFileDescriptor(const KVXCore::KVXFile& file, int32_t mode, uint16_t major,
                                                   uint16_t minor)
    : KVXCore::KVXZipFileDescriptor(file, mode), _major(major), _minor(minor)
{
}

KVXPackageFileDescriptor::~KVXPackageFileDescriptor() {}

void KVXPackageFileDescriptor::open()
{
    if (mode() == kUnzipMode)
        return;
    // Checked before an output descriptor is created, so a second open leaves the archive under
    // way alone.
    if (isOpenForZipping())
        KVX_THROW(KVXCore::KVXIOException, u"Zip archive already open for zipping",
                  "KVXToolkit::KVXPackageFileDescriptor::open");
    KVXCore::tZipArchive* archive = KVXCore::zipOpenDescriptorWithHeader(_createOutputDescriptor(), _major, _minor);
    if (!archive)
        KVX_THROW(KVXCore::KVXIOException, u"Failed to open KVX package for writing",
                  "KVXToolkit::KVXPackageFileDescriptor::open");
    _setZipArchive(archive);
}

} // namespace KVXToolkit
