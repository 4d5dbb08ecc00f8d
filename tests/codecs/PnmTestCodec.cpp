/*
 * Reads P4, P5 and P6 files as images of one frame and writes such frames back. Opening a file
 * parses its header once; the frame and its row iterators get copies of that header and share the
 * open input, and each row is fetched from an offset computed from its index. Writing puts out the
 * header and then the rows in order, and closes the output at the end. RGB has three bytes per
 * pixel in the file and four in memory, so both directions repack it, while gray and bitonal rows
 * keep their layout.
 */
#include "PnmTestCodec.h"

#include "pixlore/codecs/FormatCodecError.h"

#include <cctype>
#include <string>

using namespace Pixlore;

namespace CodecTest {

namespace {

// Sides must stay below this limit. It also stops the digit loop in headerNumber, so a parsed
// number is at most ten times this size and still fits the int32_t fields.
const int32_t kLargestSide = 1 << 20;

// The next header number, after white space and comments; -1 when there is none.
int64_t headerNumber(const std::string& text, size_t& at)
{
    // The cast matters: isspace and isdigit are undefined for negative char values, which bytes
    // above 127 can be.
    while (at < text.size() && (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '#')) {
        if (text[at] == '#')
            at = text.find('\n', at) == std::string::npos ? text.size() : text.find('\n', at);
        else
            ++at;
    }
    int64_t value = -1;
    // The first digit replaces the -1 and later ones shift it: "13" goes from -1 to 1 to 13.
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && value < kLargestSide)
        value = (value < 0 ? 0 : value * 10) + (text[at++] - '0');
    return value;
}

// Supplies whole rows in the library's layout. The region handling lies in the base class, which
// is given the full frame size here.
class PnmRowIterator : public RegionRowIterator {
public:
    PnmRowIterator(std::shared_ptr<CodecInputFile> input, const PnmHeader& header)
        : RegionRowIterator(header.height, header.width, header.bitsPerPixel()), _input(std::move(input)),
          _header(header), _stored(static_cast<size_t>(header.storedRowBytes()))
    {
    }

protected:
    void _readRow(int32_t index, uint8_t* row) override
    {
        // The index is widened before multiplying, so offsets in large files do not overflow 32
        // bits. With a 12-byte header and 13-byte rows, row 2 starts at 12 + 26 = 38.
        int64_t at = _header.dataOffset + int64_t(index) * _header.storedRowBytes();
        // A short read counts as a damaged image, so a truncated file fails at the first row it
        // cannot fill.
        if (_input->readAt(at, _stored.data(), _stored.size()) != int64_t(_stored.size()))
            FormatCodecError::raise(FormatCodecError::kCorruptImageText, FormatCodecError::kCorruptImage);
        if (_header.kind != '6') {
            std::memcpy(row, _stored.data(), _stored.size());
            return;
        }
        // The file has no alpha, so each pixel is made opaque. Pixel 2 is copied from bytes 6 to 8
        // into bytes 8 to 10, and byte 11 becomes 255.
        for (int32_t pixel = 0; pixel < _header.width; ++pixel) {
            std::memcpy(row + 4 * pixel, &_stored[3 * size_t(pixel)], 3);
            row[4 * pixel + 3] = 255;
        }
    }

private:
    std::shared_ptr<CodecInputFile> _input;
    PnmHeader _header;
    std::vector<uint8_t> _stored;
};

class PnmFrame : public ReadImageFileFrameBase {
public:
    PnmFrame(std::shared_ptr<CodecInputFile> input, const PnmHeader& header) : _input(std::move(input)), _header(header)
    {
        _height = header.height;
        _width = header.width;
        _colorModelKind = header.kind == '4' ? 4 : header.kind == '5' ? 3 : 1;
        _dataType = header.kind == '4' ? 0 : header.kind == '5' ? 1 : 3;
        // RGB reports 24 used bits although a pixel takes 32 in memory, because the added alpha
        // carries no image data.
        _bitsUsedPerPixel = header.kind == '6' ? 24 : header.bitsPerPixel();
    }

    // Each call makes a new iterator with its own row buffer, and the caller must delete it. The
    // shared input stays open even if the frame goes first.
    RowIteratorInterface* getRowIterator() override { return new PnmRowIterator(_input, _header); }
    FormatCodecPropertySetIterator* getProperties() override { return new FormatCodecPropertySetIterator; }
    FormatCodecPropertyInterface* getProperty(const StringBuffer&) override { return nullptr; }
    FormatCodecPropertyInterface* getProperty(int32_t) override { return nullptr; }

private:
    std::shared_ptr<CodecInputFile> _input;
    PnmHeader _header;
};

// Adds nothing but a distinct type, by which _ownFrame tells this codec's frames from other
// PlainWriteFrame types.
class PnmWriteFrame : public PlainWriteFrame {};

} // namespace

bool readPnmHeader(CodecInputFile& file, PnmHeader& header)
{
    // The whole header has to fit in these bytes. If long comments push its end beyond them, the
    // file is refused as not recognised.
    std::string text(512, '\0');
    int64_t got = file.readAt(0, &text[0], text.size());
    if (got < 3 || text[0] != 'P' || (text[1] != '4' && text[1] != '5' && text[1] != '6'))
        return false;
    text.resize(static_cast<size_t>(got));
    header.kind = text[1];
    size_t at = 2;
    int64_t width = headerNumber(text, at);
    int64_t height = headerNumber(text, at);
    // P4 has no maximum value in its header; 1 stands in so that the shared check below passes.
    int64_t maxValue = header.kind == '4' ? 1 : headerNumber(text, at);
    // Exactly one white space byte ends the header. Skipping more would swallow pixel bytes that
    // happen to look like white space, so the data starts at the very next byte.
    if (width < 1 || height < 1 || width >= kLargestSide || height >= kLargestSide || maxValue < 1 ||
        at >= text.size() || !std::isspace(static_cast<unsigned char>(text[at])))
        return false;
    header.width = static_cast<int32_t>(width);
    header.height = static_cast<int32_t>(height);
    header.maxValue = static_cast<int32_t>(maxValue);
    header.dataOffset = static_cast<int64_t>(at + 1);
    return true;
}

bool PnmTestCodec::canCreateFile(const FileSpecifier& target) const
{
    return canCreateFileAt(target);
}

// The order of the checks decides the answer: a deep file that is also too short is reported as an
// unsupported variant, not as damaged.
int32_t PnmTestCodec::identifyFile(const FileSpecifier& file, SideFileResolver*)
{
    CodecInputFile input;
    PnmHeader header;
    if (!input.open(file) || !readPnmHeader(input, header))
        return kNotRecognised;
    if (header.maxValue > 255)
        return kUnsupportedVariant;
    // Only missing bytes count as damage; extra ones at the end are accepted. A 13 x 4 gray image
    // with a 12-byte header needs 12 + 4 * 13 = 64 bytes.
    if (input.size() < header.dataOffset + header.height * header.storedRowBytes())
        return kDamaged;
    return kRecognised;
}

ReadImageFileInterface* PnmTestCodec::openReadFile(const FileSpecifier& file, SideFileResolver*)
{
    return openReadFile(file);
}

// Returns an object even when the file cannot be read; callers must ask isValid.
ReadImageFileInterface* PnmTestCodec::openReadFile(const FileSpecifier& file)
{
    return new PnmReadFile(this, file);
}

WriteImageFileInterface* PnmTestCodec::createWriteFile()
{
    return new PnmWriteFile(this);
}

ReadImageFileInterface* PnmTestCodec::reopenReadFile(const ReadImageFileInterface& other)
{
    return openReadFile(other.getFileSpecifier());
}

PnmReadFile::PnmReadFile(ImageFormatCodec* codec, const FileSpecifier& file)
    : ReadImageFileBase(codec, file), _input(std::make_shared<CodecInputFile>())
{
    // The maximum value is looked at only after the header has parsed. The file length is not
    // checked here, so a truncated file opens as valid and fails later in _readRow.
    _valid = _input->open(file) && readPnmHeader(*_input, _header) && _header.maxValue <= 255;
}

ReadImageFileFrameInterface* PnmReadFile::_createFrame(int32_t)
{
    return new PnmFrame(_input, _header);
}

PnmWriteFile::PnmWriteFile(ImageFormatCodec* codec) : WriteImageFileBase(codec, "PNM does not support multiple frames")
{
}

WriteImageFileFrameInterface* PnmWriteFile::createFrame()
{
    // Gives no frame until a target has been opened successfully.
    return _output.isOpen() ? new PnmWriteFrame : nullptr;
}

bool PnmWriteFile::_openTarget(const FileSpecifier& target)
{
    return _output.create(target);
}

WriteImageFileFrameBase* PnmWriteFile::_ownFrame(WriteImageFileFrameInterface* frame) const
{
    // The cast gives null for a frame of any other type, which marks it as foreign.
    return dynamic_cast<PnmWriteFrame*>(frame);
}

bool PnmWriteFile::_canWriteFrame(const WriteImageFileFrameBase& frame) const
{
    // Each accepted colour model has just one pixel size, the same one that
    // PnmHeader::bitsPerPixel gives for reading.
    switch (frame.colorModelKind()) {
    case 1:
        return frame.bitsPerPixel() == 32;
    case 3:
        return frame.bitsPerPixel() == 8;
    case 4:
        return frame.bitsPerPixel() == 1;
    default:
        return false;
    }
}

int32_t PnmWriteFile::_writeFrame(WriteImageFileFrameBase& frame, RowIteratorInterface& rows)
{
    // Everything but models 4 and 3 becomes P6, which is right only because _canWriteFrame admits
    // no other model than 1 besides them.
    const char kind = frame.colorModelKind() == 4 ? '4' : frame.colorModelKind() == 3 ? '5' : '6';
    // A 13 x 4 gray frame gives "P5", "13 4" and "255" on three lines. P4 leaves out the last one,
    // as readPnmHeader expects.
    std::string header = std::string("P") + kind + "\n" + std::to_string(frame.frameWidth()) + " " +
                         std::to_string(frame.frameHeight()) + "\n" + (kind == '4' ? "" : "255\n");
    bool written = _output.write(header.data(), header.size());
    DataBuffer row(rows.getBytesPerRow());
    std::vector<uint8_t> stored;
    rows.start();
    // The row is fetched before the iterator steps on, since start() already stands on the first
    // row. A failed write ends the loop.
    for (int32_t index = 0; index < frame.frameHeight() && written; ++index) {
        rows.getRow(row);
        rows.next();
        if (kind == '6') {
            stored.resize(3 * size_t(frame.frameWidth()));
            for (int32_t pixel = 0; pixel < frame.frameWidth(); ++pixel)
                std::memcpy(&stored[3 * size_t(pixel)], row.data() + 4 * pixel, 3);
        } else {
            // The iterator's rows may be longer than the packed size, so only the packed bytes are
            // stored.
            stored.assign(row.data(), row.data() + frame.packedRowBytes());
        }
        written = _output.write(stored.data(), stored.size());
    }
    // Ends the pass before a failed write is reported, so the caller's iterator is not left in the
    // middle of it.
    rows.finish();
    if (!written)
        throwException<FileIOException>("Write file error", 5);
    // Reached only when the header and all rows were written; a failed write has thrown before
    // this.
    _output.keep();
    return _output.close() ? 1 : 0;
}

} // namespace CodecTest
