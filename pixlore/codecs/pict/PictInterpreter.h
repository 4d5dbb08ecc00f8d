#ifndef PIXLORE_CODECS_PICT_PICTINTERPRETER_H
#define PIXLORE_CODECS_PICT_PICTINTERPRETER_H

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/pict/PictPixelData.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixlore {

class FileSpecifier;

// One pixel map drawn by the picture, unpacked in the first pass and kept
// until the picture is rendered.
struct PictDrawing {
    // As the picture gives them: drawing clips the source to the bounds and
    // the destination to the picture frame.
    PictRect source;
    PictRect bounds;
    PictRect destination;
    PictPixels pixels;
    int32_t pixelType = 8; // 8 for colour indexes, 16 or 32 for direct pixels
    PictColorTable table;
    int32_t mode = 0;
    int32_t componentCount = 1;
};

// A PICT file, version 1 or 2: the first pass walks every opcode and records
// the pixel maps drawn; rendering draws them in order into three 16-bit
// planes the size of the picture frame. The file is read through its mapping
// and never past its end, whatever lengths it states; a picture that ends
// early keeps what it drew before.
class PictInterpreter {
public:
    // Pictures of more pixels are refused: three 16-bit planes of that many
    // samples are already 384 MB.
    static constexpr int64_t kMaxPixels = int64_t(1) << 26;
    // Unpacked pixel data of all drawings together beyond this makes the
    // picture unsupported.
    static constexpr int64_t kMaxUnpackedBytes = int64_t(1) << 28;

    // Maps and analyses the file. When it cannot be mapped the picture is
    // empty (0 x 0) and unsupported.
    explicit PictInterpreter(const FileSpecifier& file);
    PictInterpreter(const PictInterpreter&) = delete;
    PictInterpreter& operator=(const PictInterpreter&) = delete;

    // The file is a picture of pixel maps this codec draws: at least one,
    // none scaled or shifted sideways, and not too large.
    bool supported() const { return _supported; }
    int32_t width() const { return _width; }
    int32_t height() const { return _height; }
    // 8 (colour indexes) or 24 (RGB); 0 for an unsupported picture.
    int32_t depth() const { return _depth; }
    int32_t paletteCount() const { return _paletteCount; }
    const uint8_t* palette() const { return _palette; }

    // Draws every recorded drawing, once; false for a damaged picture and
    // when the planes cannot be allocated.
    bool render();
    // The file ends inside the pixel data of a drawing, whose missing rows
    // are left blank (a picture that ends early only after its last
    // drawing, without its end opcode, is whole).
    bool endedEarly() const { return _endedEarly; }
    // Row y of the rendered picture: width colour indexes in depth 8, red,
    // green, blue and 255 per pixel in depth 24.
    void row(int32_t y, uint8_t* into) const;

private:
    void _interpret(PictReader& in);
    void _opcode(PictReader& in, uint32_t opcode);
    void _pixelPattern(PictReader& in);
    void _pixelMap(PictReader& in, bool withRegion, bool stored);
    void _directBits(PictReader& in);
    // Unpacks the drawing's rows; false, and the picture unsupported (and
    // damaged for rows that do not unpack to their length), when they cannot
    // be read.
    bool _unpack(PictReader& in, PictDrawing& drawing, int32_t pixelSize, int32_t components, int32_t rowBytes,
                 bool stored);
    void _record(PictDrawing& drawing);
    // Ends the first pass: this codec cannot read on.
    void _refuse();
    void _finishAnalysis();
    void _draw(const PictDrawing& drawing);

    CodecInputFile _file;
    PictRect _frame;
    int32_t _version;
    bool _supported;
    // A packed row does not unpack to its length: the picture keeps its size
    // and its rows cannot be read.
    bool _damaged;
    bool _endedEarly;
    bool _stopped;
    int64_t _unpackedBytes;
    std::vector<PictDrawing> _drawings;
    int32_t _depth;
    uint8_t _palette[3 * 256];
    int32_t _paletteCount;
    int32_t _width;
    int32_t _height;
    PictColor _operationColor;
    bool _rendered;
    std::vector<uint16_t> _planes[3];
};

} // namespace Pixlore

#endif
