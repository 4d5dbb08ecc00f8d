#ifndef KVX_PACKAGE_UTILITY_KVXPACKAGEFILEDESCRIPTOR_H
#define KVX_PACKAGE_UTILITY_KVXPACKAGEFILEDESCRIPTOR_H

#include "kvxcore/zip/ZipFileDescriptor.h"

#include <cstdint>

namespace KVXToolkit {

// A zip archive written behind the package header "(KVX V%02d.%02d)".
class KVXPackageFileDescriptor : public KVXCore::KVXZipFileDescriptor {
public:
    // The mode is the deflate level of every entry; nothing is opened yet.
    KVXPackageFileDescriptor(const KVXCore::KVXFile& file, int32_t mode, uint16_t major, uint16_t minor);
    ~KVXPackageFileDescriptor() override;

    // Writes the header and starts the archive; the unzip mode opens nothing.
    void open() override;

    uint16_t majorVersion() const { return _major; }
    uint16_t minorVersion() const { return _minor; }

private:
    uint16_t _major;
    uint16_t _minor;
};

} // namespace KVXToolkit

#endif
