#ifndef PIXLORE_CODECS_RASTERTRAILER_RASTERTRAILER_H
#define PIXLORE_CODECS_RASTERTRAILER_RASTERTRAILER_H

#include <cstdint>
#include <vector>

namespace Pixlore {

class CodecInputFile;

// The 344-byte trailer at the end of IG4 and RLC files: a signature, the
// file kind and a directory of blocks elsewhere in the file (numbers
// little-endian).
struct RasterTrailer {
    static constexpr int32_t kBytes = 344;
    static constexpr int32_t kMaxEntries = 20;
    static constexpr int16_t kIg4Kind = 5;
    static constexpr int16_t kRlcKind = 2;
    enum EntryType : int16_t {
        kCodedDataEnd = 1,
        kHeaderBlock = 2,
        kStripDirectory = 3,
        kReferenceHeader = 4,
        kRasterEdits = 5,
    };

    struct Entry {
        int16_t type;
        int16_t recordCount;
        int32_t offset;
        int32_t sizeOrEnd; // the block's size, or where the coded data ends
    };

    // The entries in directory order; at most the 20 the trailer has room for.
    std::vector<Entry> entries;

    // Reads the trailer of a file of that kind; false when the file has
    // none (344 bytes or less, another signature, another kind).
    bool read(const CodecInputFile& file, int16_t kind);
};

// The placement of an image in a header block.
struct RasterPlacement {
    double originX = 0;
    double originY = 0;
    double scale = 0;
    double resolution = 0;
    double degrees = 0;
    int16_t quarterTurns = 0;
};

// The 208-byte header block (type 2); bytes the file does not hold read as 0.
struct RasterHeaderBlock {
    static constexpr int32_t kBytes = 208;

    uint16_t rows = 0;
    uint16_t columns = 0;
    RasterPlacement placement;
    int16_t foreground = 0;

    void read(const CodecInputFile& file, int64_t offset);
};

} // namespace Pixlore

#endif
