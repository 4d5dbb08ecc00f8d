#include "pixlore/codecs/pict/PictInterpreter.h"

#include "pixlore/codecs/pict/PictTransferMode.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Pixlore {

namespace {

const size_t kHeaderBytes = 512;
const uint32_t kEndOfPicture = 0xFF;
const int32_t kSourceCopy = 0;
const int32_t kDitherBit = 0x40;

bool within(uint32_t value, uint32_t first, uint32_t last)
{
    return value >= first && value <= last;
}

// Regions and polygons: a size that counts its own word. A size too small
// to hold that word still moves past it, so the walk always goes on.
void skipSized(PictReader& in)
{
    const size_t start = in.offset();
    const uint16_t size = in.word();
    in.seek(uint64_t(start) + std::max<uint16_t>(size, 2));
}

void skipCounted(PictReader& in, size_t before)
{
    in.skip(before);
    in.skip(in.byte());
}

bool isIndexedPixelSize(int32_t size)
{
    return size == 1 || size == 2 || size == 4 || size == 8;
}

// The part of the pixel map record after the bounds.
struct PixelMapRecord {
    int32_t pixelSize = 0;
    int32_t componentCount = 0;
};

PixelMapRecord readPixelMapRecord(PictReader& in)
{
    in.skip(2 + 2 + 4 + 4 + 4); // version, pack type and size, resolutions
    PixelMapRecord record;
    in.word(); // pixel type
    record.pixelSize = in.word();
    record.componentCount = in.word();
    in.word(); // component size
    in.skip(4 + 4 + 4); // plane bytes, table, reserved
    return record;
}

} // namespace

PictInterpreter::PictInterpreter(const FileSpecifier& file)
    : _version(0), _supported(true), _damaged(false), _endedEarly(false), _stopped(false), _unpackedBytes(0),
      _depth(0), _palette(), _paletteCount(0), _width(0), _height(0), _rendered(false)
{
    size_t size = 0;
    const uint8_t* data = _file.open(file) ? _file.map(size) : nullptr;
    if (!data) {
        _supported = false;
        return;
    }
    PictReader in(data, size, kHeaderBytes);
    _interpret(in);
    _finishAnalysis();
    // Everything the picture draws is unpacked: the file is no longer needed.
    _file.close();
}

void PictInterpreter::_interpret(PictReader& in)
{
    in.skip(2); // picture size
    _frame = in.rect();
    uint8_t byte = in.byte();
    while (byte == 0 && !in.ended())
        byte = in.byte();
    if (byte != 0x11)
        return;
    _version = in.byte();
    if (_version == 2)
        in.skip(1);
    else if (_version != 1)
        return;
    while (!in.ended() && !_stopped) {
        uint32_t opcode;
        if (_version == 2) {
            if ((in.offset() - kHeaderBytes) & 1)
                in.skip(1);
            opcode = in.word();
        } else {
            opcode = in.byte();
        }
        if (in.ended() || opcode == kEndOfPicture)
            break;
        _opcode(in, opcode);
    }
}

void PictInterpreter::_opcode(PictReader& in, uint32_t op)
{
    if (op == 0x00 || within(op, 0x17, 0x19) || op == 0x1C || op == 0x1E || within(op, 0x38, 0x3F) ||
        within(op, 0x48, 0x4F) || within(op, 0x58, 0x5F) || within(op, 0x78, 0x7F) || within(op, 0x88, 0x8F) ||
        within(op, 0xB0, 0xCF) || within(op, 0x8000, 0x80FF))
        return;
    switch (op) {
    case 0x01:
        skipSized(in); // the clip region; drawing is clipped to the frame alone
        return;
    case 0x04:
    case 0x11:
        in.skip(1);
        return;
    case 0x03:
    case 0x05:
    case 0x08:
    case 0x0D:
    case 0x15:
    case 0x16:
    case 0x23:
        in.skip(2);
        return;
    case 0x06:
    case 0x07:
    case 0x0B:
    case 0x0C:
    case 0x0E:
    case 0x0F:
    case 0x21:
        in.skip(4);
        return;
    case 0x1D:
    case 0x22:
        in.skip(6);
        return;
    case 0x02:
    case 0x09:
    case 0x0A:
    case 0x10:
    case 0x20:
    case 0x30:
    case 0x31:
        in.skip(8);
        return;
    case 0x1A:
    case 0x1B:
        in.skip(6);
        return;
    case 0x1F:
        _operationColor = in.color();
        return;
    case 0x12:
    case 0x13:
    case 0x14:
        _pixelPattern(in);
        return;
    case 0x28:
        skipCounted(in, 4);
        return;
    case 0x29:
    case 0x2A:
        skipCounted(in, 1);
        return;
    case 0x2B:
        skipCounted(in, 2);
        return;
    case 0x90:
    case 0x91:
    case 0x98:
    case 0x99:
        _pixelMap(in, op & 1, op < 0x98);
        return;
    case 0x9A:
        _directBits(in);
        return;
    case 0xA0:
        in.skip(2);
        return;
    case 0xA1:
        in.skip(2);
        in.skip(in.word());
        return;
    case 0x0C00:
        in.skip(24);
        return;
    default:
        break;
    }
    if (within(op, 0x68, 0x6F))
        in.skip(4);
    else if (within(op, 0x32, 0x37) || within(op, 0x40, 0x47) || within(op, 0x50, 0x57))
        in.skip(8);
    else if (within(op, 0x60, 0x67))
        in.skip(12);
    else if (within(op, 0x24, 0x27) || within(op, 0x2C, 0x2F) || within(op, 0x92, 0x97) || within(op, 0x9B, 0x9F) ||
             within(op, 0xA2, 0xAF))
        in.skip(in.word());
    else if (within(op, 0x70, 0x77) || within(op, 0x80, 0x87))
        skipSized(in);
    else if (within(op, 0xD0, 0xFE) || op >= 0x8100)
        in.skip(in.longWord());
    else
        in.skip((op >> 7) & 0xFF); // 0x0100 to 0x7FFF: the length lies in the opcode
}

void PictInterpreter::_pixelPattern(PictReader& in)
{
    const uint16_t type = in.word();
    if (type == 2) {
        in.skip(13); // the pattern and the colour; alignment passes the last byte
        return;
    }
    if (type != 1)
        return;
    in.skip(8);
    PictDrawing pattern;
    const int32_t rowBytes = in.word() & 0x7FFF;
    pattern.bounds = in.rect();
    const PixelMapRecord record = readPixelMapRecord(in);
    readColorTable(in, pattern.table);
    if (!isIndexedPixelSize(record.pixelSize))
        return _refuse();
    _unpack(in, pattern, record.pixelSize, 1, rowBytes, false);
}

void PictInterpreter::_pixelMap(PictReader& in, bool withRegion, bool stored)
{
    const uint16_t rowBytes = in.word();
    PictDrawing drawing;
    drawing.bounds = in.rect();
    int32_t pixelSize = 1;
    if (rowBytes & 0x8000) {
        pixelSize = readPixelMapRecord(in).pixelSize;
        readColorTable(in, drawing.table);
    } else {
        // A bitmap: set bits are black.
        drawing.table.entries[0] = PictColor{0xFFFF, 0xFFFF, 0xFFFF};
        drawing.table.count = 2;
    }
    drawing.source = in.rect();
    drawing.destination = in.rect();
    drawing.mode = in.word();
    if (withRegion)
        skipSized(in);
    if (!isIndexedPixelSize(pixelSize))
        return _refuse();
    if (_unpack(in, drawing, pixelSize, 1, rowBytes & 0x7FFF, stored))
        _record(drawing);
}

void PictInterpreter::_directBits(PictReader& in)
{
    in.skip(4 + 2); // base address, row bytes
    PictDrawing drawing;
    drawing.bounds = in.rect();
    const PixelMapRecord record = readPixelMapRecord(in);
    drawing.source = in.rect();
    drawing.destination = in.rect();
    drawing.mode = in.word();
    drawing.pixelType = record.pixelSize;
    drawing.componentCount = record.componentCount;
    const bool components = record.pixelSize == 16 || (record.componentCount == 3 || record.componentCount == 4);
    if ((record.pixelSize != 16 && record.pixelSize != 32) || !components)
        return _refuse();
    const int32_t rowBytes = std::max(drawing.bounds.width(), 0) * (record.pixelSize / 8);
    if (_unpack(in, drawing, record.pixelSize, record.componentCount, rowBytes, false))
        _record(drawing);
}

bool PictInterpreter::_unpack(PictReader& in, PictDrawing& drawing, int32_t pixelSize, int32_t components,
                              int32_t rowBytes, bool stored)
{
    const PictUnpack result = unpackPixels(in, pixelSize, components, rowBytes, drawing.bounds.width(),
                                           drawing.bounds.height(), stored, kMaxUnpackedBytes - _unpackedBytes,
                                           drawing.pixels);
    if (result != PictUnpack::kUnpacked) {
        _damaged = result == PictUnpack::kDamaged;
        _refuse();
        return false;
    }
    _unpackedBytes += int64_t(drawing.pixels.data.size());
    _endedEarly = _endedEarly || drawing.pixels.rows < drawing.bounds.height();
    return true;
}

void PictInterpreter::_refuse()
{
    _supported = false;
    _stopped = true;
}

void PictInterpreter::_record(PictDrawing& drawing)
{
    const bool indexed = drawing.componentCount <= 1 && drawing.pixelType <= 8;
    // One indexed map copied as it is keeps its indexes; anything else mixes colours.
    const bool copied = (drawing.mode & ~kDitherBit) == kSourceCopy;
    _depth = _drawings.empty() && indexed && copied ? 8 : 24;
    _drawings.push_back(std::move(drawing));
}

void PictInterpreter::_finishAnalysis()
{
    const int64_t width = _frame.width(), height = _frame.height();
    const bool framed = width > 0 && height > 0 && width * height <= kMaxPixels;
    if (_drawings.empty() || !framed)
        _supported = false;
    if (_damaged && framed) {
        // Keeps its size so that reading its rows reports the damage.
        _drawings.clear();
        _depth = 24;
        _width = static_cast<int32_t>(width);
        _height = static_cast<int32_t>(height);
        return;
    }
    for (const PictDrawing& drawing : _drawings)
        if (drawing.source.left != drawing.destination.left || drawing.source.right != drawing.destination.right)
            _supported = false;
    if (!_supported) {
        _drawings.clear();
        _depth = 0;
        return;
    }
    _width = static_cast<int32_t>(width);
    _height = static_cast<int32_t>(height);
    if (_depth != 8)
        return;
    for (auto drawing = _drawings.rbegin(); drawing != _drawings.rend(); ++drawing) {
        if (drawing->componentCount > 1)
            continue;
        _paletteCount = drawing->table.count;
        for (int32_t index = 0; index < _paletteCount; ++index) {
            const PictColor& color = drawing->table.entries[index];
            _palette[3 * index] = static_cast<uint8_t>(color.red >> 8);
            _palette[3 * index + 1] = static_cast<uint8_t>(color.green >> 8);
            _palette[3 * index + 2] = static_cast<uint8_t>(color.blue >> 8);
        }
        break;
    }
}

bool PictInterpreter::render()
{
    if (_damaged)
        return false;
    if (_rendered)
        return true;
    const size_t samples = size_t(_width) * size_t(_height);
    // Pixels no drawing covers are white, or index 0.
    const uint16_t blank = _depth == 8 ? 0 : 0xFFFF;
    try {
        // Colour indexes need the first plane only.
        for (int plane = 0; plane < (_depth == 8 ? 1 : 3); ++plane)
            _planes[plane].assign(samples, blank);
    } catch (const std::bad_alloc&) {
        for (std::vector<uint16_t>& plane : _planes)
            std::vector<uint16_t>().swap(plane);
        return false;
    }
    for (PictDrawing& drawing : _drawings) {
        _draw(drawing);
        std::vector<uint8_t>().swap(drawing.pixels.data);
    }
    _drawings.clear();
    _rendered = true;
    return true;
}

namespace {

PictColor directColor(const PictDrawing& drawing, const uint8_t* line, int32_t x)
{
    PictColor color;
    if (drawing.pixelType == 16) {
        const uint32_t value = (uint32_t(line[2 * x]) << 8) | line[2 * x + 1];
        color.red = static_cast<uint16_t>(((value >> 10) & 31) * 2048);
        color.green = static_cast<uint16_t>(((value >> 5) & 31) * 2048);
        color.blue = static_cast<uint16_t>((value & 31) * 2048);
    } else {
        // Component planes of a quarter row each; alpha first when there are four.
        const size_t plane = size_t(drawing.pixels.stride) / 4;
        const uint8_t* red = line + (drawing.componentCount == 4 ? plane : 0) + x;
        color.red = static_cast<uint16_t>(red[0] * 256);
        color.green = static_cast<uint16_t>(red[plane] * 256);
        color.blue = static_cast<uint16_t>(red[2 * plane] * 256);
    }
    return color;
}

} // namespace

void PictInterpreter::_draw(const PictDrawing& drawing)
{
    const PictRect& source = drawing.source;
    const PictRect& destination = drawing.destination;
    const PictRect& bounds = drawing.bounds;
    // Source and destination share their columns; rows may move up or down.
    const int32_t shift = destination.top - source.top;
    const PictRect rows = source.intersection(bounds);
    const PictRect landing = destination.intersection(_frame);
    const int32_t left = std::max(rows.left, landing.left), right = std::min(rows.right, landing.right);
    const int32_t mode = drawing.mode & ~kDitherBit;
    const bool indexes = _depth == 8 && mode == kSourceCopy;
    for (int32_t y = rows.top; y < rows.bottom; ++y) {
        const int32_t to = y + shift;
        if (to < landing.top || to >= landing.bottom || y - bounds.top >= drawing.pixels.rows)
            continue;
        const uint8_t* line = drawing.pixels.data.data() + size_t(y - bounds.top) * size_t(drawing.pixels.stride);
        const size_t out = size_t(to - _frame.top) * size_t(_width);
        uint16_t* red = _planes[0].data() + out;
        if (indexes) {
            for (int32_t x = left; x < right; ++x)
                red[x - _frame.left] = line[x - bounds.left];
            continue;
        }
        uint16_t* green = _planes[1].data() + out;
        uint16_t* blue = _planes[2].data() + out;
        for (int32_t x = left; x < right; ++x) {
            const int32_t from = x - bounds.left, at = x - _frame.left;
            const PictColor color =
                drawing.pixelType == 8 ? drawing.table.entries[line[from]] : directColor(drawing, line, from);
            if (mode == kSourceCopy) {
                red[at] = color.red;
                green[at] = color.green;
                blue[at] = color.blue;
                continue;
            }
            const PictColor there = {red[at], green[at], blue[at]};
            const PictColor result = applyTransferMode(mode, color, there, _operationColor);
            red[at] = result.red;
            green[at] = result.green;
            blue[at] = result.blue;
        }
    }
}

void PictInterpreter::row(int32_t y, uint8_t* into) const
{
    const size_t at = size_t(y) * size_t(_width);
    if (_depth == 8) {
        for (int32_t x = 0; x < _width; ++x)
            into[x] = static_cast<uint8_t>(_planes[0][at + x]);
        return;
    }
    for (int32_t x = 0; x < _width; ++x) {
        into[4 * x] = static_cast<uint8_t>(_planes[0][at + x] >> 8);
        into[4 * x + 1] = static_cast<uint8_t>(_planes[1][at + x] >> 8);
        into[4 * x + 2] = static_cast<uint8_t>(_planes[2][at + x] >> 8);
        into[4 * x + 3] = 255;
    }
}

} // namespace Pixlore
