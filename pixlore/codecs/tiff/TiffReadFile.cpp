/*
 * Lists the directories of a TIFF that this codec can read and opens one as a frame giving its
 * layout, rows or tiles, palette and properties. TiffReadFile opens its source just long enough to
 * collect the supported directory numbers; openFrame turns an index in that list into a
 * TiffReadFileFrame with a libtiff handle of its own. The frame's constructor positions that
 * handle and fills _layout through _analyse, on which the other methods rely. Properties are
 * gathered at the first request and kept. Frames share the side-file correlations owned by
 * TiffReadFile, which therefore has to outlive them.
 */
#include "pixlore/codecs/tiff/TiffReadFile.h"

#include "pixlore/codecs/CodecText.h"
#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/StringsEqual.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/tiff/GeoTIFFUtils.h"
#include "pixlore/codecs/tiff/GeoTiffCorrelation.h"
#include "pixlore/codecs/tiff/TiffFileAccess.h"
#include "pixlore/codecs/tiff/TiffFormatCodec.h"
#include "pixlore/codecs/tiff/TiffProperties.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <tiffio.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace Pixlore {

namespace {

const char kPrivateTagPrefix[] = "$TIFF_Private_Tag#";
// sizeof counts the terminating null, which a name being compared does not have at this place.
const size_t kPrivateTagPrefixLength = sizeof kPrivateTagPrefix - 1;
// Its single LONG value is the file offset of a private directory, which _zunCorrelation walks.
const uint16_t kZunCorrelationTag = 33535;

// T must be exactly the type libtiff stores for the tag, such as uint16_t for the compression and
// uint32_t for the width: the pointer goes through a variable argument list, where the compiler
// cannot check it. The preset stays when libtiff has neither a value nor a default.
template <class T>
T defaulted(TIFF* tiff, uint32_t tag, T preset)
{
    T value = preset;
    TIFFGetFieldDefaulted(tiff, tag, &value);
    return value;
}

// Setting a directory makes libtiff read it again, so a handle already there is left alone.
bool positionOn(TIFF* tiff, uint16_t directory)
{
    return TIFFCurrentDirectory(tiff) == directory || TIFFSetDirectory(tiff, directory);
}

// Goes by size alone: 16 bits give 2, 24 give 3 and 64 give 4. _analyse replaces the result for
// small pixels and for colour.
int32_t dataTypeBySize(int32_t bits)
{
    return bits <= 16 ? 2 : bits <= 32 ? 3 : 4;
}

// The tag number of a private-tag name, 0 when the name is not one.
uint16_t privateTagOf(const StringBuffer& name)
{
    if (name.encoding() != StringBuffer::kNarrow || !name.data() || name.byteLength() <= 0)
        return 0;
    // The byte length may include a terminating null, so the text is cut at the first one. Exactly
    // five characters after the prefix are then looked at: "$TIFF_Private_Tag#33535" gives 33535,
    // and anything behind them is ignored.
    std::string text(name.data(), size_t(name.byteLength()));
    text = text.substr(0, text.find('\0'));
    if (text.size() < kPrivateTagPrefixLength + 5 || text.compare(0, kPrivateTagPrefixLength, kPrivateTagPrefix) != 0)
        return 0;
    std::string digits = text.substr(kPrivateTagPrefixLength, 5);
    long value = 0;
    for (size_t at = 0; at < digits.size() && digits[at] >= '0' && digits[at] <= '9'; ++at)
        value = value * 10 + (digits[at] - '0');
    // Five digits reach 99999, so the range is tested before narrowing; 70000 would otherwise wrap
    // to another tag.
    return value > 0 && value <= 0xFFFF ? uint16_t(value) : 0;
}

// Reads raw bytes through the handle's own I/O procedures, for data libtiff does not parse.
// Nothing is byte-swapped here, and a short read counts as failure although part of the buffer may
// be filled.
bool readExactly(TIFF* tiff, uint64_t offset, void* into, size_t count)
{
    TIFFSeekProc seek = TIFFGetSeekProc(tiff);
    TIFFReadWriteProc read = TIFFGetReadProc(tiff);
    thandle_t handle = TIFFClientdata(tiff);
    if (!seek || !read || seek(handle, offset, SEEK_SET) != offset)
        return false;
    return read(handle, into, tmsize_t(count)) == tmsize_t(count);
}

// For values fetched by readExactly. When file and host differ in byte order the bytes are
// reversed, 0x1234 becoming 0x3412. Working on a byte array lets the same code serve doubles.
template <class T>
T inFileOrder(TIFF* tiff, T value)
{
    if (TIFFIsByteSwapped(tiff)) {
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (size_t at = 0; at < sizeof(T) / 2; ++at)
            std::swap(bytes[at], bytes[sizeof(T) - 1 - at]);
        std::memcpy(&value, bytes, sizeof(T));
    }
    return value;
}

} // namespace

// Leaves the handle on the tested directory when it could be reached, whatever the answer.
bool isSupportedTiffDirectory(TIFF* tiff, uint16_t directory, bool includeReduced, bool lzwAllowed)
{
    if (!tiff || !positionOn(tiff, directory))
        return false;
    uint16_t compression = defaulted<uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (compression == COMPRESSION_OJPEG || (compression == COMPRESSION_LZW && !lzwAllowed) ||
        !TIFFIsCODECConfigured(compression))
        return false;
    // The subfile type is a set of bits, so the reduced-image bit is masked out instead of
    // comparing the whole value.
    if (!includeReduced && (defaulted<uint32_t>(tiff, TIFFTAG_SUBFILETYPE, 0) & FILETYPE_REDUCEDIMAGE))
        return false;
    // What passes is min-is-white, min-is-black, RGB, palette and YCbCr. A directory without the
    // tag counts as 0, min-is-white.
    uint16_t photometric = defaulted<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0);
    if (photometric > PHOTOMETRIC_YCBCR || photometric == PHOTOMETRIC_MASK || photometric == PHOTOMETRIC_SEPARATED)
        return false;
    // Rows are read from planes stored together only.
    if (defaulted<uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) != PLANARCONFIG_CONTIG)
        return false;
    uint32_t width = defaulted<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH, 0);
    uint32_t length = defaulted<uint32_t>(tiff, TIFFTAG_IMAGELENGTH, 0);
    // The layout keeps both sizes as int32_t, so larger ones cannot be represented.
    if (width < 1 || length < 1 || width > uint32_t(INT32_MAX) || length > uint32_t(INT32_MAX))
        return false;
    uint16_t samples = defaulted<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 0);
    uint16_t bits = defaulted<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 0);
    uint16_t format = defaulted<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    // One sample may have 1 to 16 unsigned bits, 16 signed bits, or 32 bits signed or
    // floating-point; 32 unsigned bits are refused. Several samples must be unsigned bytes.
    if (samples == 1) {
        bool unsignedSmall = bits >= 1 && bits <= 16 && format == SAMPLEFORMAT_UINT;
        bool signed16 = bits == 16 && format == SAMPLEFORMAT_INT;
        bool wide = bits == 32 && (format == SAMPLEFORMAT_INT || format == SAMPLEFORMAT_IEEEFP);
        if (!unsignedSmall && !signed16 && !wide)
            return false;
    } else if (samples < 2 || bits != 8 || format != SAMPLEFORMAT_UINT) {
        // Several samples of fewer than 8 bits each are not unpacked.
        return false;
    }
    // readTile does not unpack samples of 2 to 7 bits, so such tiles are refused, as are 16-bit
    // and floating-point ones. The same samples in strips pass.
    if (TIFFIsTiled(tiff) && (bits == 16 || format == SAMPLEFORMAT_IEEEFP || (bits >= 2 && bits <= 7)))
        return false;
    return true;
}

// Works on a handle of its own, closed again before returning, so a frame's handle keeps its
// place. The result is new and the caller's; null stands for a bad name, a file that does not
// open, a tag libtiff knows or a tag without values.
TiffPrivateTag* readPrivateTiffTag(const FileSpecifier& file, const StringBuffer& name)
{
    uint16_t tag = privateTagOf(name);
    if (tag == 0)
        return nullptr;
    TIFF* tiff = openTiffFile(file);
    if (!tiff)
        return nullptr;
    TiffPrivateTag* found = nullptr;
    const TIFFField* field = TIFFFindField(tiff, tag, TIFF_ANY);
    int dataType = field ? int(TIFFFieldDataType(field)) : 0;
    // Only tags libtiff does not know keep their values as the file has them.
    if (field && TIFFFieldIsAnonymous(field) && dataType >= 1 && dataType <= 12 &&
        TIFFFieldSetGetSize(field) == int(TiffPrivateTag::ElementSize(dataType))) {
        // The size test above makes sure that one value in libtiff's memory is as wide as one
        // value of the data type, so count elements can be taken over as they are.
        void* data = nullptr;
        uint32_t count = 0;
        int got = 0;
        // The read count decides which arguments TIFFGetField expects: a 32-bit count, a 16-bit
        // count, or none when the number is fixed. Passing the wrong shape would make libtiff
        // write through a pointer of the wrong width, hence the separate shortCount.
        int readCount = TIFFFieldReadCount(field);
        if (readCount == TIFF_VARIABLE2) {
            got = TIFFGetField(tiff, tag, &count, &data);
        } else if (readCount == TIFF_VARIABLE) {
            uint16_t shortCount = 0;
            got = TIFFGetField(tiff, tag, &shortCount, &data);
            count = shortCount;
        } else if (readCount > 0) {
            got = TIFFGetField(tiff, tag, &data);
            count = uint32_t(readCount);
        }
        // data points into memory libtiff owns, so the values have to be taken over before
        // closeTiff.
        if (got == 1 && data && count > 0) {
            found = new TiffPrivateTag(tag, dataType);
            found->setData(data, count);
        }
    }
    closeTiff(tiff);
    return found;
}

TiffReadFile::TiffReadFile(TiffFormatCodec* codec, const FileSpecifier& file,
                           std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : _codec(codec), _file(file), _stream(nullptr), _correlations(std::move(correlations))
{
    // This handle serves only the listing; each frame opens the file again.
    TIFF* tiff = openTiffFile(file);
    _listDirectories(tiff);
    closeTiff(tiff);
}

TiffReadFile::TiffReadFile(TiffFormatCodec* codec, DataStreamInterface* stream)
    : _codec(codec), _file(StringBuffer(), FileSpecifier::kFileSystemPath), _stream(stream)
{
    // libtiff jumps between directories and image data, so a stream that cannot seek is refused
    // before anything is read.
    if (!dynamic_cast<SeekableDataStreamInterface*>(stream))
        throwException<PIXLOREException>("Non-seekable streaming interface used", 0);
    TIFF* tiff = openTiffOnStream(stream, "TIFF_STREAM", "r");
    _listDirectories(tiff);
    // A failed open leaves no handle to close, so the stream is closed directly.
    if (tiff)
        closeTiff(tiff);
    else
        stream->close();
}

TiffReadFile::~TiffReadFile() = default;

// Returns directory numbers in ascending order, which need not be consecutive: if directory 1 is
// unsupported, the list may be 0, 2. A null handle gives an empty list.
std::vector<uint16_t> supportedTiffDirectories(TIFF* tiff, bool includeReduced, bool lzwAllowed)
{
    std::vector<uint16_t> directories;
    if (!tiff || !TIFFSetDirectory(tiff, 0))
        return directories;
    // Wider than a directory number, so that counting past 65535 ends the loop instead of wrapping
    // to 0. The counter has to advance in step with TIFFReadDirectory, since the support test
    // would otherwise move the handle elsewhere.
    uint32_t directory = 0;
    do {
        if (isSupportedTiffDirectory(tiff, uint16_t(directory), includeReduced, lzwAllowed))
            directories.push_back(uint16_t(directory));
        ++directory;
    } while (directory <= 0xFFFF && TIFFReadDirectory(tiff));
    return directories;
}

void TiffReadFile::_listDirectories(TIFF* tiff)
{
    // Reduced-size images are included, so a thumbnail directory can be opened as a frame too.
    _directories = supportedTiffDirectories(tiff, true, _codec->lzwAllowed());
}

ImageFormatCodec* TiffReadFile::getCodec() const
{
    return _codec;
}

const FileSpecifier& TiffReadFile::getFileSpecifier() const
{
    return _file;
}

int32_t TiffReadFile::getFrameCount() const
{
    // One, however many directories were listed; the index of openFrame is bounded by
    // directoryCount instead.
    return 1;
}

FileSpecifier TiffReadFile::copyFileSpecifier(int32_t) const
{
    return _file;
}

bool TiffReadFile::isValid() const
{
    // A source that did not open has an empty list as well, so this covers both failures.
    return !_directories.empty();
}

// The index counts supported directories, not those in the file: with the list 0, 2, index 1 opens
// directory 2. The new frame is the caller's.
ReadImageFileFrameInterface* TiffReadFile::openFrame(int32_t index)
{
    if (index < 0 || index >= directoryCount())
        return nullptr;
    auto* frame = new TiffReadFileFrame(_codec, _file, _stream, _stream ? nullptr : _correlations.get(),
                                        _directories[size_t(index)]);
    // A file that can no longer be read gives no frame.
    if (!frame->isOpen()) {
        delete frame;
        return nullptr;
    }
    return frame;
}

TiffReadFileFrame::TiffReadFileFrame(TiffFormatCodec* codec, const FileSpecifier& file, DataStreamInterface* stream,
                                     CorrelationPropertySetIterator* correlations, uint16_t directory)
    : _codec(codec), _file(file), _stream(stream), _tiff(nullptr), _correlations(correlations),
      _colorModelKind(0), _paletteSize(0), _red(nullptr), _green(nullptr), _blue(nullptr), _tilesAcross(0),
      _tilesDown(0), _lastTileRowStart(0), _lastTileRowSize(0), _tileSize(0), _invertTiles(false),
      _orientation(-1)
{
    // The directory is recorded first; if opening or positioning then fails, _tiff stays null and
    // the rest of the layout is never analysed.
    _layout.directory = directory;
    _tiff = stream ? openTiffOnStream(stream, "TIFF_STREAM", "r") : openTiffFile(file);
    if (_tiff && !positionOn(_tiff, directory)) {
        closeTiff(_tiff);
        _tiff = nullptr;
    }
    if (_tiff)
        _analyse();
}

TiffReadFileFrame::~TiffReadFileFrame()
{
    closeTiff(_tiff);
}

// Needs _tiff on the frame's directory. The palette pointers set here belong to libtiff and hold
// only while the handle stays open on that directory.
void TiffReadFileFrame::_analyse()
{
    TIFF* tiff = _tiff;
    _layout.rows = int32_t(defaulted<uint32_t>(tiff, TIFFTAG_IMAGELENGTH, 0));
    _layout.columns = int32_t(defaulted<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH, 0));
    _layout.samplesPerPixel = defaulted<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    _layout.bitsPerSample = defaulted<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    _layout.sampleFormat = defaulted<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    // Keeps the count of colour samples, computed below, from going negative.
    if (extraCount > _layout.samplesPerPixel)
        extraCount = _layout.samplesPerPixel;
    _layout.extraSamples = extraCount;
    // Extra samples are left out at first. Four 8-bit samples with one extra make 24 bits; if the
    // extra is unassociated or unspecified alpha, alphaSample becomes 3 and the pixel 32 bits.
    // Associated alpha leaves it at 24.
    int32_t bits = int32_t(_layout.samplesPerPixel - extraCount) * _layout.bitsPerSample;
    for (uint16_t extra = 0; extra < extraCount && extraTypes; ++extra)
        if (extraTypes[extra] == EXTRASAMPLE_UNSPECIFIED || extraTypes[extra] == EXTRASAMPLE_UNASSALPHA) {
            _layout.alphaSample = int32_t(_layout.samplesPerPixel - extraCount + extra);
            if (bits == 24)
                bits = 32;
            break;
        }
    _layout.bitsPerPixel = bits;

    uint16_t photometric = defaulted<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0);
    _layout.photometric = photometric;
    _layout.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    // Kind 1 is colour, 2 palette, 3 gray and 4 one-bit; 0 remains for the rest. 16-bit gray, for
    // example, matches no branch below and keeps kind 0 with data type 2.
    int32_t kind = 0, dataType = dataTypeBySize(bits);
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        if (bits == 1)
            kind = 4, dataType = 0;
        else if (bits == 2 || bits == 4 || bits == 8)
            kind = 3, dataType = 1;
        else if (bits < 8)
            dataType = 1;
        break;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
        if (bits == 24 || bits == 32)
            kind = 1, dataType = 3;
        else if (bits == 1)
            dataType = 0;
        else if (bits <= 8)
            dataType = 1;
        break;
    case PHOTOMETRIC_PALETTE:
        if (bits <= 8) {
            // Each array holds one entry per possible pixel value, so 4 bits give 16. Without a
            // colour map the kind stays 0.
            uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) == 1 && red && green && blue) {
                kind = 2, dataType = 1;
                _red = red, _green = green, _blue = blue;
                _paletteSize = 1 << bits;
            } else {
                dataType = 1;
            }
        }
        break;
    default:
        break;
    }
    // A 256-entry palette that only ramps through the grays is gray.
    if (kind == 2 && _paletteSize == 256) {
        // An entry matches its index directly or in its high byte, as palettes are written at both
        // scales: entry 128 may hold 128 or 0x8080. Only the kind changes; _paletteSize stays 256,
        // so getPalette still answers.
        bool ramp = true;
        for (int32_t index = 0; index < 256 && ramp; ++index) {
            uint16_t value = _red[index];
            ramp = value == _green[index] && value == _blue[index] && (value == index || value >> 8 == index);
        }
        if (ramp)
            kind = 3;
    }
    uint16_t maximum = 0;
    if (kind == 0 && bits == 16 && _layout.samplesPerPixel == 1 && extraCount == 0 &&
        _layout.sampleFormat == SAMPLEFORMAT_UINT && TIFFGetField(tiff, TIFFTAG_MAXSAMPLEVALUE, &maximum) == 1) {
        // Finds the smallest width from 8 to 16 whose power of two is not below the stated
        // maximum: 4095 gives 12, since 2048 is too small and 4096 is enough. The data type stays
        // that of 16 bits.
        int32_t used = 8;
        while (used < 16 && (uint32_t(1) << used) < maximum)
            ++used;
        _layout.bitsPerPixel = used;
    }
    _colorModelKind = kind;
    _layout.dataType = dataType;
    _layout.compression = defaulted<uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);

    uint32_t tileWidth = 0;
    if (TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth) == 1) {
        _layout.tiled = true;
        _layout.tileWidth = tileWidth;
        _layout.tileLength = defaulted<uint32_t>(tiff, TIFFTAG_TILELENGTH, 0);
        if (_layout.tileWidth && _layout.tileLength) {
            // Counts are rounded up so that partial tiles at the edges are included. 600 rows in
            // tiles of 256 give 3 tile rows, the last starting at row 512 and sized for the
            // remaining 88. If a tile side is 0 the counts stay 0 and readTile refuses every tile.
            _tilesAcross = (uint32_t(_layout.columns) + tileWidth - 1) / tileWidth;
            _tilesDown = (uint32_t(_layout.rows) + _layout.tileLength - 1) / _layout.tileLength;
            _lastTileRowStart = _layout.tileLength * (_tilesDown - 1);
            _lastTileRowSize = int64_t(TIFFVTileSize64(tiff, uint32_t(_layout.rows) - _lastTileRowStart));
            _tileSize = int64_t(TIFFTileSize64(tiff));
        }
    }
    // Brings tiles to one polarity: gray comes out with 0 as black, one-bit data with 0 as white.
    _invertTiles = (kind == 3 && _layout.minIsWhite) || (kind == 4 && !_layout.minIsWhite);

    // Comes last because it needs the rows and columns set above.
    if (_correlations)
        loadSideFileCorrelations(*_correlations, _layout.rows, _layout.columns);
}

// Mode 0 works for every frame and mode 1 needs tiles. Mode 2 needs uncompressed strips in one of
// the listed layouts: 8-bit gray qualifies, 4-bit gray does not, and YCbCr of data type 3 is
// refused because it is not RGB.
bool TiffReadFileFrame::supportsReadMode(int32_t mode) const
{
    switch (mode) {
    case 0:
        return true;
    case 1:
        return _layout.tiled;
    case 2:
        return !_layout.tiled && _layout.compression == COMPRESSION_NONE &&
               (_layout.dataType == 0 || _layout.dataType == 2 ||
                (_layout.dataType == 1 && _layout.bitsPerPixel == 8) ||
                (_layout.dataType == 3 && _layout.sampleFormat != SAMPLEFORMAT_IEEEFP &&
                 _layout.photometric == PHOTOMETRIC_RGB));
    default:
        return false;
    }
}

int32_t TiffReadFileFrame::getFrameNumber() const
{
    // The number within the file, which can be higher than the index given to openFrame when
    // directories were skipped.
    return _layout.directory;
}

void TiffReadFileFrame::getSize(int32_t& height, int32_t& width) const
{
    height = _layout.rows;
    width = _layout.columns;
}

int32_t TiffReadFileFrame::getColorModelKind() const
{
    return _colorModelKind;
}

int32_t TiffReadFileFrame::getDataType() const
{
    return _layout.dataType;
}

int32_t TiffReadFileFrame::getBitsUsedPerPixel() const
{
    return _layout.bitsPerPixel;
}

int32_t TiffReadFileFrame::getOrientation() const
{
    // -1 means not yet determined. The answer is worked out once and kept; without a handle it is
    // 0.
    if (_orientation >= 0 || !_tiff)
        return _orientation < 0 ? 0 : _orientation;
    // A usable georeference takes precedence, and the orientation tag is consulted only without
    // one.
    GeoTIFFUtils georeference(_tiff, false);
    if (georeference.hasUsableGeoreference()) {
        bool mirrored = georeference.isMirroredX(), flipped = georeference.isFlippedY();
        _orientation = mirrored && !flipped ? 1 : flipped && !mirrored ? 2 : 0;
    } else {
        // Indexed by the tag's value, 1 to 8; slot 0 catches an invalid 0. The order differs from
        // the tag's: 3 stays 3, 4 becomes 2 and 8 becomes 6. Values above 8 count as 0.
        static const int32_t kByTag[9] = {0, 0, 1, 3, 2, 4, 5, 7, 6};
        uint16_t tag = defaulted<uint16_t>(_tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        _orientation = tag < 9 ? kByTag[tag] : 0;
    }
    return _orientation;
}

int32_t TiffReadFileFrame::getPaletteCount() const
{
    return _paletteSize;
}

// Returns the number of bytes written, three per entry, not the number of entries. rgb must hold
// three times the smaller of maxEntries and the palette size.
int32_t TiffReadFileFrame::getPalette(int32_t maxEntries, uint8_t* rgb) const
{
    if (!rgb || _paletteSize == 0)
        return 0;
    // Entries are 16 bits wide, but some files store 8-bit values in them. The whole palette is
    // searched, even if fewer entries are wanted, so that the scale does not depend on maxEntries.
    // One value above 255 makes all entries shift: 0xFFFF becomes 255.
    bool wide = false;
    for (int32_t index = 0; index < _paletteSize && !wide; ++index)
        wide = _red[index] > 255 || _green[index] > 255 || _blue[index] > 255;
    int32_t count = maxEntries < _paletteSize ? maxEntries : _paletteSize;
    int shift = wide ? 8 : 0;
    for (int32_t index = 0; index < count; ++index) {
        rgb[3 * index] = uint8_t(_red[index] >> shift);
        rgb[3 * index + 1] = uint8_t(_green[index] >> shift);
        rgb[3 * index + 2] = uint8_t(_blue[index] >> shift);
    }
    return count > 0 ? 3 * count : 0;
}

RowIteratorInterface* TiffReadFileFrame::getRowIterator()
{
    // The iterator is given this frame's handle, so the frame has to stay alive while rows are
    // read.
    return _tiff ? TiffRowIterator::Create(_tiff, _layout) : nullptr;
}

bool TiffReadFileFrame::isTiled(int32_t, int32_t) const
{
    return _tiff && _layout.tiled;
}

const TiffFormatCodecPropertySetIterator& TiffReadFileFrame::_propertySet()
{
    // Built once; the reference stays good as long as the frame.
    if (_properties)
        return *_properties;
    _properties.reset(_tiff ? readTiffDirectoryProperties(_tiff, _codec->lzwAllowed(), false)
                            : new TiffFormatCodecPropertySetIterator);
    if (_tiff) {
        StringBuffer order;
        loadCodecString(TIFFIsBigEndian(_tiff) ? 14173 : 14174, order);
        // The byte order is a fact of the file header, not a tag, so it is added here from the
        // handle. The locals in this block are passed by address and end with it, which relies on
        // addProperty keeping copies.
        TiffText byteOrder(kTiffByteOrder, &order);
        _properties->addProperty(&byteOrder);
        GeoTiffCorrelation georeference(_tiff, StringBuffer(), 0);
        if (georeference.isValid())
            _properties->addProperty(&georeference);
        std::unique_ptr<FormatCodecPropertyInterface> zun(_zunCorrelation());
        if (zun)
            _properties->addProperty(zun.get());
    }
    if (_correlations)
        for (_correlations->start(); !_correlations->isDone(); _correlations->next()) {
            // Each getCurrent is paired with releaseCurrent, also for members that are skipped.
            // The loop moves the cursor of the set shared with the file's other frames.
            auto* correlation = dynamic_cast<FormatCodecCorrelation*>(_correlations->getCurrent());
            if (correlation && correlation->isValid())
                _properties->addProperty(correlation);
            _correlations->releaseCurrent();
        }
    return *_properties;
}

FormatCodecPropertyInterface* TiffReadFileFrame::_zunCorrelation()
{
    // The tag is read by opening the file by its specifier, which a stream does not have.
    if (_stream)
        return nullptr;
    char name[32];
    // Padding to five digits is what privateTagOf requires of a name.
    std::snprintf(name, sizeof name, "$TIFF_Private_Tag#%05d", kZunCorrelationTag);
    std::unique_ptr<TiffPrivateTag> tag(
        readPrivateTiffTag(_file, StringBuffer(int32_t(std::strlen(name) + 1), name, StringBuffer::kNarrow)));
    uint32_t offset = 0;
    // Type and count are checked before copying, so that exactly the four bytes of offset are
    // written.
    if (!tag || tag->getDataType() != TIFF_LONG || tag->getCount() != 1 || !tag->copyData(&offset))
        return nullptr;
    uint16_t entries = 0;
    if (!readExactly(_tiff, offset, &entries, 2))
        return nullptr;
    // libtiff already put the tag's own value in host order; what readExactly fetches from here on
    // is still in the file's order.
    entries = inFileOrder(_tiff, entries);
    for (uint32_t entry = 0; entry < entries; ++entry) {
        uint8_t bytes[12];
        // The entries follow the 2-byte count at 12 bytes each, so entry 3 starts 38 bytes after
        // the offset. One that cannot be read is passed over.
        if (!readExactly(_tiff, uint64_t(offset) + 2 + 12 * uint64_t(entry), bytes, sizeof bytes))
            continue;
        uint16_t id;
        uint32_t at;
        std::memcpy(&id, bytes, 2);
        std::memcpy(&at, bytes + 8, 4);
        id = inFileOrder(_tiff, id);
        at = inFileOrder(_tiff, at);
        // Only ids 14 and 18 carry a placement. Its four doubles start at byte 8 of the first
        // record and at byte 0 of the second, and the record has to be readable in full although
        // only those 32 bytes are used.
        size_t recordBytes = id == 14 ? 264 : id == 18 ? 256 : 0;
        size_t first = id == 14 ? 8 : 0;
        uint8_t record[264];
        if (recordBytes == 0 || !readExactly(_tiff, at, record, recordBytes))
            continue;
        double values[4];
        std::memcpy(values, record + first, sizeof values);
        for (double& value : values)
            value = inFileOrder(_tiff, value);
        // The first usable entry wins; the doubles are x, y, scale and pixels per unit, in that
        // order.
        return new TiffZunCorrelation(values[0], values[1], values[2], values[3]);
    }
    return nullptr;
}

FormatCodecPropertySetIterator* TiffReadFileFrame::getProperties()
{
    // The caller gets a set of its own, and the kept one stays with the frame.
    return new TiffFormatCodecPropertySetIterator(_propertySet());
}

FormatCodecPropertyInterface* TiffReadFileFrame::getProperty(const StringBuffer& name)
{
    // Private tags are not part of the kept set. A name of that form is read from the file on each
    // request and never looked up in the set.
    if (privateTagOf(name) != 0)
        return _stream ? nullptr : readPrivateTiffTag(_file, name);
    return findTiffPropertyByName(_propertySet(), name);
}

FormatCodecPropertyInterface* TiffReadFileFrame::getProperty(int32_t id)
{
    FormatCodecPropertyInterface* found = _propertySet().findProperty(id);
    // The member found stays in the set, so the caller receives a clone, as in the lookup by name.
    return found ? found->clone() : nullptr;
}

int32_t TiffReadFileFrame::getTileEdge(int32_t) const
{
    // Only square tiles have an edge to report; 256 by 128 gives 0.
    return _layout.tileWidth == _layout.tileLength ? int32_t(_layout.tileWidth) : 0;
}

// The buffer must hold a full tile even in the last tile row, and four bytes per pixel for 24-bit
// colour: a 256 by 256 tile is read as 196608 bytes but needs 262144.
bool TiffReadFileFrame::readTile(int32_t tileRow, int32_t tileColumn, void* buffer)
{
    if (!_tiff || !_layout.tiled || !buffer || tileRow < 0 || tileColumn < 0 || uint32_t(tileRow) >= _tilesDown ||
        uint32_t(tileColumn) >= _tilesAcross)
        return false;
    uint32_t y = uint32_t(tileRow) * _layout.tileLength;
    // The last tile row may be cut off by the image's end, so fewer bytes are asked for there.
    int64_t size = y >= _lastTileRowStart ? _lastTileRowSize : _tileSize;
    tmsize_t read = TIFFReadEncodedTile(
        _tiff, TIFFComputeTile(_tiff, uint32_t(tileColumn) * _layout.tileWidth, y, 0, 0), buffer, tmsize_t(size));
    if (read < 1)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    if (_layout.bitsPerPixel == 24 && _layout.extraSamples == 0) {
        size_t pixels = size_t(_layout.tileWidth) * _layout.tileLength;
        // RGB is widened to four bytes in place, from the last pixel to the first. Going forward,
        // the fourth byte of pixel 0 would overwrite the red of pixel 1 before it was read.
        for (size_t pixel = pixels; pixel-- > 0;) {
            uint8_t red = bytes[3 * pixel], green = bytes[3 * pixel + 1], blue = bytes[3 * pixel + 2];
            bytes[4 * pixel] = red;
            bytes[4 * pixel + 1] = green;
            bytes[4 * pixel + 2] = blue;
            bytes[4 * pixel + 3] = 255;
        }
    }
    // Does not meet the widening above, since the kinds that are inverted have at most 8 bits per
    // pixel.
    if (_invertTiles)
        for (int64_t at = 0; at < _tileSize; ++at)
            bytes[at] = uint8_t(~bytes[at]);
    return true;
}

} // namespace Pixlore
