#ifndef QUILLSETEDITOR_RASTER_RASTERPACKAGECONVERTER_H
#define QUILLSETEDITOR_RASTER_RASTERPACKAGECONVERTER_H

#include "host/interfaces/DocumentInterfaces.h"

// The converter the host's documents read dropped raster images with: the
// raster-to-sheet conversion on the paper of the user's locale. It holds
// nothing; one serves every document.
class RasterPackageConverter : public QvPackageConverter {
public:
    static RasterPackageConverter& instance();

    bool convertToPackage(const std::u16string& file, const std::u16string& packagePath) override;

private:
    RasterPackageConverter() = default;
};

#endif
