// Raster files of any kind into sheets: identification, the check that the
// image decodes to its last row, the one-page TIFF parse and the page split,
// without writing the package.
#include "fuzz/FuzzScratch.h"

#include "QuillsetEditor/raster/Raster2KVX.h"
#include "kvxcore/base/Exception.h"
#include "kvxcore/files/File.h"
#include "kvx/package/sections/Source.h"
#include "kvx/package/writer/PackageWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!kvxFuzzWriteScratch(data, size))
        return 0;
    CRaster2KVXImp converter;
    KVXToolkit::KVXSource source;
    KVXToolkit::KVXPackageWriter writer(KVXCore::KVXFile(KVXCore::KVXString("unwritten.kvx")), KVXCore::KVXString());
    try {
        converter.AddSheets(KVXCore::KVXString(kvxFuzzScratchPath().c_str()), writer, source, 2);
    } catch (const KVXCore::KVXException&) {
    }
    return 0;
}
