/*
 * Reads and writes the resource side file, which comes in two kinds. load checks the signature,
 * takes the kind from the header and passes the open file to the matching loader, which follows
 * file offsets to the values. save picks the kind by bits per pixel, builds all the bytes in
 * memory and writes them in one go. The loaders store values straight into the members, since the
 * public setters would mark the correlation valid before load has decided.
 */
#include "pixlore/codecs/correlation/FormatCodecResourceCorrelation.h"

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/correlation/ResourceFileLayout.h"
#include "pixlore/codecs/correlation/SideFilePath.h"
#include "pixlore/codecs/correlation/SideFileWriter.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <cmath>
#include <cstring>

namespace Pixlore {

using namespace ResourceFileLayout;

namespace {

const int32_t kNameText = 15117;
const int32_t kWriteError = 5;
const int32_t kPalettePixel = 7;
const int32_t kRgbPixel = 8;

const size_t kFirstKindBytes = 264;
// The entries start at 44; 2 bytes for their count and 8 entries of 12 bytes reach 142, where four
// doubles of 8 bytes end at 174.
const size_t kSecondKindBytes = 174;
const uint32_t kSecondKindEntries = 44;
const size_t kSecondKindEntryBytes = 12;
const uint32_t kSecondKindValues = 142;

const double kQuarterTurn = M_PI / 2;

// A short read counts as a failure, so that no value is taken from a half-filled buffer.
bool readFully(const CodecInputFile& file, int64_t offset, void* into, size_t count)
{
    return file.readAt(offset, into, count) == static_cast<int64_t>(count);
}

bool isLittleEndianMark(const uint8_t* at)
{
    return at[0] == 'I' && at[1] == 'I';
}

void writeHeader(uint8_t* bytes, uint16_t kind)
{
    std::memcpy(bytes, kSignature, kSignatureBytes);
    bytes[26] = bytes[27] = 'I';
    writeUint16(bytes + 28, kind);
}

} // namespace

FormatCodecResourceCorrelation::FormatCodecResourceCorrelation(ImageFormatCodec* codec, const FileSpecifier& image,
                                                               SideFileResolver* resolver)
    : FormatCodecExternalCorrelationBase(true), _colorExtra(0)
{
    _loadTexts(kNameText);
    // Lets the quarter turns in a record count; in any other mode _applyRecord takes them as 0.
    _orientationMode = kQuarterTurnsMode;
    _findBeside(codec, image, resolver, u".res");
}

FormatCodecResourceCorrelation::FormatCodecResourceCorrelation(const FileSpecifier& image)
    : FormatCodecExternalCorrelationBase(true), _colorExtra(0)
{
    _loadTexts(kNameText);
    _placeBeside(image, u".res");
}

FormatCodecPropertyInterface* FormatCodecResourceCorrelation::clone() const
{
    return new FormatCodecResourceCorrelation(*this);
}

bool FormatCodecResourceCorrelation::getColor(PixelValue& color, int32_t& extra) const
{
    color = _color;
    extra = _colorExtra;
    return _valid != 0;
}

bool FormatCodecResourceCorrelation::setColor(PixelValue color, int32_t extra)
{
    // The depth must be set first, as 0 refuses every colour. At depth 1 any pixel type passes, at
    // 8 or more only kRgbPixel, and 2 to 7 are refused.
    if (!(_bitsPerPixel == 1 || (_bitsPerPixel > 7 && color.pixelType == kRgbPixel)))
        return false;
    _color = color;
    _colorExtra = extra;
    return true;
}

void FormatCodecResourceCorrelation::load()
{
    if (!_valid)
        return;
    _valid = 0;
    CodecInputFile file;
    uint8_t header[kHeaderBytes];
    if (_path.empty() || !file.open(wideFileSpecifier(_path)) || !readFully(file, 0, header, kHeaderBytes) ||
        std::memcmp(header, kSignature, kSignatureBytes) != 0)
        return;
    uint16_t kind = readUint16(header + 28);
    bool loaded = (kind == 1 && _loadFirstKind(file, header)) || (kind == 2 && _loadSecondKind(file, header));
    _valid = loaded ? 1 : 0;
}

bool FormatCodecResourceCorrelation::_loadFirstKind(const CodecInputFile& file, const uint8_t* header)
{
    // Read as signed, a count of 0x8000 or more is negative, so the loop does not run and the load
    // fails.
    int16_t entries = static_cast<int16_t>(readUint16(header + 30));
    int64_t directory = readUint32(header + 32);
    bool applied = false;
    for (int64_t entry = 0; entry < entries; ++entry) {
        uint8_t bytes[kDirectoryEntryBytes];
        if (!readFully(file, directory + entry * int64_t(kDirectoryEntryBytes), bytes, sizeof bytes))
            return false;
        if (readUint16(bytes) != kGeoreferenceTag)
            continue;
        uint8_t record[kRecordBytes];
        if (!readFully(file, readUint32(bytes + 8), record, kRecordBytes))
            return false;
        // The record is stored scrambled, so this has to come before its byte order is changed.
        // The mark that tells the order stands in the directory entry.
        unscrambleRecord(record);
        if (!isLittleEndianMark(bytes + 4))
            convertByteOrder(record, kRecordBytes, kGeoreferenceLayout);
        if (!_applyRecord(record))
            return false;
        // With several matching entries the last one wins, and a single bad one fails the whole
        // load.
        applied = true;
    }
    return applied;
}

bool FormatCodecResourceCorrelation::_applyRecord(const uint8_t* record)
{
    double originX = readDouble(record + 8), originY = readDouble(record + 16);
    double scale = readDouble(record + 24), perUnit = readDouble(record + 32);
    double degrees = readDouble(record + 40);
    int turns = static_cast<int16_t>(readUint16(record + 52));
    if (_orientationMode != kQuarterTurnsMode)
        turns = 0;
    // Whole turns do not count, so that a quarter turn is recognised however
    // many times round it is written.
    turns = ((turns % 4) + 4) % 4;
    // Turns of -1 have become 3 here, and 5 has become 1. The sum is then brought into one full
    // circle: 3 turns and 180 degrees make 2.5 pi, which comes down to 0.5 pi.
    double rotation = turns * kQuarterTurn + degrees * (M_PI / 180);
    if (rotation < 0 || rotation >= 2 * M_PI)
        rotation -= 2 * M_PI * std::floor(rotation / (2 * M_PI));
    // The file holds the inverse of the pixel size: 4 gives 0.25, and 0 gives 1 instead of a
    // division by zero.
    Vector2d pixelSize = perUnit == 0 ? Vector2d(1, 1) : Vector2d(1 / perUnit, 1 / perUnit);
    double height = _imageHeight, width = _imageWidth;
    // The comparisons are exact, so angles between the quarter turns leave the origin alone. With
    // height 100, pixel size 0.5 and scale 3, one turn adds 150 to originX.
    if (rotation == kQuarterTurn) {
        originX += height * pixelSize.y * scale;
    } else if (rotation == 2 * kQuarterTurn) {
        originX += width * pixelSize.x * scale;
        originY += height * pixelSize.y * scale;
    } else if (rotation == 3 * kQuarterTurn) {
        originY += width * pixelSize.x * scale;
    }
    // Checked before anything is stored, so a record with a NaN or an infinity leaves the members
    // as they were. pixelSize.y equals x and needs no test of its own.
    if (!std::isfinite(originX) || !std::isfinite(originY) || !std::isfinite(scale) ||
        !std::isfinite(pixelSize.x) || !std::isfinite(rotation))
        return false;
    _origin.x = originX;
    _origin.y = originY;
    _scale = Vector2d(scale, scale);
    _pixelSize = pixelSize;
    _rotation = rotation;
    _color = PixelValue(kPalettePixel, record[56]);
    return true;
}

bool FormatCodecResourceCorrelation::_loadSecondKind(const CodecInputFile& file, const uint8_t* header)
{
    // This kind gives no rotation. It gives no pixel size either, so one set before load stays.
    _rotation = 0;
    int64_t at = readUint32(header + 32);
    uint8_t count[2];
    uint8_t entries[8 * kSecondKindEntryBytes];
    if (!readFully(file, at, count, sizeof count) || readUint16(count) != 8 ||
        !readFully(file, at + 2, entries, sizeof entries))
        return false;
    double values[4];
    for (int index = 0; index < 4; ++index) {
        uint8_t bytes[8];
        // The first four entries hold the offsets of doubles, the last four their values in place.
        // Tags are not compared, so the order of the entries is what counts.
        if (!readFully(file, readUint32(entries + index * kSecondKindEntryBytes + 8), bytes, sizeof bytes))
            return false;
        values[index] = readDouble(bytes);
        if (!std::isfinite(values[index]))
            return false;
    }
    auto valueByte = [&](int entry) { return uint32_t(entries[entry * kSecondKindEntryBytes + 8]); };
    // Entry 5 marks a colour whose top byte is clear; the writer and the
    // reader agree on that.
    uint32_t top = readUint32(entries + 4 * kSecondKindEntryBytes + 8) != 0 ? 0 : 0xFF;
    _origin.x = values[0];
    _origin.y = values[1];
    _scale = Vector2d(values[2], values[3]);
    // Colour 0x00336699 is written as a flag of 1 and the bytes 0x99, 0x66 and 0x33, and comes
    // back the same; with a flag of 0 the top byte becomes 0xFF.
    _color = PixelValue(kRgbPixel, valueByte(5) | (valueByte(6) << 8) | (valueByte(7) << 16) | (top << 24));
    return true;
}

std::vector<uint8_t> FormatCodecResourceCorrelation::_firstKindBytes()
{
    std::vector<uint8_t> bytes(kFirstKindBytes, 0);
    writeHeader(bytes.data(), 1);
    writeUint16(bytes.data() + 30, 1);
    writeUint32(bytes.data() + 32, kHeaderBytes);
    writeUint32(bytes.data() + 36, kDirectoryEntryBytes);
    uint8_t* entry = bytes.data() + kHeaderBytes;
    writeUint16(entry, kGeoreferenceTag);
    entry[4] = entry[5] = 'I';
    writeUint16(entry + 6, 1);
    writeUint32(entry + 8, kHeaderBytes + kDirectoryEntryBytes);
    writeUint32(entry + 12, kRecordBytes);
    // Avoids a division by zero below. The member itself changes, which is why this method is not
    // const while _secondKindBytes is.
    if (_pixelSize.x == 0)
        _pixelSize.x = 1;
    uint8_t* record = entry + kDirectoryEntryBytes;
    record[0] = record[1] = 'I';
    writeUint16(record + 4, static_cast<uint16_t>(_imageHeight));
    writeUint16(record + 6, static_cast<uint16_t>(_imageWidth));
    writeDouble(record + 8, _origin.x);
    writeDouble(record + 16, _origin.y);
    // One scale and one pixel size go in, taken from x, since the reader uses each for both axes.
    writeDouble(record + 24, _scale.x);
    writeDouble(record + 32, 1 / _pixelSize.x);
    writeUint16(record + 48, 0xFFFF);
    writeUint16(record + 54, 1);
    writeUint16(record + 56, _color.lowByte());
    // Comes last, as the fields have to be in place before the record is scrambled.
    scrambleRecord(record);
    return bytes;
}

std::vector<uint8_t> FormatCodecResourceCorrelation::_secondKindBytes() const
{
    std::vector<uint8_t> bytes(kSecondKindBytes, 0);
    writeHeader(bytes.data(), 2);
    writeUint32(bytes.data() + 32, kSecondKindEntries);
    writeUint16(bytes.data() + kSecondKindEntries, 8);
    const uint16_t tags[8] = {286, 287, 326, 327, 328, 329, 330, 331};
    const uint16_t types[8] = {12, 12, 12, 12, 4, 1, 1, 1};
    uint32_t values[8] = {kSecondKindValues, kSecondKindValues + 8, kSecondKindValues + 16, kSecondKindValues + 24,
                          (_color.lowWord >> 24) == 0 ? 1u : 0u, _color.lowWord & 0xFF, (_color.lowWord >> 8) & 0xFF,
                          (_color.lowWord >> 16) & 0xFF};
    for (int index = 0; index < 8; ++index) {
        uint8_t* entry = bytes.data() + kSecondKindEntries + 2 + index * kSecondKindEntryBytes;
        writeUint16(entry, tags[index]);
        writeUint16(entry + 2, types[index]);
        writeUint32(entry + 4, 1);
        writeUint32(entry + 8, values[index]);
    }
    const double doubles[4] = {_origin.x, _origin.y, _scale.x, _scale.y};
    for (int index = 0; index < 4; ++index)
        writeDouble(bytes.data() + kSecondKindValues + 8 * index, doubles[index]);
    return bytes;
}

void FormatCodecResourceCorrelation::save()
{
    SideFileWriter writer;
    if (!writer.create(wideFileSpecifier(_path), _image))
        throwException<FileIOException>("File Create Error", kWriteError);
    std::vector<uint8_t> bytes;
    // A depth below 1 leaves bytes empty and ends in the write error.
    if (_bitsPerPixel == 1)
        bytes = _firstKindBytes();
    else if (_bitsPerPixel >= 2)
        bytes = _secondKindBytes();
    if (bytes.empty() || !writer.write(bytes.data(), bytes.size()) || !writer.commit())
        throwException<FileIOException>("Write file error", kWriteError);
}

} // namespace Pixlore
