#ifndef QUILLSETEDITOR_RASTER_TIFFMEMORYSTREAMS_H
#define QUILLSETEDITOR_RASTER_TIFFMEMORYSTREAMS_H

// libtiff over bytes in memory, for the page split and the decode check.
#include <tiffio.h>

#include <cstdint>
#include <string>

// A whole TIFF file, read in place.
struct TIFFBufferInputStream {
    const uint8_t* data;
    uint64_t size;
    uint64_t position = 0;
};

// The first error libtiff reported on a handle, as "module: text".
struct TiffErrorText {
    std::string first;
};

// The new position, or -1 for one before the start or out of range.
toff_t tiffSeekTo(uint64_t& position, uint64_t end, toff_t offset, int whence);

// A handle whose warnings go nowhere: a hostile file must not fill the log.
// Its errors go nowhere either, or into errors when given.
TIFF* openQuietTiff(const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc read,
                    TIFFReadWriteProc write, TIFFSeekProc seek, TIFFSizeProc size, TiffErrorText* errors = nullptr);

// The bytes of the stream, opened for reading ("TiffRead").
TIFF* openTiffReading(TIFFBufferInputStream& input, TiffErrorText* errors = nullptr);

#endif
