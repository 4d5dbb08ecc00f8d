/*
 * Turns the first frame of an image file into a small PNG file. The registry picks a codec, and
 * the size the frame claims is checked against the file and the limits before a row is decoded.
 * Rows are then pulled one at a time, brought to plain bytes by RowConverter where needed, and
 * added to a BoxScaler that holds the reduced picture. Its result is repacked, encoded into memory
 * through PictureRows and EncodedBytes, and committed to the target path last. Refusals and codec
 * exceptions both end as a result code with the reason in failure.
 */
#include "imaging/ImageThumbnail.h"

#include "imaging/ThumbnailScaler.h"

#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/base/CodecReplacementFile.h"
#include "pixlore/codecs/CodecRegistry.h"
#include "pixlore/codecs/ImagePlausibility.h"
#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/RowDamageRecord.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/WriteImageFileInterface.h"
#include "pixlore/codecs/bmp/BmpFormatCodec.h"
#include "pixlore/codecs/cals/CalsFormatCodec.h"
#include "pixlore/codecs/flic/FlicFormatCodec.h"
#include "pixlore/codecs/gif/GifFormatCodec.h"
#include "pixlore/codecs/ig4/Ig4FormatCodec.h"
#include "pixlore/codecs/jfif/JfifFormatCodec.h"
#include "pixlore/codecs/jfif/JfifReadFile.h"
#include "pixlore/codecs/pcx/PcxFormatCodec.h"
#include "pixlore/codecs/pict/PictFormatCodec.h"
#include "pixlore/codecs/png/PngFormatCodec.h"
#include "pixlore/codecs/png/PngStandardProperties.h"
#include "pixlore/codecs/rlc/RlcFormatCodec.h"
#include "pixlore/codecs/targa/TargaFormatCodec.h"
#include "pixlore/codecs/tiff/TiffFormatCodec.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/runtime/DataBuffer.h"
#include "pixlore/runtime/FileSpecifier.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace Pixlore;

namespace {

using namespace Pixlore::Imaging;

// The codecs in the order the imaging session registers them.
struct Codecs {
    PngFormatCodec png;
    JfifFormatCodec jfif;
    TiffFormatCodec tiff{1}; // LZW directories read too
    BmpFormatCodec bmp;
    PcxFormatCodec pcx;
    TargaFormatCodec targa;
    CalsFormatCodec cals;
    Ig4FormatCodec ig4;
    RlcFormatCodec rlc;
    GifFormatCodec gif;
    FlicFormatCodec flic;
    PictFormatCodec pict;
    // Declared after the codecs, so it is built after them and destroyed before them: it is handed
    // their addresses.
    CodecRegistry registry;

    // The order of this list decides the order of registration, not the order of the fields. The
    // registry gets pointers to members, so they are good only as long as this object lives.
    Codecs()
    {
        for (ImageFormatCodec* codec : std::initializer_list<ImageFormatCodec*>{&png, &jfif, &tiff, &bmp, &pcx,
                                                                                &targa, &cals, &ig4, &rlc, &gif,
                                                                                &flic, &pict})
            registry.registerCodec(codec);
    }
};

// What one source row becomes: gray, RGB or RGBA bytes.
class RowConverter {
public:
    // bytesPerRow / width is rounded down, so a packed layout gets 0 bytes a pixel: 100 bitonal
    // pixels in 13 bytes give 13 / 100 = 0. Such rows are judged by _rowBits instead. A width of 0
    // is kept away from the division.
    RowConverter(ReadImageFileFrameInterface& frame, int32_t width, int32_t bytesPerRow) : _width(width)
    {
        _kind = frame.getColorModelKind();
        _bitsUsed = frame.getBitsUsedPerPixel();
        _bytesPerPixel = width > 0 ? bytesPerRow / width : 0;
        _rowBits = int64_t(bytesPerRow) * 8;
        if (_kind == kPaletteKind) {
            // All 256 entries exist whatever the file declares, so an 8-bit index cannot reach
            // past the table; an entry the palette does not fill is black.
            _palette.assign(256 * 3, 0);
            const int32_t entries = std::min(256, std::max(0, frame.getPaletteCount()));
            if (entries > 0)
                frame.getPalette(entries, _palette.data());
        }
        // Four bytes with only 24 bits used are RGB with a filler byte: three channels, read with
        // a stride of four.
        _hasAlpha = _kind == kRgbKind && _bytesPerPixel == 4 && _bitsUsed == 32;
        _channels = (_kind == kGrayKind || _kind == kBitonalKind) ? 1 : _hasAlpha ? 4 : 3;
    }

    // Must hold before a row is converted or scaled: convert takes any kind it does not name for
    // RGB, and the reads go as far as the layout checked here says.
    bool supported() const
    {
        switch (_kind) {
        case kBitonalKind:
            return _rowBits >= _width;
        case kGrayKind:
            return _bytesPerPixel == 1 || _bytesPerPixel == 2;
        case kPaletteKind:
            // Packed indices need width * bits bits in the row: 101 pixels of 4 bits take 404, so
            // 51 bytes (408 bits) pass and 50 bytes (400 bits) do not.
            return _bytesPerPixel == 1 ||
                   ((_bitsUsed == 1 || _bitsUsed == 2 || _bitsUsed == 4) && _rowBits >= int64_t(_width) * _bitsUsed);
        case kRgbKind:
            return _bytesPerPixel == 3 || _bytesPerPixel == 4;
        default:
            return false;
        }
    }
    int32_t channels() const { return _channels; }
    bool hasAlpha() const { return _hasAlpha; }

    // Rows the scaler takes as they come: 8-bit gray, RGB without alpha.
    bool direct() const
    {
        // RGB with a filler byte is direct too: the scaler is given bytesPerPixel() as its stride
        // and skips the fourth byte.
        return (_kind == kGrayKind && _bytesPerPixel == 1) || (_kind == kRgbKind && !_hasAlpha);
    }
    int32_t bytesPerPixel() const { return _bytesPerPixel; }

    // Colour is weighted by alpha, so transparent pixels lend no colour.
    void convert(const uint8_t* in, uint8_t* out) const
    {
        // out must have room for width * channels() bytes, the size makeThumbnail gives its
        // converted row.
        switch (_kind) {
        case kBitonalKind:
            // A set bit is black, as the codecs deliver bitonal rows.
            for (int32_t x = 0; x < _width; ++x)
                out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
            break;
        case kGrayKind:
            // Sixteen-bit samples in the machine's order: the high byte.
            for (int32_t x = 0; x < _width; ++x)
                out[x] = _bytesPerPixel == 2 ? uint8_t(reinterpret_cast<const uint16_t*>(in)[x] >> 8) : in[x];
            break;
        case kPaletteKind:
            for (int32_t x = 0; x < _width; ++x)
                std::memcpy(out + 3 * x, &_palette[size_t(index(in, x)) * 3], 3);
            break;
        default:
            for (int32_t x = 0; x < _width; ++x) {
                const uint8_t* pixel = in + size_t(x) * size_t(_bytesPerPixel);
                if (_hasAlpha) {
                    // Rounded to nearest: colour 200 at alpha 128 becomes (25600 + 127) / 255 =
                    // 100, and at alpha 255 a colour stays as it is. makeThumbnail divides the
                    // averaged alpha back out, so both steps must use the same scale of 255.
                    const unsigned alpha = pixel[3];
                    for (int c = 0; c < 3; ++c)
                        out[4 * x + c] = uint8_t((pixel[c] * alpha + 127) / 255);
                    out[4 * x + 3] = uint8_t(alpha);
                } else {
                    std::memcpy(out + 3 * x, pixel, 3);
                }
            }
        }
    }

private:
    // Packed pixels start at the high bits of a byte. With 4 bits a pixel, x = 3 lies in byte 1
    // with shift 8 - 4 * 2 = 0, the low half. With 2 bits, x = 5 lies in byte 1 with shift 8 - 2 *
    // 2 = 4.
    uint8_t index(const uint8_t* in, int32_t x) const
    {
        if (_bytesPerPixel == 1)
            return in[x];
        const int32_t bits = _bitsUsed;
        const int32_t perByte = 8 / bits;
        const int32_t shift = 8 - bits * (x % perByte + 1);
        return uint8_t((in[x / perByte] >> shift) & ((1 << bits) - 1));
    }

    int32_t _width;
    int32_t _kind;
    // Kept in 64 bits, because the constructor runs before makeThumbnail has bounded bytesPerRow,
    // and eight times that could overflow 32.
    int64_t _rowBits;
    int32_t _bitsUsed;
    int32_t _bytesPerPixel;
    int32_t _channels;
    bool _hasAlpha;
    std::vector<uint8_t> _palette;
};

// The finished thumbnail, handed to the PNG writer row by row.
class PictureRows : public RowIteratorInterface {
public:
    // Keeps a reference to the pixels and copies nothing, so the vector must outlive this object.
    PictureRows(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, int32_t bytesPerRow)
        : _pixels(pixels), _width(width), _height(height), _bytesPerRow(bytesPerRow)
    {
    }
    int32_t getBytesPerRow() const override { return _bytesPerRow; }
    void getRow(DataBuffer& row) override
    {
        // Past the last row, or with a buffer too small for one, the buffer is left as it was.
        if (_row < _height && row.size() >= _bytesPerRow)
            std::memcpy(row.data(), &_pixels[size_t(_row) * size_t(_bytesPerRow)], size_t(_bytesPerRow));
    }
    bool next() override
    {
        // Reports true even after the last row; getRow does its own check against the height.
        ++_row;
        return true;
    }
    int32_t getRowCount() const override { return _height; }
    int32_t getWidth() const override { return _width; }
    void start() override { _row = 0; }
    void finish() override {}

private:
    const std::vector<uint8_t>& _pixels;
    int32_t _width;
    int32_t _height;
    int32_t _bytesPerRow;
    int32_t _row = 0;
};

// What the PNG writer writes, kept in memory.
class EncodedBytes : public DataStreamInterface {
public:
    // Nothing can be read back through the stream; the encoded data is taken from the bytes field.
    void read(int32_t, void*, int32_t& delivered) override { delivered = 0; }
    bool write(int32_t count, const void* data) override
    {
        // An empty write succeeds and changes nothing; a negative count is refused.
        if (count > 0)
            bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
        return count >= 0;
    }
    bool open(int32_t) override { return true; }
    bool rewind() override { return true; }
    void close() override {}

    std::vector<uint8_t> bytes;
};

std::string sizeText(int64_t width, int64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// The outputs are not set together: depth is set once the output frame exists, width and height
// only after the file is committed, so they count only with kOk. Codec exceptions raised while
// rows are read become a result here; those from opening or encoding go on to writeThumbnail.
int32_t makeThumbnail(const char16_t* imagePath, const char16_t* thumbnailPath, int& width, int& height, int& depth,
                      std::string& failure)
{
    // Declared first and so destroyed last: the file, the frame, the rows and the PNG writer below
    // come from these codecs.
    Codecs codecs;
    ImageFormatCodec* codec = nullptr;
    const FileSpecifier source(imagePath);
    switch (codecs.registry.findCodec(source, nullptr, codec)) {
    case ImageFormatCodec::kRecognised:
        // Recognised without a codec is treated like not recognised, so codec is never null after
        // the switch.
        if (codec)
            break;
        [[fallthrough]];
    case ImageFormatCodec::kNotRecognised:
        failure = "not an image file any codec reads";
        return kInvalidArgument;
    case ImageFormatCodec::kUnsupportedVariant:
        failure = "an unsupported variant of its format";
        return kInvalidArgument;
    default:
        failure = "the image is damaged or truncated";
        return kFail;
    }
    std::unique_ptr<ReadImageFileInterface> file(codec->openReadFile(source));
    // No valid file and no first frame both leave frame null for the one test below. The frame is
    // declared after its file and is therefore released before it.
    std::unique_ptr<ReadImageFileFrameInterface> frame(file && file->isValid() ? file->openFrame(0) : nullptr);
    if (!frame) {
        failure = "the image cannot be opened";
        return kFail;
    }
    int32_t sourceHeight = 0, sourceWidth = 0;
    // Height comes first here, as it does in setSize further down.
    frame->getSize(sourceHeight, sourceWidth);
    if (sourceWidth <= 0 || sourceHeight <= 0) {
        failure = "the image has no pixels (" + sizeText(sourceWidth, sourceHeight) + ")";
        return kFail;
    }
    // Rows of the frame's data type: 1, 8, 16, 32 or 64 bits a pixel.
    const int32_t dataType = frame->getDataType();
    // Type 3 gives 8 << 2 = 32 bits. A type outside 0 to 4 is counted at 64, the widest.
    const uint64_t pixelBits = dataType >= 0 && dataType <= 4 ? (dataType == 0 ? 1 : 8u << (dataType - 1)) : 64;
    CodecInputFile input;
    // A file that cannot be opened here, or reports a negative size, counts as 0 bytes.
    const uint64_t fileBytes = input.open(source) ? uint64_t(std::max<int64_t>(input.size(), 0)) : 0;
    input.close();
    // The size the pixels take unpacked, each row rounded up to whole bytes: 1001 bitonal pixels
    // take (1001 + 7) / 8 = 126 bytes, times the height.
    const std::string implausible = implausibleImageSize((uint64_t(sourceWidth) * pixelBits + 7) / 8 * sourceHeight,
                                                         fileBytes, sourceWidth, sourceHeight);
    if (!implausible.empty()) {
        failure = "the image is damaged or truncated: " + implausible;
        return kFail;
    }
    // The area is multiplied in 64 bits, since two sides that fit int32_t can overflow it. 1048576
    // x 512 is exactly the limit and passes; one more row does not. The scaler's sums count on
    // this bound.
    if (sourceWidth > kLargestSide || sourceHeight > kLargestSide ||
        int64_t(sourceWidth) * sourceHeight > kLargestArea) {
        failure = sizeText(sourceWidth, sourceHeight) + " is above the limit of " + std::to_string(kLargestArea) +
                  " pixels (" + std::to_string(kLargestSide) + " on a side) that thumbnails are made of";
        return kSkipped;
    }
    int32_t targetWidth = 0, targetHeight = 0;
    thumbnailSize(sourceWidth, sourceHeight, kThumbnailEdge, targetWidth, targetHeight);
    // A JPEG is decoded at the smallest size libjpeg's scaled transforms
    // give that still covers the thumbnail; its rows then go to the box.
    std::unique_ptr<RowIteratorInterface> rows;
    int32_t readWidth = sourceWidth, readHeight = sourceHeight;
    if (auto* jpeg = dynamic_cast<JfifReadFileFrame*>(frame.get())) {
        const int32_t reduction = jpeg->reductionFor(targetWidth, targetHeight);
        // Rounded up, so a partial block at the edge still counts: 1001 pixels at a reduction of 8
        // give 1008 / 8 = 126.
        readWidth = (sourceWidth + reduction - 1) / reduction;
        readHeight = (sourceHeight + reduction - 1) / reduction;
        rows.reset(jpeg->getReducedRowIterator(reduction));
    } else {
        rows.reset(frame->getRowIterator());
    }
    // The scaler and the buffers are built for readWidth x readHeight, so rows of an iterator with
    // other dimensions would be misread.
    if (!rows || rows->getWidth() != readWidth || rows->getRowCount() != readHeight) {
        failure = "the codec does not deliver its rows";
        return kFail;
    }
    const int32_t bytesPerRow = rows->getBytesPerRow();
    RowConverter converter(*frame, readWidth, bytesPerRow);
    // At most 8 bytes a pixel are accepted, which bounds the row buffer: at the largest side, 2^20
    // pixels, it is 8 MiB.
    if (bytesPerRow <= 0 || int64_t(bytesPerRow) > int64_t(readWidth) * 8 || !converter.supported()) {
        failure = "its pixel layout (" + std::to_string(frame->getBitsUsedPerPixel()) +
                  " bits a pixel, colour model " + std::to_string(frame->getColorModelKind()) +
                  ") is not one thumbnails are made of";
        return kSkipped;
    }

    const int32_t channels = converter.channels();
    const bool direct = converter.direct();
    // For a direct row the last argument is the stride in the codec's own row; a converted row has
    // no filler, so its stride is the channel count.
    BoxScaler scaler(readWidth, readHeight, targetWidth, targetHeight, channels,
                     direct ? converter.bytesPerPixel() : channels);
    DataBuffer row(bytesPerRow);
    // Stays empty for direct rows, which go to the scaler without a copy.
    std::vector<uint8_t> converted(direct ? 0 : size_t(readWidth) * size_t(channels));
    // Lives outside the try block, so the handler can tell which row failed.
    int32_t y = 0;
    try {
        rows->start();
        for (; y < readHeight; ++y) {
            rows->getRow(row);
            if (direct) {
                scaler.addRow(row.data());
            } else {
                converter.convert(row.data(), converted.data());
                scaler.addRow(converted.data());
            }
            rows->next();
        }
        // A reader that filled rows the file lacks made no thumbnail of it.
        const std::string damage = rowDamageOf(*rows);
        rows->finish();
        if (!damage.empty()) {
            failure = "the image is damaged or truncated: " + damage;
            return kFail;
        }
    } catch (PIXLOREException* raised) {
        CaughtException owned(raised);
        const char* text = owned->getMessage().data();
        // Counted in the image's rows, whatever size it was read at.
        failure = "row " + std::to_string(int64_t(y) * sourceHeight / readHeight + 1) + " of " +
                  std::to_string(sourceHeight) + ": " +
                  (text && *text ? text : "the codec cannot read it");
        return kFail;
    }
    std::vector<uint8_t> pixels = scaler.result();

    // RGB goes to the writer as RGBX; alpha comes back out of its weighting.
    const int32_t outChannels = channels == 3 ? 4 : channels;
    std::vector<uint8_t> packed(size_t(targetWidth) * size_t(targetHeight) * size_t(outChannels));
    for (size_t i = 0, n = size_t(targetWidth) * size_t(targetHeight); i < n; ++i) {
        const uint8_t* in = &pixels[i * size_t(channels)];
        uint8_t* out = &packed[i * size_t(outChannels)];
        if (channels == 1) {
            out[0] = in[0];
        } else if (channels == 3) {
            std::memcpy(out, in, 3);
            out[3] = 0;
        } else {
            // Colour 100 at alpha 128 gives (25500 + 64) / 128 = 199. The cap keeps a quotient
            // above 255 from wrapping in a byte, and alpha 0 gives black instead of a division by
            // zero.
            const unsigned alpha = in[3];
            for (int c = 0; c < 3; ++c)
                out[c] = alpha ? uint8_t(std::min(255u, (in[c] * 255u + alpha / 2) / alpha)) : 0;
            out[3] = uint8_t(alpha);
        }
    }

    // Set ahead for all the plain kFail returns below, and cleared once the file is in place.
    failure = "the thumbnail cannot be written";
    // Encoded in memory, then put in the target's place at once; a scratch
    // file, so without waiting for the disk.
    CodecReplacementFile thumbnail;
    // Created before the encoding, so a target that cannot be created costs no encoding work.
    if (!thumbnail.create(FileSpecifier(thumbnailPath)))
        return kFail;
    // Declared before the writer that holds its address, so it outlives the writer.
    EncodedBytes encoded;
    std::unique_ptr<WriteImageFileInterface> target(codecs.png.createWriteStream(&encoded));
    if (!target)
        return kFail;
    std::unique_ptr<WriteImageFileFrameInterface> written(target->createFrame());
    // For RGB the bits used (24) differ from the bits stored (32), because the packed rows carry a
    // filler byte.
    depth = channels == 1 ? 8 : channels == 3 ? 24 : 32;
    written->setColorModelKind(channels == 1 ? kGrayKind : kRgbKind);
    written->setSize(targetHeight, targetWidth);
    written->setBitsPerPixel(channels == 1 ? 8 : 32);
    written->setBitsUsedPerPixel(depth);
    // zlib's fastest level: on thumbnails level 6 took longer than reading
    // a reduced JPEG, for files about 15% smaller.
    PngCompression compression;
    // A choice is selected by its index, so the entries are searched for level 1; if none has it,
    // the selection stays as constructed.
    for (int32_t choice = 0; choice < compression.getCapacity(); ++choice) {
        const auto* level = dynamic_cast<const PngCompressionType*>(compression.getProperty(choice));
        if (level && level->getLevel() == 1)
            compression.select(choice);
    }
    if (!written->setProperty(&compression))
        return kFail;
    // The writer keeps the fourth byte only when asked for an alpha channel.
    if (channels == 4) {
        const PngTransparency alpha(FormatCodecTransparency::kAlphaChannel);
        if (!written->setProperty(&alpha))
            return kFail;
    }
    PictureRows out(packed, targetWidth, targetHeight, targetWidth * outChannels);
    // The order matters: the operands run left to right and stop at the first failure, so commit
    // is reached only after the whole PNG was encoded and written.
    if (target->writeFrame(written.get(), &out) != 0 || !thumbnail.write(encoded.bytes.data(), encoded.bytes.size()) ||
        !thumbnail.commit(false))
        return kFail;
    width = targetWidth;
    height = targetHeight;
    failure.clear();
    return kOk;
}

} // namespace

namespace Pixlore {
namespace Imaging {

int32_t writeThumbnail(const char16_t* imagePath, const char16_t* thumbnailPath, int& width, int& height, int& depth,
                       std::string& failure)
{
    // Must start empty: the handler below takes an empty text to mean that makeThumbnail gave no
    // reason of its own.
    failure.clear();
    try {
        return makeThumbnail(imagePath, thumbnailPath, width, height, depth, failure);
    } catch (PIXLOREException* raised) {
        // The codecs raise by pointer; the thumbnail owns what it caught.
        CaughtException owned(raised);
        const char* text = owned->getMessage().data();
        // A reason already set wins over the codec's message, so an exception while encoding is
        // reported as a thumbnail that cannot be written.
        if (failure.empty())
            failure = text && *text ? text : "the image cannot be read";
        return kFail;
    }
}

// For callers that need only the result code; the reason is dropped.
int32_t writeThumbnail(const char16_t* imagePath, const char16_t* thumbnailPath, int& width, int& height, int& depth)
{
    std::string failure;
    return writeThumbnail(imagePath, thumbnailPath, width, height, depth, failure);
}

} // namespace Imaging
} // namespace Pixlore
