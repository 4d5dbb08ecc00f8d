/*
 * Writes a single image as PNG through libpng, to a replacement file or to a stream, and decides
 * which properties a frame offers and accepts. The frame derives its PNG colour type from the
 * colour model and the bits used, and gathers the given properties. _canWriteFrame then admits
 * only pixel layouts that _writeFrame can hand to libpng. _writeFrame fills the info structure,
 * writes the leading chunks, feeds the rows in order and ends the image; only after that is the
 * file committed and are side files saved. Failures inside the output callbacks are turned into
 * libpng errors.
 */
#include "pixlore/codecs/png/PngWriteFile.h"

#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/base/CodecReplacementFile.h"
#include "pixlore/codecs/base/CodecWriteGuards.h"
#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/properties/FormatCodecCorrelation.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/png/PngCustomProperties.h"
#include "pixlore/codecs/png/PngLibrary.h"
#include "pixlore/codecs/png/PngStandardProperties.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace Pixlore {

namespace {

const char kMultipleFramesText[] = "PNG does not support multiple frames";

int32_t bitDepthOf(const WriteImageFileFrameBase& frame)
{
    // PNG counts bits per sample, not per pixel: 24 or 32 bits of RGB become 8, while 1, 2, 4 and
    // 8 stay as they are.
    return std::min(frame.bitsUsedPerPixel(), 8);
}

bool isPngDepth(int32_t depth)
{
    return depth == 1 || depth == 2 || depth == 4 || depth == 8;
}

// Where libpng's bytes go: the new file or the stream.
struct PngOutput {
    CodecReplacementFile file;
    DataStreamInterface* stream = nullptr;
    // Serves as libpng's error pointer and also keeps an exception thrown by the stream.
    PngFailure failure;
};

void writeToFile(png_structp png, png_bytep data, size_t length)
{
    PngOutput* output = static_cast<PngOutput*>(png_get_io_ptr(png));
    if (!output->file.write(data, length))
        png_error(png, "Write Error");
}

void writeToStream(png_structp png, png_bytep data, size_t length)
{
    PngOutput* output = static_cast<PngOutput*>(png_get_io_ptr(png));
    bool written = true;
    try {
        while (written && length > 0) {
            // The stream takes its length as int32_t, so a longer block goes out in parts of at
            // most 2147483647 bytes.
            const size_t part = std::min<size_t>(length, std::numeric_limits<int32_t>::max());
            written = output->stream->write(static_cast<int32_t>(part), data);
            data += part;
            length -= part;
        }
    } catch (...) {
        // An exception must not travel through libpng's C code, so it is kept here. png_error does
        // not return and is therefore called only after the handler has ended.
        output->failure.raised = std::current_exception();
        written = false;
    }
    if (!written)
        png_error(png, "Write Error");
}

// With a null flush function libpng would fall back to its default, which treats the io pointer as
// a FILE. Here that pointer is a PngOutput.
void flushNothing(png_structp) {}

// A libpng write structure with its info structure.
class PngWriteStruct {
public:
    // The failure must outlive this object, as libpng keeps the pointer for its error function.
    explicit PngWriteStruct(PngFailure* failure)
        : png(png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, pngErrorFunction, pngWarningFunction)),
          info(png ? png_create_info_struct(png) : nullptr)
    {
        // The destructor does not run when a constructor throws, so png is released here. The call
        // also sets it to null, which lets the next test catch both kinds of failure.
        if (png && !info)
            png_destroy_write_struct(&png, nullptr);
        if (!png)
            pngRaiseFailure(nullptr);
        // A chunk libpng finds fault with is left out rather than failing the image.
        png_set_benign_errors(png, 1);
    }
    ~PngWriteStruct() { png_destroy_write_struct(&png, &info); }
    PngWriteStruct(const PngWriteStruct&) = delete;
    PngWriteStruct& operator=(const PngWriteStruct&) = delete;

    // Must stay declared before info, whose initialiser reads it: members are initialised in order
    // of declaration.
    png_structp png;
    png_infop info;
};

// This moves the caller's iterator and may stop midway, so it has to be started again before its
// next use.
bool asksForAlpha(PngPropertySetIterator& properties)
{
    for (properties.start(); !properties.isDone(); properties.next()) {
        const FormatCodecTransparency* transparency =
            dynamic_cast<const FormatCodecTransparency*>(properties.getCurrent());
        if (transparency && transparency->getKind() == FormatCodecTransparency::kAlphaChannel)
            return true;
    }
    return false;
}

// Puts one given property into the info structure.
void applyProperty(png_structp png, png_infop info, const FormatCodecPropertyInterface& property)
{
    // The results of the writeChunk calls are not looked at: a property that does not suit the
    // image leaves out its own chunk and the write goes on. Properties of other classes are passed
    // over.
    if (const PngCustomProperty* own = dynamic_cast<const PngCustomProperty*>(&property)) {
        own->writeChunk(png, info);
    } else if (const PngCompression* compression = dynamic_cast<const PngCompression*>(&property)) {
        const int level = compression->getLevel();
        pngCall(png, [&] { png_set_compression_level(png, level); });
    } else if (const PngDensity* density = dynamic_cast<const PngDensity*>(&property)) {
        density->writeChunk(png, info);
    } else if (const PngTransparency* transparency = dynamic_cast<const PngTransparency*>(&property)) {
        transparency->writeChunk(png, info);
    } else if (const PngBackground* background = dynamic_cast<const PngBackground*>(&property)) {
        background->writeChunk(png, info);
    }
}

} // namespace

PngWriteFileFrame::PngWriteFileFrame(std::unique_ptr<FormatCodecPropertySetIterator> correlations)
    : _colorType(-1), _properties(new PngPropertySetIterator), _correlations(std::move(correlations))
{
}

// Both setters call this, so they can come in either order. For kind 1, 24 bits used gives RGB and
// any other count RGB with alpha; setting 24 afterwards still corrects the type.
void PngWriteFileFrame::_settleColorType()
{
    switch (_colorModelKind) {
    case 1:
        _colorType = _bitsUsedPerPixel == 24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
        break;
    case 2:
        _colorType = PNG_COLOR_TYPE_PALETTE;
        break;
    case 3:
    case 4:
        _colorType = PNG_COLOR_TYPE_GRAY;
        break;
    default:
        _colorType = -1;
        break;
    }
}

void PngWriteFileFrame::setColorModelKind(int32_t kind)
{
    WriteImageFileFrameBase::setColorModelKind(kind);
    _settleColorType();
    // Given properties were accepted against the old colour type, so they go. Properties therefore
    // have to be set after the colour model; setBitsUsedPerPixel keeps them.
    clearProperties();
}

void PngWriteFileFrame::setBitsUsedPerPixel(int32_t bits)
{
    WriteImageFileFrameBase::setBitsUsedPerPixel(bits);
    _settleColorType();
}

bool PngWriteFileFrame::isReady() const
{
    return _colorType >= 0 && _bitsPerPixel > 0 && _width > 0 && _height > 0;
}

// Returns a new list, owned by the caller, with freshly built properties rather than those given
// through setProperty. Only gray images are offered significant bits.
FormatCodecPropertySetIterator* PngWriteFileFrame::getProperties()
{
    PngPropertySetIterator* list = new PngPropertySetIterator;
    const PngTransparency transparency(PngTransparency::kindForColorType(_colorType));
    const PngCompression compression;
    const PngGamma gamma;
    const PngDensity density;
    const PngScale scale;
    const PngPageOffset pageOffset;
    for (const FormatCodecPropertyInterface* property :
         std::initializer_list<const FormatCodecPropertyInterface*>{&transparency, &compression, &gamma, &density,
                                                                    &scale, &pageOffset})
        list->addProperty(property);
    for (int32_t kind = 0; kind < PngText::kKindCount; ++kind) {
        const PngText text(kind);
        list->addProperty(&text);
    }
    const PngBackground background;
    const PngSRGB srgb;
    list->addProperty(&background);
    list->addProperty(&srgb);
    if (_colorType == PNG_COLOR_TYPE_GRAY) {
        const PngGraySignificantBits bits;
        list->addProperty(&bits);
    }
    const PngInterlacing interlacing;
    list->addProperty(&interlacing);
    addEveryCorrelation(_correlations.get(), *list);
    return list;
}

// Answers with a new default object that the caller owns, not with a property set earlier.
FormatCodecPropertyInterface* PngWriteFileFrame::getProperty(int32_t id)
{
    switch (id) {
    case FormatCodecPropertyInterface::kCompression:
        return new PngCompression;
    case FormatCodecPropertyInterface::kDensity:
        return new PngDensity;
    case FormatCodecPropertyInterface::kTransparency:
        return new PngTransparency(PngTransparency::kindForColorType(_colorType));
    case FormatCodecPropertyInterface::kCorrelation:
        return cloneFirstCorrelation(_correlations.get());
    case FormatCodecPropertyInterface::kColor:
        return new PngBackground;
    default:
        return nullptr;
    }
}

FormatCodecPropertyInterface* PngWriteFileFrame::getProperty(const StringBuffer& name)
{
    using namespace PngTextIds;
    if (pngNameMatches(kDensity, name))
        return new PngDensity;
    if (pngNameMatches(kBackground, name))
        return new PngBackground;
    if (pngNameMatches(kTransparency, name))
        return new PngTransparency(PngTransparency::kindForColorType(_colorType));
    if (pngNameMatches(kCompression, name))
        return new PngCompression;
    if (pngNameMatches(kGamma, name))
        return new PngGamma;
    if (pngNameMatches(kScale, name))
        return new PngScale;
    if (pngNameMatches(kPageOffset, name))
        return new PngPageOffset;
    if (pngNameMatches(kSRGB, name))
        return new PngSRGB;
    if (pngNameMatches(kHistogram, name))
        return new PngHistogram;
    // The name is known but applies to gray only, so other colour types get null at once instead
    // of going on to the text names.
    if (pngNameMatches(kGraySignificantBits, name))
        return _colorType == PNG_COLOR_TYPE_GRAY ? new PngGraySignificantBits : nullptr;
    if (pngNameMatches(kInterlacing, name))
        return new PngInterlacing;
    for (int32_t kind = 0; kind < PngText::kKindCount; ++kind) {
        if (pngNameMatches(PngText::nameIdOfKind(kind), name))
            return new PngText(kind);
    }
    return nullptr;
}

bool PngWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    if (!property)
        return false;
    bool accepted = false;
    // Significant bits need a gray image and a histogram a palette; the other custom properties
    // are taken for any colour type.
    if (dynamic_cast<const PngCustomProperty*>(property)) {
        accepted = !(dynamic_cast<const PngGraySignificantBits*>(property) && _colorType != PNG_COLOR_TYPE_GRAY) &&
                   !(dynamic_cast<const PngHistogram*>(property) && _colorType != PNG_COLOR_TYPE_PALETTE);
    } else {
        // The id alone is not enough. The class is checked too, because applyProperty recognises
        // properties by class and would pass over a foreign one with the same id.
        switch (property->getId()) {
        case FormatCodecPropertyInterface::kCompression:
            accepted = dynamic_cast<const PngCompression*>(property) != nullptr;
            break;
        case FormatCodecPropertyInterface::kDensity:
            accepted = dynamic_cast<const PngDensity*>(property) != nullptr;
            break;
        case FormatCodecPropertyInterface::kTransparency:
            accepted = dynamic_cast<const PngTransparency*>(property) != nullptr;
            break;
        case FormatCodecPropertyInterface::kColor:
            accepted = dynamic_cast<const PngBackground*>(property) != nullptr;
            break;
        case FormatCodecPropertyInterface::kCorrelation: {
            // Any valid correlation will do, whatever its class, as it leads to a side file and
            // not to a chunk set by applyProperty.
            const FormatCodecCorrelation* correlation = dynamic_cast<const FormatCodecCorrelation*>(property);
            accepted = correlation && correlation->isValid();
            break;
        }
        default:
            break;
        }
    }
    if (accepted)
        _properties->addProperty(property);
    return accepted;
}

void PngWriteFileFrame::clearProperties()
{
    _properties.reset(new PngPropertySetIterator);
}

PngWriteFile::PngWriteFile(ImageFormatCodec* codec) : StreamWriteFile(codec, kMultipleFramesText, nullptr) {}

PngWriteFile::PngWriteFile(ImageFormatCodec* codec, DataStreamInterface* stream)
    : StreamWriteFile(codec, kMultipleFramesText, stream)
{
}

bool PngWriteFile::_canWriteFrame(const WriteImageFileFrameBase& base) const
{
    const PngWriteFileFrame& frame = static_cast<const PngWriteFileFrame&>(base);
    const int32_t depth = bitDepthOf(frame);
    const int32_t bits = frame.bitsPerPixel();
    // libpng's limits, which its reader keeps too.
    if (frame.frameWidth() > PNG_USER_WIDTH_MAX || frame.frameHeight() > PNG_USER_HEIGHT_MAX)
        return false;
    switch (frame.colorType()) {
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
        // RGB pixels take four bytes in the rows even when only 24 bits are used.
        return bits == 32 && (frame.bitsUsedPerPixel() == 24 || frame.bitsUsedPerPixel() == 32);
    case PNG_COLOR_TYPE_PALETTE:
        // The indexes must be able to reach every entry: at depth 4 up to 16 entries pass and 17
        // are refused.
        if (frame.paletteCount() < 1 || frame.paletteCount() > (1 << depth))
            return false;
        [[fallthrough]];
    case PNG_COLOR_TYPE_GRAY:
        // Packed rows only for one bit; otherwise one sample a byte.
        if (frame.colorModelKind() == 4 && bits != 1)
            return false;
        // Depth 2 in one-byte samples passes and is packed by libpng later; rows already packed at
        // 2 or 4 bits are refused.
        return isPngDepth(depth) && (bits == 8 || (bits == 1 && depth == 1));
    default:
        return false;
    }
}

int32_t PngWriteFile::_writeFrame(WriteImageFileFrameBase& base, RowIteratorInterface& rows)
{
    PngWriteFileFrame& frame = static_cast<PngWriteFileFrame&>(base);
    PngPropertySetIterator& given = frame.givenProperties();
    const int32_t width = frame.frameWidth();
    const int32_t height = frame.frameHeight();
    const int32_t bits = frame.bitsPerPixel();
    const int depth = bitDepthOf(frame);
    int colorType = frame.colorType();
    // Without an alpha transparency the fourth byte of each pixel is dropped.
    if (colorType == PNG_COLOR_TYPE_RGB_ALPHA && !asksForAlpha(given))
        colorType = PNG_COLOR_TYPE_RGB;

    // Declared before the write structure so that it is destroyed after it: libpng holds pointers
    // to output and to its failure.
    PngOutput output;
    output.stream = _stream;
    ClosingStream closing(_stream);
    FinishingRows finishing(rows);
    if (!_stream && !output.file.create(_target))
        throwException<FileIOException>("File Create Error", 5);

    PngWriteStruct write(&output.failure);
    png_structp png = write.png;
    png_infop info = write.info;
    // The bytes are read as png_color entries of red, green and blue. libpng copies them in
    // png_set_PLTE.
    const png_colorp palette = reinterpret_cast<png_colorp>(const_cast<uint8_t*>(frame.palette()));
    const int paletteCount = frame.paletteCount();
    pngCall(png, [&] {
        png_set_write_fn(png, &output, _stream ? writeToStream : writeToFile, flushNothing);
        // IHDR and PLTE come before the properties, whose writeChunk methods read colour type,
        // depth and palette size from the info structure.
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colorType,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_PLTE(png, info, palette, paletteCount);
    });
    for (given.start(); !given.isDone(); given.next())
        applyProperty(png, info, *given.getCurrent());
    // Read back from the info structure, because IHDR was set without interlacing and a given
    // property may have changed that since.
    const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    int passes = 1;
    pngCall(png, [&] {
        png_write_info(png, info);
        // These calls must follow png_write_info, which gives png the colour type and depth they
        // depend on. The filler drops the fourth byte of each RGB pixel. Packing takes one sample
        // a byte, so at depth 2 four row bytes become one.
        if (colorType == PNG_COLOR_TYPE_RGB)
            png_set_filler(png, 0, PNG_FILLER_AFTER);
        else if (depth < 8 && bits == 8)
            png_set_packing(png);
        // In PNG a one-bit gray 0 is black, while these packed rows hold 0 as white. Palette rows
        // and one-byte samples are not inverted.
        if (colorType == PNG_COLOR_TYPE_GRAY && bits == 1)
            png_set_invert_mono(png);
        // For Adam7 this gives 7, and libpng then picks each pass's pixels out of full rows
        // itself.
        if (interlaced)
            passes = png_set_interlace_handling(png);
    });

    const size_t rowBytes = static_cast<size_t>(frame.packedRowBytes());
    // Sized by the iterator, whereas the held image uses rowBytes. The iterator's rows must be at
    // least that long, or the copy below would read past the buffer.
    DataBuffer row(rows.getBytesPerRow());
    finishing.start();
    if (interlaced) {
        // Every pass takes pixels of every row: the rows are held first.
        std::vector<uint8_t> image(rowBytes * size_t(height));
        std::vector<uint8_t*> table(static_cast<size_t>(height));
        for (int32_t index = 0; index < height; ++index) {
            rows.getRow(row);
            rows.next();
            table[size_t(index)] = image.data() + size_t(index) * rowBytes;
            std::memcpy(table[size_t(index)], row.data(), rowBytes);
        }
        uint8_t** rowTable = table.data();
        pngCall(png, [&] {
            // Each pass is handed the full height, so an image of 10 rows passes through here 7
            // times with the same 10 pointers.
            for (int pass = 0; pass < passes; ++pass)
                png_write_rows(png, rowTable, static_cast<png_uint_32>(height));
        });
    } else {
        // The pointer is taken once for the whole loop, so getRow has to fill this buffer in place
        // and not replace its memory.
        uint8_t* data = row.data();
        for (int32_t index = 0; index < height; ++index) {
            rows.getRow(row);
            rows.next();
            pngCall(png, [&] { png_write_row(png, data); });
        }
        pngCall(png, [&] { png_write_flush(png); });
    }
    // Writes the closing chunks, so it has to come before the commit. If it or an earlier libpng
    // call throws, the commit is not reached.
    pngCall(png, [&] { png_write_end(png, info); });
    if (!_stream && !output.file.commit())
        throwException<FileIOException>("Write file error", 5);
    // The image is written; a side file that fails afterwards does not undo it.
    saveSideFileCorrelations(given, height, width, frame.bitsUsedPerPixel());
    return 0;
}

} // namespace Pixlore
