/*
 * Opens a Targa picture and turns its stored pixels into rows of one byte, or of red, green, blue
 * and alpha, per pixel. TargaReadFile opens the file and has TargaPicture take in the header,
 * extension area and colour map once; the frame and its row iterators then share that picture and
 * its open file through shared pointers. Each iterator has its own reader and packet state, which
 * _beginRows sets up and _decodeRow needs. Rows come out in stored order, and the frame's
 * orientation tells the caller how they lie.
 */
#include "pixlore/codecs/targa/TargaReadFile.h"

#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/targa/TargaProperties.h"
#include "pixlore/models/DataModel.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

namespace {

// Five-bit channels widened to the whole range: 1 is 8, 31 is 255.
const uint8_t kFiveBits[32] = {0,   8,   16,  24,  32,  41,  49,  57,  65,  74,  82,
                               90,  98,  106, 115, 123, 131, 139, 148, 156, 164, 172,
                               180, 189, 197, 205, 213, 222, 230, 238, 246, 255};

// Red sits in bits 10 to 14, green in 5 to 9 and blue in 0 to 4; bit 15 is ignored and alpha is
// opaque. The value 0x7C10 splits into 31, 0 and 16, which the table turns into 255, 0 and 131.
void fromFiveFiveFive(const uint8_t* stored, uint8_t* rgba)
{
    const uint32_t value = littleEndian16(stored);
    rgba[0] = kFiveBits[(value >> 10) & 31];
    rgba[1] = kFiveBits[(value >> 5) & 31];
    rgba[2] = kFiveBits[value & 31];
    rgba[3] = 255;
}

} // namespace

bool TargaPicture::read(std::shared_ptr<CodecInputFile> input)
{
    file = std::move(input);
    if (!header.read(*file) || header.check() != ImageFormatCodec::kRecognised)
        return false;
    const uint32_t extensionAt = header.extensionOffset();
    // Offset 0 means there is no extension area, and one that cannot be read in full counts as
    // absent rather than failing the open.
    hasExtension = extensionAt > 0 &&
                   file->readAt(extensionAt, extension, TargaHeader::kExtensionBytes) == TargaHeader::kExtensionBytes;
    const int32_t type = header.baseType();
    colorModelKind = type == 1 ? kPaletteKind : type == 2 ? kRgbKind : kGrayKind;
    if (type == 1) {
        // Only the entries that can be indexed are kept; the first-entry field is not applied.
        const int32_t count = header.colorMapLength();
        const int32_t entryBytes = header.colorMapEntryBytes();
        std::vector<uint8_t> entries(size_t(count) * entryBytes, 0);
        // The number of bytes read is not checked, so a short colour map does not fail the open;
        // entries left unfilled keep the zeros set above.
        file->readAt(TargaHeader::kBytes + header.idLength(), entries.data(), entries.size());
        palette.assign(size_t(count) * 3, 0);
        for (int32_t index = 0; index < count; ++index) {
            const uint8_t* entry = entries.data() + size_t(index) * entryBytes;
            uint8_t rgba[4];
            if (entryBytes == 2) {
                fromFiveFiveFive(entry, rgba);
            } else {
                // Entries are stored blue first, while the palette is kept red first.
                rgba[0] = entry[2];
                rgba[1] = entry[1];
                rgba[2] = entry[0];
                rgba[3] = entryBytes == 4 ? entry[3] : 255;
            }
            // The palette takes three bytes an entry; the fourth goes to paletteAlpha under the
            // same index.
            std::copy_n(rgba, 3, &palette[3 * size_t(index)]);
            paletteAlpha[index] = rgba[3];
        }
        alpha = entryBytes == 4;
    } else if (type == 2) {
        alpha = header.depth() > 24;
    }
    return true;
}

// Decides the row layout: four bytes per pixel for true colour, one for palette indexes and gray.
// The row iterator sizes its rows from this answer.
int32_t TargaPicture::dataType() const
{
    return colorModelKind == kRgbKind ? kThirtyTwoBit : kEightBit;
}

// Counts the bits that mean something after delivery, so 16-bit pixels answer 24. A depth of 8
// answers 8 even when the colour map carries alpha, which is why such a frame reports no
// transparency property.
int32_t TargaPicture::bitsUsedPerPixel() const
{
    const int32_t depth = header.depth();
    if (depth == 16)
        return 24;
    if (depth < 24)
        return depth;
    return alpha ? 32 : 24;
}

TargaReadFile::TargaReadFile(ImageFormatCodec* codec, const FileSpecifier& file,
                             std::unique_ptr<FormatCodecPropertySetIterator> correlations)
    : ReadImageFileBase(codec, file), _picture(std::make_shared<TargaPicture>()),
      _correlations(std::move(correlations))
{
    auto input = std::make_shared<CodecInputFile>();
    // The picture is read only after the open succeeded; either failure leaves the file invalid.
    _valid = input->open(file) && _picture->read(input);
}

ReadImageFileFrameInterface* TargaReadFile::_createFrame(int32_t)
{
    // The index is not used, since there is one frame. The frame shares the picture and the
    // correlation iterator with this object and can outlive it.
    return new TargaReadFileFrame(_picture, _correlations);
}

TargaReadFileFrame::TargaReadFileFrame(std::shared_ptr<const TargaPicture> picture,
                                       std::shared_ptr<FormatCodecPropertySetIterator> correlations)
    : _picture(std::move(picture)), _correlations(std::move(correlations))
{
    const TargaHeader& header = _picture->header;
    _frameNumber = 0;
    _height = header.height();
    _width = header.width();
    _colorModelKind = _picture->colorModelKind;
    _dataType = _picture->dataType();
    _bitsUsedPerPixel = _picture->bitsUsedPerPixel();
    static const int32_t kOrientations[4] = {2, 3, 0, 1};
    // Bits 4 and 5 of the descriptor say at which corner the first stored pixel lies. A descriptor
    // of 0x20 gives index 2 and so orientation 0, top left; a descriptor of 0 gives orientation 2,
    // bottom left.
    _orientation = kOrientations[(header.descriptor() >> 4) & 3];
    if (_correlations)
        loadSideFileCorrelations(*_correlations, _height, _width, Vector2d(1, 1), 4);
    if (!_picture->palette.empty())
        _setPalette(static_cast<int32_t>(_picture->palette.size() / 3), _picture->palette.data());
}

RowIteratorInterface* TargaReadFileFrame::getRowIterator()
{
    return new TargaRowIterator(_picture);
}

FormatCodecPropertySetIterator* TargaReadFileFrame::getProperties()
{
    return collectFrameProperties<TargaPropertySetIterator>(getProperty(FormatCodecPropertyInterface::kTransparency),
                                                            _correlations.get());
}

FormatCodecPropertyInterface* TargaReadFileFrame::getProperty(const StringBuffer&)
{
    return nullptr;
}

FormatCodecPropertyInterface* TargaReadFileFrame::getProperty(int32_t id)
{
    // Answers a new object or null. Null is the normal answer for a picture that does not use 32
    // bits.
    if (id == FormatCodecPropertyInterface::kTransparency)
        return _bitsUsedPerPixel == 32 ? new TargaTransparency : nullptr;
    if (id == FormatCodecPropertyInterface::kCorrelation)
        return cloneFirstUsableCorrelation(_correlations.get());
    return nullptr;
}

// The base class is built first and reads the parameter, which is moved into _picture only
// afterwards. The later members go through _picture, so it has to stay declared before them.
TargaRowIterator::TargaRowIterator(std::shared_ptr<const TargaPicture> picture)
    : SequentialRowIterator(picture->header.height(), picture->header.width(),
                            picture->header.width() * (picture->dataType() == kThirtyTwoBit ? 4 : 1)),
      _picture(std::move(picture)), _bytesPerPixel(_picture->header.depth() / 8),
      _deliveredBytes(_picture->dataType() == kThirtyTwoBit ? 4 : 1), _packetLeft(0), _packetIsRun(false),
      _runValue{}
{
}

// Defined here because the header only forward-declares CodecByteReader, and unique_ptr needs the
// whole type to delete it.
TargaRowIterator::~TargaRowIterator() = default;

void TargaRowIterator::_beginRows()
{
    // Starts at the first pixel with no packet open, so nothing left from an earlier pass leaks
    // into the first row.
    _reader.reset(new CodecByteReader(*_picture->file, _picture->header.dataOffset()));
    _packetLeft = 0;
    _packetIsRun = false;
}

void TargaRowIterator::_endRows()
{
    _reader.reset();
}

// Writes _deliveredBytes bytes: one for one-byte pixels, four for the wider ones. Stored colours
// are blue first and leave here red first.
void TargaRowIterator::_deliver(const uint8_t* stored, uint8_t* into) const
{
    switch (_bytesPerPixel) {
    case 1:
        into[0] = stored[0];
        break;
    case 2:
        fromFiveFiveFive(stored, into);
        break;
    case 3:
        into[0] = stored[2];
        into[1] = stored[1];
        into[2] = stored[0];
        into[3] = 255;
        break;
    default:
        into[0] = stored[2];
        into[1] = stored[1];
        into[2] = stored[0];
        into[3] = _picture->alpha ? stored[3] : 255;
        break;
    }
}

void TargaRowIterator::_decodeRow(uint8_t* row)
{
    const int32_t width = getWidth();
    const size_t pixelBytes = static_cast<size_t>(_bytesPerPixel);
    CodecByteReader& reader = *_reader;
    // Clearing first means that pixels the file does not hold stay 0 on each early return below.
    std::memset(row, 0, size_t(width) * _deliveredBytes);
    int32_t x = 0;
    if (!_picture->header.isRunLength()) {
        while (x < width) {
            const size_t available = reader.ensure(pixelBytes * size_t(width - x));
            // Only whole pixels are taken, and the loop asks again for the rest. With 10 bytes at
            // hand and 4-byte pixels, 2 pixels are delivered and 2 bytes wait; a count of 0 means
            // not even one pixel is left.
            const int32_t count = std::min<int32_t>(width - x, static_cast<int32_t>(available / pixelBytes));
            if (count == 0) {
                _noteRowDamage(kDataEndsEarlyText);
                return;
            }
            const uint8_t* data = reader.data();
            for (int32_t index = 0; index < count; ++index)
                _deliver(data + index * pixelBytes, row + size_t(x + index) * _deliveredBytes);
            reader.consume(size_t(count) * pixelBytes);
            x += count;
        }
        return;
    }
    // Packets: a header byte h, count (h & 127) + 1; with bit 7 set one
    // value repeated, otherwise count values. What the row does not take
    // goes on in the next row.
    while (x < width) {
        if (_packetLeft == 0) {
            uint8_t head;
            if (!reader.readByte(head)) {
                _noteRowDamage(kDataEndsEarlyText);
                return;
            }
            // A header of 0x85 is a run of 6 pixels. In a row 4 wide, 4 are used at once and
            // _packetLeft carries 2 into the next row, with _runValue still holding the colour.
            _packetLeft = (head & 127) + 1;
            _packetIsRun = (head & 128) != 0;
            if (_packetIsRun) {
                if (reader.ensure(pixelBytes) < pixelBytes) {
                    // Without its value the run cannot be used. Closing the packet keeps the next
                    // row from repeating a stale _runValue.
                    _packetLeft = 0;
                    _noteRowDamage(kDataEndsEarlyText);
                    return;
                }
                std::memcpy(_runValue, reader.data(), pixelBytes);
                reader.consume(pixelBytes);
            }
        }
        const int32_t count = std::min(_packetLeft, width - x);
        if (_packetIsRun) {
            uint8_t pixel[4];
            // A run is converted once and then copied, as all its pixels are alike.
            _deliver(_runValue, pixel);
            for (int32_t index = 0; index < count; ++index)
                std::memcpy(row + size_t(x + index) * _deliveredBytes, pixel, size_t(_deliveredBytes));
        } else {
            // Unlike the uncompressed path, this piece is delivered whole or not at all; on a
            // shortage the packet is dropped and the rest of the row stays 0.
            if (reader.ensure(pixelBytes * size_t(count)) < pixelBytes * size_t(count)) {
                _packetLeft = 0;
                _noteRowDamage(kDataEndsEarlyText);
                return;
            }
            const uint8_t* data = reader.data();
            for (int32_t index = 0; index < count; ++index)
                _deliver(data + index * pixelBytes, row + size_t(x + index) * _deliveredBytes);
            reader.consume(pixelBytes * size_t(count));
        }
        _packetLeft -= count;
        x += count;
    }
}

} // namespace Pixlore
