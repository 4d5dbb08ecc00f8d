#ifndef PIXLORE_CODECS_TIFF_TIFFFILEACCESS_H
#define PIXLORE_CODECS_TIFF_TIFFFILEACCESS_H

#include "pixlore/runtime/FileSpecifier.h"

#include <cstdint>
#include <string>

typedef struct tiff TIFF;

namespace Pixlore {

class DataStreamInterface;

// Opens a TIFF for reading with the GeoTIFF tags known; only regular files
// (a pipe or a device never blocks the open). Null when it is not a TIFF.
TIFF* openTiffFile(const FileSpecifier& file);

// Opens a TIFF over a seekable stream, which is asked to open for writing
// (mode "w...") or reading; the name only labels libtiff's messages. Null
// for a stream that cannot seek or does not hold a TIFF.
TIFF* openTiffOnStream(DataStreamInterface* stream, const char* name, const char* mode);

// Closes what either open gave.
void closeTiff(TIFF* tiff);

// The bytes of the file or stream under the handle.
uint64_t tiffSourceSize(TIFF* tiff);

} // namespace Pixlore

#endif
