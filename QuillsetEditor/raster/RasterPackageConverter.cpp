/*
 * Runs a fresh raster conversion for each call, on the paper the user's locale asks for, and folds
 * both a negative result code and a thrown exception into a plain false.
 */
#include "QuillsetEditor/raster/RasterPackageConverter.h"

#include "QuillsetEditor/raster/Raster2KVX.h"

RasterPackageConverter& RasterPackageConverter::instance()
{
    static RasterPackageConverter converter;
    return converter;
}

bool RasterPackageConverter::convertToPackage(const std::u16string& file, const std::u16string& packagePath)
{
    try {
        CRaster2KVXImp converter;
        return converter.Convert(KVXCore::KVXString(file.c_str()), KVXCore::KVXString(packagePath.c_str()),
                                 CRaster2KVXImp::LocalePaperMode()) == CRaster2KVXImp::kWritten;
    } catch (...) {
        // A file the codecs cannot take is no image to the document.
        return false;
    }
}
