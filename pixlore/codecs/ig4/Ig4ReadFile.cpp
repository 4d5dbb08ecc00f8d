/*
 * Reads the one bitonal image of an IG4 file. The size comes from the first four bytes, the strip
 * positions from the directory that the trailer locates. The frame holds those strips and gives
 * each row iterator a copy, with the open file shared between them. The iterator loads a strip
 * when its first row is due and decodes it row by row; missing or broken strips cost their own
 * rows but do not stop the reading.
 */
#include "pixlore/codecs/ig4/Ig4ReadFile.h"

#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/ccitt/CCITTDecoder.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/ig4/Ig4Properties.h"
#include "pixlore/codecs/rastertrailer/RasterTrailer.h"
#include "pixlore/models/DataModel.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

namespace {

// The strips the trailer's directory locates, each held within the file.
Ig4Strips readStrips(const CodecInputFile& file, const RasterTrailer& trailer)
{
    // Returned empty when the directory is missing or unusable; the iterator then has no strip to
    // load and its rows are white.
    Ig4Strips strips;
    const int64_t size = file.size();
    // Without an end entry the coded data ends where the trailer begins.
    int64_t end = size - RasterTrailer::kBytes;
    const RasterTrailer::Entry* directory = nullptr;
    // With repeated entries the last end entry counts, but the first strip directory.
    for (const RasterTrailer::Entry& entry : trailer.entries) {
        if (entry.type == RasterTrailer::kCodedDataEnd)
            end = entry.sizeOrEnd;
        else if (entry.type == RasterTrailer::kStripDirectory && !directory)
            directory = &entry;
    }
    uint8_t bytes[Ig4Strips::kDirectoryBytes];
    if (!directory || directory->offset < 0 ||
        file.readAt(directory->offset, bytes, sizeof bytes) != int64_t(sizeof bytes))
        return strips;
    // Both fields are read as signed 16-bit numbers, so 0x8000 and above become negative and are
    // refused below.
    const int32_t count = static_cast<int16_t>(littleEndian16(bytes));
    const int32_t rowsPerStrip = static_cast<int16_t>(littleEndian16(bytes + 2));
    if (count < 1 || count > Ig4Strips::kMaxStrips || rowsPerStrip < 1)
        return strips;
    // Keeps the end within the file, also when the file is shorter than a trailer or the entry's
    // value is wrong.
    end = std::max<int64_t>(0, std::min(end, size));
    strips.rowsPerStrip = rowsPerStrip;
    // The offsets start at byte 8, four bytes each. The limit of 256 strips keeps this inside the
    // buffer: 8 + 4 * 256 = 1032.
    for (int32_t index = 0; index < count; ++index)
        strips.offsets.push_back(static_cast<int32_t>(littleEndian32(bytes + 8 + 4 * index)));
    // A strip runs to the start of the next one, the last to the end of the coded data. Offsets
    // 100 and 300 with an end of 450 give lengths 200 and 150. Offsets that are negative, run
    // backwards or pass the end of the file give length 0, so that strips keep their index.
    for (int32_t index = 0; index < count; ++index) {
        const int64_t from = strips.offsets[index];
        const int64_t to = index + 1 < count ? strips.offsets[index + 1] : end;
        strips.lengths.push_back(from >= 0 && to >= from && to <= size ? to - from : 0);
    }
    return strips;
}

} // namespace

ReadImageFileFrameInterface* Ig4ReadFile::openFrame(int32_t)
{
    return _valid ? _createFrame(0) : nullptr;
}

ReadImageFileFrameInterface* Ig4ReadFile::_createFrame(int32_t)
{
    uint8_t sizes[4];
    if (_input->readAt(0, sizes, sizeof sizes) != int64_t(sizeof sizes))
        return nullptr;
    // The sizes are stored high byte first, unlike the directory's fields: the bytes 1 and 44 mean
    // 1 * 256 + 44 = 300 rows.
    const int32_t rows = (sizes[0] << 8) | sizes[1];
    const int32_t columns = (sizes[2] << 8) | sizes[3];
    // Sizes are checked before any row size is worked out from them.
    if (rows < 1 || columns < 1)
        return nullptr;
    RasterTrailer trailer;
    // The result is not needed here: without a strip directory among the entries the frame still
    // opens, with white rows.
    trailer.read(*_input, RasterTrailer::kIg4Kind);
    return new Ig4ReadFileFrame(_input, rows, columns, readStrips(*_input, trailer), _correlations);
}

Ig4ReadFileFrame::Ig4ReadFileFrame(std::shared_ptr<CodecInputFile> input, int32_t rows, int32_t columns,
                                   Ig4Strips strips, std::shared_ptr<FormatCodecPropertySetIterator> correlations)
    : _input(std::move(input)), _strips(std::move(strips)), _correlations(std::move(correlations))
{
    _height = rows;
    _width = columns;
    _colorModelKind = kBitonalKind;
    _dataType = kOneBit;
    _bitsUsedPerPixel = 1;
    if (_correlations)
        loadSideFileCorrelations(*_correlations, _height, _width);
}

RowIteratorInterface* Ig4ReadFileFrame::getRowIterator()
{
    return new Ig4RowIteratorUC_1_1(_input, _height, _width, _strips);
}

// The trailer is read again on each call, so the set is built from the file and not from anything
// the frame keeps.
FormatCodecPropertySetIterator* Ig4ReadFileFrame::getProperties()
{
    Ig4PropertySetIterator* properties = new Ig4PropertySetIterator;
    RasterTrailer trailer;
    if (trailer.read(*_input, RasterTrailer::kIg4Kind)) {
        for (const RasterTrailer::Entry& entry : trailer.entries) {
            if (entry.type == RasterTrailer::kHeaderBlock) {
                RasterHeaderBlock header;
                header.read(*_input, entry.offset);
                Ig4Correlation correlation(header);
                Ig4Density density(header);
                Ig4ForegroundColor foreground(header.foreground);
                // These three are locals that end with this block, so their addresses must not be
                // used after it.
                properties->addProperty(&correlation);
                properties->addProperty(&density);
                properties->addProperty(&foreground);
            } else if (entry.type == RasterTrailer::kRasterEdits) {
                std::unique_ptr<Ig4RasterEdits> edits = readRasterEdits<Ig4Family>(*_input, entry);
                properties->addProperty(edits.get());
            }
        }
    }
    // Comes after the directory's entries, so the image's own correlation stands ahead of those
    // from a side file.
    addUsableCorrelations(_correlations.get(), *properties);
    return properties;
}

FormatCodecPropertyInterface* Ig4ReadFileFrame::getProperty(const StringBuffer& name)
{
    return cloneFirstNamed(getProperties(), name);
}

FormatCodecPropertyInterface* Ig4ReadFileFrame::getProperty(int32_t id)
{
    return cloneFirstWithId(getProperties(), id);
}

// A row is packed eight pixels to a byte and rounded up: 10 columns take (10 + 7) / 8 = 2 bytes.
Ig4RowIteratorUC_1_1::Ig4RowIteratorUC_1_1(std::shared_ptr<CodecInputFile> input, int32_t rows, int32_t columns,
                                           const Ig4Strips& strips)
    : SequentialRowIterator(rows, columns, (columns + 7) / 8), _input(std::move(input)), _strips(strips),
      _decoding(false), _row(0)
{
}

// Defined here because deleting the CCITTDecoder needs its complete type, which the header only
// declares.
Ig4RowIteratorUC_1_1::~Ig4RowIteratorUC_1_1() = default;

void Ig4RowIteratorUC_1_1::_beginRows()
{
    // Strips keep their code bits least significant first.
    _decoder.reset(createCCITTDecoder());
    // A decoder that cannot be set up is dropped, not raised as an error; _loadStrip then loads
    // nothing and the rows come out white and noted.
    if (_decoder && !_decoder->setup(CCITTDecoder::kGroup4, 0, getWidth()))
        _decoder.reset();
    _row = 0;
    _decoding = false;
}

// Makes the strip ready for _decodeRow. _decoding turns true only after the last step, so any
// early return leaves the strip's rows white.
void Ig4RowIteratorUC_1_1::_loadStrip(int32_t index)
{
    _decoding = false;
    // The old stream was made over the bytes of _code, so it goes before _code is resized and
    // refilled.
    _stream.reset();
    if (!_decoder || index >= _strips.count() || _strips.lengths[index] <= 0)
        return;
    // readStrips has held the length within the file's size, which bounds this allocation.
    _code.resize(static_cast<size_t>(_strips.lengths[index]));
    if (_input->readAt(_strips.offsets[index], _code.data(), _code.size()) != int64_t(_code.size()))
        return;
    _stream.reset(new DecodeBlockStream(_code.data(), static_cast<int32_t>(_code.size())));
    _stream->open(DataStreamInterface::kRead);
    _decoder->beginDecode(_stream.get());
    _decoding = true;
}

void Ig4RowIteratorUC_1_1::_decodeRow(uint8_t* row)
{
    const int32_t bytes = getBytesPerRow();
    // With 100 rows per strip, row 200 loads strip 2 and rows 201 to 299 continue it. The first
    // test also prevents a division by 0 when there is no directory.
    if (_strips.rowsPerStrip > 0 && _row % _strips.rowsPerStrip == 0)
        _loadStrip(_row / _strips.rowsPerStrip);
    // Counted before the early return, so white rows also move the count on and the next strip is
    // loaded at its proper row.
    ++_row;
    if (!_decoding) {
        // No strip holds the row, or its code ended before it.
        _noteRowDamage(kDataEndsEarlyText);
        std::memset(row, 0, static_cast<size_t>(bytes));
        return;
    }
    // After a failure the rest of this strip is white; decoding resumes when the next strip loads.
    if (!_decoder->decodeRows(row, bytes)) {
        _noteRowDamage(kDataEndsEarlyText);
        _decoding = false;
    }
}

void Ig4RowIteratorUC_1_1::_endRows()
{
    _decoder.reset();
    _stream.reset();
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<uint8_t>().swap(_code);
    _decoding = false;
}

} // namespace Pixlore
