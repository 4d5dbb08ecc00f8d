/*
 * Parses a PNG up to its image data once and hands out readers standing there. Both constructors
 * go through the same header pass, which fills the header, the palette and the properties. The
 * reader that did this goes to the first taker; later takers get a new one, checked against the
 * stored header.
 */
#include "pixlore/codecs/png/PngSource.h"

#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/FormatCodecError.h"

namespace Pixlore {

namespace {

[[noreturn]] void corrupt()
{
    FormatCodecError::raise(FormatCodecError::kCorruptImageText, FormatCodecError::kCorruptImage);
}

bool sameImage(const PngHeader& one, const PngHeader& other)
{
    return one.width == other.width && one.height == other.height && one.bitDepth == other.bitDepth &&
           one.colorType == other.colorType && one.interlaceType == other.interlaceType;
}

} // namespace

PngSource::PngSource(std::shared_ptr<CodecInputFile> file)
    : _file(std::move(file)), _stream(nullptr), _headerReader(new PngReader(_file)), _taken(false)
{
    _readHeader();
}

PngSource::PngSource(DataStreamInterface* stream)
    : _stream(stream), _headerReader(new PngReader(stream)), _taken(false)
{
    _readHeader();
}

void PngSource::_readHeader()
{
    _headerReader->readInfo();
    _header = _headerReader->header();
    png_structp png = _headerReader->png();
    png_infop info = _headerReader->info();
    png_colorp entries = nullptr;
    int count = 0;
    if (_header.colorType == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &entries, &count) && entries) {
        for (int entry = 0; entry < count; ++entry) {
            _palette.push_back(entries[entry].red);
            _palette.push_back(entries[entry].green);
            _palette.push_back(entries[entry].blue);
        }
    }
    // The properties come from libpng's info structure, so readInfo has to come first.
    _properties.reset(new PngFrameProperties(png, info, _headerReader->hasGammaChunk()));
}

std::unique_ptr<PngReader> PngSource::takeReader()
{
    // After the move _headerReader is null, so _taken must be set for later calls to build their
    // own reader.
    if (!_taken) {
        _taken = true;
        return std::move(_headerReader);
    }
    std::unique_ptr<PngReader> reader;
    // A null stream means the source was built on a file. The stream is shared by the passes and
    // has to be back at its start before a new reader parses it.
    if (_stream) {
        if (!_stream->rewind())
            corrupt();
        reader.reset(new PngReader(_stream));
    } else {
        reader.reset(new PngReader(_file));
    }
    reader->readInfo();
    // Rows are sized by the first header: a file that changed since is not read.
    if (!sameImage(reader->header(), _header))
        corrupt();
    return reader;
}

} // namespace Pixlore
