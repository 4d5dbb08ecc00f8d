/*
 * Writes images into one new TIFF file, a directory for each frame. TiffWriteFile creates the file
 * and hands out frames that share its libtiff handle. A frame turns size, colour model, palette
 * and properties into tags, then writeRows packs or inverts the rows and stores them as tiles,
 * strips or scanlines. Tags must be set before the rows, and a frame must be written before the
 * next is created, which discards an unwritten one. _directoryUsed and _framesWritten tell what
 * state the handle is in.
 */
#include "pixlore/codecs/tiff/TiffWriteFile.h"

#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/tiff/GeoTIFFUtils.h"
#include "pixlore/codecs/tiff/GeoTiffCorrelation.h"
#include "pixlore/codecs/tiff/GeoTiffUnits.h"
#include "pixlore/codecs/tiff/TiffFormatCodec.h"
#include "pixlore/codecs/tiff/TiffProperties.h"
#include "pixlore/runtime/DataBuffer.h"

#include <geotiff/xtiffio.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Pixlore {

TiffPrepareRow::~TiffPrepareRow() = default;

// Drops the fourth byte of each pixel in place. Going forward is essential: pixel 2 moves from
// bytes 8 to 10 down to 6 to 8, so a write never reaches a pixel still to be read.
void TiffCompress32to24::prepare(uint8_t* row) const
{
    for (int32_t pixel = 0; pixel < _count; ++pixel) {
        row[3 * pixel] = row[4 * pixel];
        row[3 * pixel + 1] = row[4 * pixel + 1];
        row[3 * pixel + 2] = row[4 * pixel + 2];
    }
}

// Packs two pixels into a byte, the first in the high half: 0x0A and 0x03 become 0xA3. A last
// pixel without a partner takes the high half, and the low half stays 0.
void TiffCompress8to4::prepare(uint8_t* row) const
{
    for (int32_t pair = 0; pair < _pairs; ++pair)
        row[pair] = uint8_t((row[2 * pair] & 0x0F) << 4 | (row[2 * pair + 1] & 0x0F));
    if (_odd)
        row[_pairs] = uint8_t((row[_count - 1] & 0x0F) << 4);
}

// Packs four pixels into a byte from the top down, with shifts 6, 4, 2 and 0: the values 1, 2, 3,
// 0 become 0x6C.
void TiffCompress8to2::prepare(uint8_t* row) const
{
    for (int32_t pixel = 0; pixel < _count; ++pixel) {
        // Read before the target byte is cleared, because for pixel 0 both are the same byte.
        uint8_t value = row[pixel] & 0x03;
        int shift = 6 - 2 * (pixel % 4);
        if (pixel % 4 == 0)
            row[pixel / 4] = 0;
        row[pixel / 4] = uint8_t(row[pixel / 4] | value << shift);
    }
}

// Inverts the row as delivered and only then lets _next pack it. The packers mask off the high
// bits, so a 2-bit value 1 becomes 0xFE and is stored as 2.
void TiffInvertRow::prepare(uint8_t* row) const
{
    for (size_t at = 0; at < _count; ++at)
        row[at] = uint8_t(~row[at]);
    if (_next)
        _next->prepare(row);
}

// The handle is borrowed from the TiffWriteFile, which closes it, so a frame must not be used
// after its file is gone.
TiffWriteFileFrame::TiffWriteFileFrame(TiffFormatCodec* codec, TIFF* tiff,
                                       std::unique_ptr<CorrelationPropertySetIterator> correlations, bool lzwOffered)
    : _codec(codec), _tiff(tiff), _columns(0), _rows(0), _sampleBits(0), _bitsUsed(0), _paletteCount(0),
      _colorModelKind(0), _headerWritten(false), _tiled(false), _written(false), _lzwOffered(lzwOffered),
      _correlations(std::move(correlations)), _pending(std::make_unique<FormatCodecPropertySetIterator>())
{
}

TiffWriteFileFrame::~TiffWriteFileFrame() = default;

// The size goes into the tags at once, while the other setters only keep their value for
// writeHeader.
void TiffWriteFileFrame::setSize(int32_t height, int32_t width)
{
    _rows = height;
    _columns = width;
    TIFFSetField(_tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(_tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
}

void TiffWriteFileFrame::setColorModelKind(int32_t kind)
{
    _colorModelKind = kind;
}

// The width of a pixel as the rows deliver it. setBitsUsedPerPixel tells how much of it counts,
// and where the two differ the file may store fewer bits.
void TiffWriteFileFrame::setBitsPerPixel(int32_t bits)
{
    _sampleBits = bits;
}

void TiffWriteFileFrame::setBitsUsedPerPixel(int32_t bits)
{
    _bitsUsed = bits;
}

void TiffWriteFileFrame::setPaletteCount(int32_t count)
{
    _paletteCount = count;
}

// Derives the basic tags from the colour model and bit counts, once. Palette, properties and rows
// all call it first, so model and bits have to be set before any of them; a later change does not
// alter these tags.
void TiffWriteFileFrame::writeHeader()
{
    if (_headerWritten)
        return;
    _headerWritten = true;
    TIFF* tiff = _tiff;
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    uint16_t photometric = PHOTOMETRIC_MINISBLACK, samples = 1, bits = uint16_t(_sampleBits);
    switch (_colorModelKind) {
    case 0:
        if (_bitsUsed != _sampleBits) {
            if (_sampleBits == 8 && (_bitsUsed == 4 || _bitsUsed == 2)) {
                // The rows still come a byte a pixel; writeRows sees the smaller tag and packs
                // them.
                bits = uint16_t(_bitsUsed);
            } else if (_bitsUsed > 0 && _bitsUsed < _sampleBits) {
                // The largest value the bits used can hold.
                double largest = double((uint64_t(1) << _bitsUsed) - 1);
                // Samples that cannot be packed keep their width and record their range instead:
                // 12 bits used of 16 give 0 to 4095.
                TIFFSetField(tiff, TIFFTAG_MINSAMPLEVALUE, uint16_t(0));
                // This tag holds only 16 bits, so a larger limit is recorded in the floating-point
                // tag alone.
                if (largest <= 65535)
                    TIFFSetField(tiff, TIFFTAG_MAXSAMPLEVALUE, uint16_t(largest));
                TIFFSetField(tiff, TIFFTAG_SMINSAMPLEVALUE, 0.0);
                TIFFSetField(tiff, TIFFTAG_SMAXSAMPLEVALUE, largest);
            }
        }
        break;
    case 1:
        photometric = PHOTOMETRIC_RGB;
        // Only 32 bits used means that alpha is kept; otherwise the fourth byte is dropped when
        // the rows are written.
        samples = _bitsUsed == 32 ? 4 : 3;
        bits = 8;
        break;
    case 2:
        photometric = PHOTOMETRIC_PALETTE;
        bits = uint16_t(_bitsUsed == 4 ? 4 : _sampleBits);
        break;
    case 3:
        if (_bitsUsed == 4 || _bitsUsed == 2)
            bits = uint16_t(_bitsUsed);
        break;
    case 4:
        // Bitonal rows carry 1 for black, which is what this photometric means, so they can be
        // stored unchanged.
        photometric = PHOTOMETRIC_MINISWHITE;
        bits = 1;
        break;
    default:
        break;
    }
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    if (samples == 4) {
        // Declares the fourth sample as alpha that is not multiplied into the colours.
        uint16_t alpha[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), alpha);
    }
}

void TiffWriteFileFrame::setPalette(const uint8_t* rgb)
{
    // The header comes first because the length of the colour map depends on the bits per sample
    // it sets.
    writeHeader();
    if (_colorModelKind != 2 || !rgb)
        return;
    uint16_t bits = 8;
    TIFFGetFieldDefaulted(_tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    if (bits > 8)
        return;
    // libtiff reads 2 to the power of bits entries from each array whatever the palette holds, so
    // 4 bits need 16. Missing entries stay black and surplus ones are dropped.
    size_t entries = size_t(1) << bits;
    std::vector<uint16_t> red(entries, 0), green(entries, 0), blue(entries, 0);
    size_t given = std::min<size_t>(entries, size_t(std::max(0, _paletteCount)));
    // 255 becomes 65535, full intensity, whether a reader shifts or divides by 257.
    for (size_t index = 0; index < given; ++index) {
        red[index] = uint16_t(rgb[3 * index] * 257);
        green[index] = uint16_t(rgb[3 * index + 1] * 257);
        blue[index] = uint16_t(rgb[3 * index + 2] * 257);
    }
    // libtiff copies the three arrays, so they may go out of scope here.
    TIFFSetField(_tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

// Builds a new set from the directory's tags, a valid georeference among them and the side-file
// correlations. The caller must delete it.
FormatCodecPropertySetIterator* TiffWriteFileFrame::_offered()
{
    writeHeader();
    FormatCodecPropertySetIterator* set = readTiffDirectoryProperties(_tiff, _lzwOffered, true);
    GeoTiffCorrelation georeference(_tiff, StringBuffer(), 1);
    if (georeference.isValid())
        set->addProperty(&georeference);
    if (_correlations)
        for (_correlations->start(); !_correlations->isDone(); _correlations->next()) {
            set->addProperty(_correlations->getCurrent());
            _correlations->releaseCurrent();
        }
    return set;
}

FormatCodecPropertySetIterator* TiffWriteFileFrame::getProperties()
{
    return _offered();
}

FormatCodecPropertyInterface* TiffWriteFileFrame::getProperty(const StringBuffer& name)
{
    std::unique_ptr<FormatCodecPropertySetIterator> set(_offered());
    return findTiffPropertyByName(*set, name);
}

FormatCodecPropertyInterface* TiffWriteFileFrame::getProperty(int32_t id)
{
    std::unique_ptr<FormatCodecPropertySetIterator> set(_offered());
    FormatCodecPropertyInterface* found = set->findProperty(id);
    // The set is destroyed on return, so the caller gets a clone of its own.
    return found ? found->clone() : nullptr;
}

// Takes a property by its type: most go into the tags at once, while correlations kept outside the
// TIFF wait in _pending. False means it was not taken. Since tags are settled once rows are
// stored, properties belong before writeRows.
bool TiffWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    writeHeader();
    if (!property)
        return false;
    if (property->getId() == FormatCodecPropertyInterface::kCorrelation) {
        auto* correlation = dynamic_cast<const FormatCodecCorrelation*>(property);
        if (!correlation || !correlation->isValid())
            return false;
        if (auto* georeference = dynamic_cast<const GeoTiffCorrelation*>(property)) {
            int32_t units = kUnitNone;
            georeference->getUnits(units);
            // A georeference is accepted only in metres, feet or degrees.
            if (units != kUnitMetre && units != kUnitFoot && units != kUnitDegree)
                return false;
            georeference->writeGeoTiff(_tiff);
            return true;
        }
        _pending->addProperty(property);
        return true;
    }
    if (auto* organization = dynamic_cast<const TiffDataOrganization*>(property)) {
        // Remembered for writeRows, which writes tiles only if this is set and libtiff also sees
        // the directory as tiled.
        _tiled = organization->getOrganization() == TiffDataOrganization::kTiles;
        organization->applyTo(_tiff);
        return true;
    }
    if (auto* transparency = dynamic_cast<const TiffTransparency*>(property)) {
        // Only an alpha channel on pixels of at least 24 used bits can be stored.
        if (transparency->getKind() != FormatCodecTransparency::kAlphaChannel || _bitsUsed < 24)
            return false;
        // Keeps writeRows from choosing the 32-to-24 packing, which would drop the alpha just
        // declared.
        _bitsUsed = 32;
        transparency->applyTo(_tiff);
        return true;
    }
    if (auto* tiffProperty = dynamic_cast<const TiffProperty*>(property)) {
        tiffProperty->applyTo(_tiff);
        return true;
    }
    if (auto* sampleFormat = dynamic_cast<const TiffSampleFormatProperty*>(property)) {
        sampleFormat->applyTo(_tiff);
        return true;
    }
    return false;
}

void TiffWriteFileFrame::clearProperties() {}

// Hands the waiting correlations to the caller, who owns them. An empty set takes their place, so
// _pending is never null.
FormatCodecPropertySetIterator* TiffWriteFileFrame::takePending()
{
    FormatCodecPropertySetIterator* pending = _pending.release();
    _pending = std::make_unique<FormatCodecPropertySetIterator>();
    return pending;
}

bool TiffWriteFileFrame::isReady() const
{
    return true;
}

// Checks the rows against the frame, picks the preparation they need and then the way of storing
// them. False means the frame does not count as written.
bool TiffWriteFileFrame::writeRows(RowIteratorInterface& rows)
{
    if (_written || rows.getWidth() != _columns || rows.getRowCount() != _rows || _rows < 1 || _columns < 1)
        return false;
    writeHeader();
    size_t rowBytes = size_t(std::max<tmsize_t>(0, TIFFScanlineSize(_tiff)));
    uint16_t bits = 8;
    TIFFGetFieldDefaulted(_tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    std::unique_ptr<TiffPrepareRow> prepare;
    // rowBytes is what the file stores for a row, delivered what the iterator must supply. At 4
    // bits, 101 columns store 51 bytes but are delivered as 101.
    size_t delivered = rowBytes;
    if (_bitsUsed == 24) {
        prepare = std::make_unique<TiffCompress32to24>(_columns);
        delivered = 4 * size_t(_columns);
    } else if (bits == 4 && _sampleBits == 8) {
        prepare = std::make_unique<TiffCompress8to4>(_columns);
        delivered = size_t(_columns);
    } else if (bits == 2 && _sampleBits == 8) {
        prepare = std::make_unique<TiffCompress8to2>(_columns);
        delivered = size_t(_columns);
    }
    // The packers and copies read this many bytes, so an iterator with shorter rows would be read
    // past its end.
    if (rowBytes == 0 || size_t(std::max(0, rows.getBytesPerRow())) < delivered)
        return false;
    // Rows come in the reader's sense, bitonal ones with 1 for black and gray
    // ones with 0 for black; a photometric property of the other sense makes
    // them stored inverted, so that they read back as they came.
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetField(_tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    bool gray = (_colorModelKind == 3 || _colorModelKind == 0) && _sampleBits == 8;
    if ((_colorModelKind == 4 && photometric == PHOTOMETRIC_MINISBLACK) ||
        (gray && photometric == PHOTOMETRIC_MINISWHITE))
        prepare = std::make_unique<TiffInvertRow>(delivered, std::move(prepare));
    // Set before the first write, so a frame whose rows failed half way cannot be tried again.
    _written = true;
    uint32_t rowsPerStrip = 1;
    TIFFGetFieldDefaulted(_tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // Rows the library could not encode (a compression the samples do not
    // allow, a full disk) make the frame unwritten, not a damaged image.
    if (_tiled && TIFFIsTiled(_tiff))
        return _writeTiles(rows, prepare.get(), rowBytes);
    // Without the tag libtiff gives a value beyond any row count, and the image goes out by
    // scanlines.
    if (rowsPerStrip > 0 && rowsPerStrip < uint32_t(_rows))
        return _writeStrips(rows, prepare.get(), rowBytes, rowsPerStrip);
    return _writeScanlines(rows, prepare.get());
}

// Collects tileLength rows in a buffer as wide as all tiles of a row, then encodes them together.
// The buffer starts as zeros and is cleared after each flush, so the parts of edge tiles outside
// the image are 0.
bool TiffWriteFileFrame::_writeTiles(RowIteratorInterface& rows, const TiffPrepareRow* prepare, size_t rowBytes)
{
    uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(_tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(_tiff, TIFFTAG_TILELENGTH, &tileLength);
    size_t tileRowBytes = size_t(std::max<tmsize_t>(0, TIFFTileRowSize(_tiff)));
    if (tileWidth == 0 || tileLength == 0 || tileRowBytes == 0)
        return false;
    size_t tileBytes = tileRowBytes * tileLength;
    uint32_t tilesAcross = (uint32_t(_columns) + tileWidth - 1) / tileWidth;
    std::vector<uint8_t> tiles(tileBytes * tilesAcross, 0);
    DataBuffer row(uint32_t(rows.getBytesPerRow()));
    rows.start();
    uint32_t tileRow = 0, inTile = 0;
    bool written = true;
    auto flush = [&] {
        // Tiles are numbered across and then down: with 3 across, tile 1 of tile row 2 is number
        // 7.
        for (uint32_t tile = 0; tile < tilesAcross && written; ++tile)
            written = TIFFWriteEncodedTile(_tiff, tileRow * tilesAcross + tile, tiles.data() + tile * tileBytes,
                                           tmsize_t(tileBytes)) >= 0;
        std::fill(tiles.begin(), tiles.end(), 0);
        ++tileRow;
        inTile = 0;
    };
    for (int32_t index = 0; index < _rows && written; ++index) {
        rows.getRow(row);
        if (prepare)
            prepare->prepare(row.data());
        for (uint32_t tile = 0; tile < tilesAcross; ++tile) {
            size_t from = tile * tileRowBytes;
            // An RGB row of 300 pixels has 900 bytes. With tiles of 256 the first takes 768 and
            // the second the remaining 132; the inner min keeps the subtraction from wrapping
            // below zero.
            size_t length = std::min(tileRowBytes, rowBytes - std::min(rowBytes, from));
            std::memcpy(tiles.data() + tile * tileBytes + inTile * tileRowBytes, row.data() + from, length);
        }
        if (++inTile == tileLength)
            flush();
        rows.next();
    }
    // The last tile row is seldom full, so the rows still waiting are written here.
    if (inTile > 0 && written)
        flush();
    rows.finish();
    return written;
}

bool TiffWriteFileFrame::_writeStrips(RowIteratorInterface& rows, const TiffPrepareRow* prepare, size_t rowBytes,
                                      uint32_t rowsPerStrip)
{
    std::vector<uint8_t> strip(rowBytes * rowsPerStrip, 0);
    DataBuffer row(uint32_t(rows.getBytesPerRow()));
    rows.start();
    uint32_t stripIndex = 0, inStrip = 0;
    bool written = true;
    for (int32_t index = 0; index < _rows && written; ++index) {
        rows.getRow(row);
        if (prepare)
            prepare->prepare(row.data());
        std::memcpy(strip.data() + inStrip * rowBytes, row.data(), rowBytes);
        // A strip goes out when it is full or the image ends: 100 rows at 64 a strip make two, the
        // second after 36 rows.
        if (++inStrip == rowsPerStrip || index + 1 == _rows) {
            written = TIFFWriteEncodedStrip(_tiff, stripIndex++, strip.data(), tmsize_t(strip.size())) >= 0;
            std::fill(strip.begin(), strip.end(), 0);
            inStrip = 0;
        }
        rows.next();
    }
    rows.finish();
    return written;
}

// libtiff gathers the lines into strips itself, so they are passed strictly from row 0 down.
bool TiffWriteFileFrame::_writeScanlines(RowIteratorInterface& rows, const TiffPrepareRow* prepare)
{
    DataBuffer row(uint32_t(rows.getBytesPerRow()));
    rows.start();
    bool written = true;
    for (int32_t index = 0; index < _rows && written; ++index) {
        rows.getRow(row);
        if (prepare)
            prepare->prepare(row.data());
        written = TIFFWriteScanline(_tiff, row.data(), uint32_t(index), 0) >= 0;
        rows.next();
    }
    rows.finish();
    return written;
}

TiffWriteFile::TiffWriteFile(TiffFormatCodec* codec)
    : _codec(codec), _file(StringBuffer(), 1), _tiff(nullptr), _framesWritten(0), _directoryUsed(false), _device(0),
      _inode(0)
{
}

TiffWriteFile::~TiffWriteFile()
{
    if (!_tiff)
        return;
    // Closing would write the tags of an unfinished frame as one more directory, so they are
    // discarded first. With no frame written the file is removed below, and this step is not
    // needed.
    if (_directoryUsed && _framesWritten > 0)
        _discardDirectory();
    XTIFFClose(_tiff);
    // Nothing written: the file goes, if it is still the one created here.
    struct stat status;
    // Device and inode must match those noted at creation, so a file put at this path since then
    // stays. lstat looks at a link itself, not at its target.
    if (_framesWritten == 0 && lstat(_path.c_str(), &status) == 0 && status.st_dev == _device &&
        status.st_ino == _inode)
        unlink(_path.c_str());
}

// A frame that was not written leaves no directory, and nothing of its tags for the next one. Once rows
// went to the library its tags are fixed until a directory is written, so that one is written and taken
// out of the chain again.
void TiffWriteFile::_discardDirectory()
{
    if (_framesWritten > 0) {
        // libtiff counts directories from 1 here: after two written frames the abandoned one is
        // the third, and that is taken out.
        if (TIFFWriteDirectory(_tiff))
            TIFFUnlinkDirectory(_tiff, tdir_t(_framesWritten + 1));
        return;
    }
    // Nothing to keep yet: the file starts again, if it is still the one created here.
    XTIFFClose(_tiff);
    // Cleared before reopening, so that a failure leaves no dead handle; createFrame then returns
    // null.
    _tiff = nullptr;
    int descriptor = ::open(_path.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || status.st_dev != _device || status.st_ino != _inode ||
        !(_tiff = XTIFFFdOpen(descriptor, _path.c_str(), "w")))
        ::close(descriptor);
}

// Frames share one handle and its current directory, so only the latest one may be filled and
// written.
WriteImageFileFrameInterface* TiffWriteFile::createFrame()
{
    if (!_tiff)
        return nullptr;
    if (_directoryUsed) {
        _discardDirectory();
        if (!_tiff)
            return nullptr;
    } else if (_framesWritten > 0) {
        // The previous frame's directory is written only now, which empties the tags for the next
        // one. The last frame has no successor, and its directory is written when the handle is
        // closed.
        TIFFWriteDirectory(_tiff);
    }
    _directoryUsed = true;
    return new TiffWriteFileFrame(_codec, _tiff,
                                  std::make_unique<CorrelationPropertySetIterator>(true, _codec, _file, nullptr),
                                  _codec->getMode() == 2);
}

ImageFormatCodec* TiffWriteFile::getCodec() const
{
    return _codec;
}

bool TiffWriteFile::setFileSpecifier(const FileSpecifier& target)
{
    // One output a file: a later target is not taken.
    if (target.type() != FileSpecifier::kFileSystemPath || _tiff)
        return _tiff != nullptr;
    std::string path;
    if (!codecFilePath(target, path))
        return false;
    // O_EXCL makes this fail if the path exists, so no existing file is overwritten and later
    // cleanup concerns a file made here.
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor < 0)
        return false;
    struct stat status;
    fstat(descriptor, &status);
    registerGeoTiffTags();
    // On success the handle owns the descriptor and closes it; only after a failure is it closed
    // here.
    _tiff = XTIFFFdOpen(descriptor, path.c_str(), "w");
    if (!_tiff) {
        ::close(descriptor);
        unlink(path.c_str());
        return false;
    }
    _file = target;
    _path = path;
    // Kept so that the file can later be recognised even if its path then leads to another one.
    _device = status.st_dev;
    _inode = status.st_ino;
    return true;
}

const FileSpecifier& TiffWriteFile::getFileSpecifier() const
{
    return _file;
}

int32_t TiffWriteFile::getFrameCount() const
{
    return 1;
}

FileSpecifier TiffWriteFile::copyFileSpecifier(int32_t) const
{
    return _file;
}

// Returns how many frames have been written so far; a count that did not grow tells the caller
// that this one failed.
int32_t TiffWriteFile::writeFrame(WriteImageFileFrameInterface* frame, RowIteratorInterface* rows)
{
    auto* own = dynamic_cast<TiffWriteFileFrame*>(frame);
    // The handles are compared because a frame of another file would store its rows there and be
    // counted here.
    if (!own || !rows || own->tiff() != _tiff || !_tiff || !own->writeRows(*rows))
        return _framesWritten;
    // The image is written; a side file that fails afterwards does not undo it.
    ++_framesWritten;
    // Marks the directory as worth keeping: the next createFrame writes it instead of discarding
    // it.
    _directoryUsed = false;
    // Side files are saved only once the image is stored, so a failed frame leaves none behind.
    std::unique_ptr<FormatCodecPropertySetIterator> pending(own->takePending());
    for (pending->start(); !pending->isDone(); pending->next()) {
        saveSideFileCorrelation(pending->getCurrent(), own->rows(), own->columns(), own->bitsUsed());
        pending->releaseCurrent();
    }
    return _framesWritten;
}

} // namespace Pixlore
