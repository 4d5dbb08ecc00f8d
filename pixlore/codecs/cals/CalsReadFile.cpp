/*
 * Opens a bilevel picture from a file or a caller's stream and hands out its properties and
 * decoded rows. _createFrame reads the header and refuses unusable sizes; the frame keeps a copy
 * of that header to answer properties from, and getRowIterator makes iterators that run a group 4
 * decoder over the stream. Read file, frame and iterators share that one stream and its position,
 * so a new pass over it starts with a rewind.
 */
#include "pixlore/codecs/cals/CalsReadFile.h"

#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/cals/CalsProperties.h"
#include "pixlore/codecs/cals/CalsStreamIo.h"
#include "pixlore/codecs/ccitt/CCITTDecoder.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/models/DataModel.h"

#include <cstring>

namespace Pixlore {

// Asks again for the remainder until count bytes have come, since a stream may deliver less than
// it was asked for. A delivery of zero or less ends the loop, and the result is then below count.
int32_t readFully(DataStreamInterface& stream, uint8_t* into, int32_t count)
{
    int32_t done = 0;
    while (done < count) {
        int32_t delivered = 0;
        stream.read(count - done, into + done, delivered);
        if (delivered <= 0)
            break;
        done += delivered;
    }
    return done;
}

namespace {

// The header at the start of the stream.
CalsHeader readHeader(DataStreamInterface& stream)
{
    CalsHeader header;
    uint8_t bytes[CalsHeader::kBytes];
    stream.rewind();
    const int32_t got = readFully(stream, bytes, sizeof bytes);
    header.take(bytes, static_cast<size_t>(got));
    return header;
}

// A caller's stream, which the read file does not delete.
struct CallersStream {
    void operator()(DataStreamInterface*) const {}
};

} // namespace

CalsReadFile::CalsReadFile(ImageFormatCodec* codec, const FileSpecifier& file,
                           std::unique_ptr<FormatCodecPropertySetIterator> correlations)
    : ReadImageFileBase(codec, file), _correlations(std::move(correlations))
{
    // isOpen is asked through the concrete type before the pointer is stored as the interface; a
    // file that fails to open leaves _valid false.
    auto stream = std::make_shared<CalsStreamIo>(file);
    _valid = stream->isOpen();
    _stream = stream;
}

CalsReadFile::CalsReadFile(ImageFormatCodec* codec, DataStreamInterface* stream)
    : ReadImageFileBase(codec, FileSpecifier()), _stream(stream, CallersStream())
{
    _valid = stream != nullptr;
}

CalsReadFile::~CalsReadFile() = default;

ReadImageFileFrameInterface* CalsReadFile::_createFrame(int32_t)
{
    const CalsHeader header = readHeader(*_stream);
    // Sizes are checked before any row size is worked out from them.
    if (header.width() < 1 || header.width() > CCITTDecoder::kMaxWidth || header.height() < 1)
        return nullptr;
    return new CalsReadFileFrame(_stream, header, _correlations);
}

CalsReadFileFrame::CalsReadFileFrame(std::shared_ptr<DataStreamInterface> stream, const CalsHeader& header,
                                     std::shared_ptr<FormatCodecPropertySetIterator> correlations)
    : _stream(std::move(stream)), _header(header), _correlations(std::move(correlations))
{
    _frameNumber = 0;
    _height = header.height();
    _width = header.width();
    _colorModelKind = kBitonalKind;
    _dataType = kOneBit;
    _bitsUsedPerPixel = 1;
    _orientation = header.orientation();
    // The stream constructor of CalsReadFile leaves the correlations null, so nothing is loaded
    // for a caller's stream.
    if (_correlations)
        loadSideFileCorrelations(*_correlations, _height, _width);
}

RowIteratorInterface* CalsReadFileFrame::getRowIterator()
{
    return new CalsRowIterator(_stream, _height, _width);
}

FormatCodecPropertySetIterator* CalsReadFileFrame::getProperties()
{
    CalsPropertySetIterator* properties = new CalsPropertySetIterator;
    addHeaderProperties(_header, *properties);
    addUsableCorrelations(_correlations.get(), *properties);
    return properties;
}

FormatCodecPropertyInterface* CalsReadFileFrame::getProperty(const StringBuffer& name)
{
    return headerPropertyNamed(_header, name);
}

FormatCodecPropertyInterface* CalsReadFileFrame::getProperty(int32_t id)
{
    if (id == FormatCodecPropertyInterface::kDensity)
        return new CalsDensityProperty(_header.density(), CalsDensityProperty::kById);
    if (id == FormatCodecPropertyInterface::kCorrelation)
        return cloneFirstUsableCorrelation(_correlations.get());
    return nullptr;
}

// Rows are packed eight pixels to a byte and rounded up: a width of 1728 takes 216 bytes, 1729
// takes 217.
CalsRowIterator::CalsRowIterator(std::shared_ptr<DataStreamInterface> stream, int32_t height, int32_t width)
    : SequentialRowIterator(height, width, (width + 7) / 8), _stream(std::move(stream)), _decoding(false)
{
}

// Defined here, where CCITTDecoder is complete, because unique_ptr needs the full type to delete
// it and the header only declares it.
CalsRowIterator::~CalsRowIterator() = default;

void CalsRowIterator::_beginRows()
{
    _decoder.reset(createCCITTDecoder());
    _decoding = _decoder && _decoder->setup(CCITTDecoder::kGroup4, 1, getWidth());
    // The code follows the header.
    uint8_t header[CalsHeader::kBytes];
    // Earlier reads have moved the shared stream, so it starts over, and the header's bytes are
    // read only to get past them. The decoder is given the stream once it stands at the code.
    _stream->rewind();
    readFully(*_stream, header, sizeof header);
    if (_decoding)
        _decoder->beginDecode(_stream.get());
}

void CalsRowIterator::_decodeRow(uint8_t* row)
{
    const int32_t bytes = getBytesPerRow();
    if (!_decoding) {
        std::memset(row, 0, static_cast<size_t>(bytes));
        return;
    }
    // The code ending (or its end-of-block) before the last row ends the picture early.
    if (!_decoder->decodeRows(row, bytes))
        _noteRowDamage(kDataEndsEarlyText);
}

void CalsRowIterator::_endRows()
{
    // With _decoding false, a row asked for after this is zeroed and the freed decoder is not
    // touched.
    _decoder.reset();
    _decoding = false;
}

} // namespace Pixlore
