/*
 * Describes one gray or RGB image with its properties, then compresses it row by row through
 * libjpeg into a replacement file or a stream. The frame collects colour space, sizes and
 * properties; _writeFrame turns them into libjpeg settings, writes the comments, feeds the rows
 * and commits the file. Compression calls go through jfifCall with the compressor's error record,
 * which the destination callbacks share so that an exception from the stream can be kept there.
 * The colour space has to be set before the properties, because setting it clears them.
 */
#include "pixlore/codecs/jfif/JfifWriteFile.h"

#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/base/NativeFormatCodec.h"
#include "pixlore/codecs/base/CodecReplacementFile.h"
#include "pixlore/codecs/CodecText.h"
#include "pixlore/codecs/base/CodecWriteGuards.h"
#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/properties/FormatCodecCorrelation.h"
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/FormatCodecError.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/jfif/JfifLibrary.h"

#include <vector>

namespace Pixlore {

namespace {

const char kMultipleFramesText[] = "JPEG does not support multiple frames";
// The largest side libjpeg writes.
const int32_t kLargestSide = JPEG_MAX_DIMENSION;

[[noreturn]] void invalidBits()
{
    FormatCodecError::raise("Invalid bits used per pixel", FormatCodecError::kInvalidBitsPerPixel);
}

// libjpeg's destination: the new file, or the stream in blocks of 4096 bytes.
struct Destination {
    jpeg_destination_mgr manager; // first, so libjpeg's pointer to it leads here
    CodecReplacementFile* file;
    DataStreamInterface* stream;
    // The compressor's own record, where deliver leaves an exception that the stream threw.
    JfifErrors* errors;
    // Its size is the length of each full block, so it is set before compression starts and stays
    // the same.
    std::vector<uint8_t> buffer;
};

// Sends the first count bytes of the buffer to the file if there is one, otherwise to the stream.
// False means that the bytes were not written.
bool deliver(Destination& destination, size_t count)
{
    // Nothing left over counts as success: when the last block came out exactly full, the target
    // gets no empty write.
    if (count == 0)
        return true;
    if (destination.file)
        return destination.file->write(destination.buffer.data(), count);
    bool written = false;
    try {
        written = destination.stream->write(static_cast<int32_t>(count), destination.buffer.data());
    } catch (...) {
        // An exception must not unwind through libjpeg's C code. It is stored here, and the false
        // result makes the callback end the compression through jfifFail.
        destination.errors->raised = std::current_exception();
    }
    return written;
}

// Runs at the start of compression and again after each full block, making the whole buffer free
// for libjpeg to fill.
void startDestination(j_compress_ptr info)
{
    Destination* destination = reinterpret_cast<Destination*>(info->dest);
    destination->manager.next_output_byte = destination->buffer.data();
    destination->manager.free_in_buffer = destination->buffer.size();
}

// Called when libjpeg has filled the buffer. The whole buffer is sent, without looking at
// free_in_buffer, which libjpeg need not have brought up to date at this point.
boolean emptyDestination(j_compress_ptr info)
{
    Destination* destination = reinterpret_cast<Destination*>(info->dest);
    if (!deliver(*destination, destination->buffer.size()))
        jfifFail(reinterpret_cast<j_common_ptr>(info), JERR_FILE_WRITE);
    startDestination(info);
    // TRUE tells libjpeg that there is room again; output is never suspended.
    return TRUE;
}

// Sends the part of the last block that was filled: with a 4096-byte buffer and 1000 bytes free,
// 3096 bytes go out.
void endDestination(j_compress_ptr info)
{
    Destination* destination = reinterpret_cast<Destination*>(info->dest);
    if (!deliver(*destination, destination->buffer.size() - destination->manager.free_in_buffer))
        jfifFail(reinterpret_cast<j_common_ptr>(info), JERR_FILE_WRITE);
    destination->manager.free_in_buffer = destination->buffer.size();
}

// A libjpeg compressor, destroyed however the writing ends.
class Compressor {
public:
    Compressor() : info(), errors(), _created(false)
    {
        // The error manager has to be in place before jpeg_CreateCompress, which may already
        // report an error through it.
        info.err = jfifErrorManager(errors);
        jpeg_compress_struct* made = &info;
        jfifCall(errors, [&] { jpeg_CreateCompress(made, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct)); });
        _created = true;
    }
    ~Compressor()
    {
        if (_created)
            jpeg_destroy_compress(&info);
    }
    // A copy would share the memory libjpeg allocated for info, and both destructors would release
    // it.
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    jpeg_compress_struct info;
    JfifErrors errors;

private:
    bool _created;
};

// Puts one given property into the compressor's settings.
void applyProperty(Compressor& compressor, const FormatCodecPropertyInterface& property)
{
    jpeg_compress_struct* info = &compressor.info;
    if (const JfifProgressiveOutput* progressive = dynamic_cast<const JfifProgressiveOutput*>(&property)) {
        bool value = false;
        progressive->getValue(value);
        // A progressive file needs a scan script: libjpeg's simple one.
        if (value)
            jfifCall(compressor.errors, [&] { jpeg_simple_progression(info); });
        else
            info->progressive_mode = FALSE;
    } else if (const JfifDensity* density = dynamic_cast<const JfifDensity*>(&property)) {
        double x = 0, y = 0;
        int32_t unit = 0;
        density->getResolution(x, y);
        density->getUnit(unit);
        // Only what the sixteen-bit fields hold; otherwise libjpeg's defaults stand.
        if (x > 0 && x < 65536 && y > 0 && y < 65536) {
            // Units other than centimetre and inch go in as 0, which makes the two numbers a pixel
            // aspect ratio and not a resolution.
            info->density_unit = unit == FormatCodecDensity::kPerCentimetre ? 2
                                 : unit == FormatCodecDensity::kPerInch     ? 1
                                                                            : 0;
            // The cast drops any fraction: 72.9 is stored as 72.
            info->X_density = static_cast<UINT16>(x);
            info->Y_density = static_cast<UINT16>(y);
        }
    } else if (const JfifCompression* compression = dynamic_cast<const JfifCompression*>(&property)) {
        const int quality = compression->getValue();
        // A quality outside 0 to 100 leaves the tables of jpeg_set_defaults in force. TRUE limits
        // the table entries to what baseline decoders accept, which matters at low qualities,
        // where they would grow past 255.
        if (quality >= 0 && quality <= 100)
            jfifCall(compressor.errors, [&] { jpeg_set_quality(info, quality, TRUE); });
    }
}

} // namespace

// No colour space is chosen yet, so isReady stays false until setColorModelKind is given 1 or 3.
JfifWriteFileFrame::JfifWriteFileFrame(std::unique_ptr<FormatCodecPropertySetIterator> correlations)
    : _colorSpace(kUnset), _properties(new JfifPropertySetIterator), _correlations(std::move(correlations))
{
}

void JfifWriteFileFrame::setColorModelKind(int32_t kind)
{
    // The base runs first, so that the pixel size set below is the one that stands.
    WriteImageFileFrameBase::setColorModelKind(kind);
    // Each space takes one pixel size, which the rows must then have.
    if (kind == 1) {
        _colorSpace = kRgb;
        _bitsPerPixel = 32;
    } else if (kind == 3) {
        _colorSpace = kGray;
        _bitsPerPixel = 8;
    }
    clearProperties();
}

void JfifWriteFileFrame::setBitsPerPixel(int32_t bits)
{
    // Before a space is chosen either size passes; afterwards only the one the rows of that space
    // have.
    const bool accepted = _colorSpace == kGray  ? bits == 8
                          : _colorSpace == kRgb ? bits == 32
                                                : bits == 8 || bits == 32;
    if (!accepted)
        invalidBits();
    WriteImageFileFrameBase::setBitsPerPixel(bits);
}

void JfifWriteFileFrame::setBitsUsedPerPixel(int32_t bits)
{
    // For RGB, 24 and 32 describe the same four-byte pixels, so both pass; 16 is refused in every
    // state.
    const bool accepted = _colorSpace == kGray  ? bits == 8
                          : _colorSpace == kRgb ? bits == 24 || bits == 32
                                                : bits == 8 || bits == 24 || bits == 32;
    if (!accepted)
        invalidBits();
    WriteImageFileFrameBase::setBitsUsedPerPixel(bits);
}

void JfifWriteFileFrame::setPaletteCount(int32_t)
{
    FormatCodecError::raise(FormatCodecError::kInvalidParameterText, FormatCodecError::kInvalidParameter);
}

void JfifWriteFileFrame::setPalette(const uint8_t*)
{
    FormatCodecError::raise(FormatCodecError::kInvalidParameterText, FormatCodecError::kInvalidParameter);
}

// Builds a new list of default properties that can be given to this frame, with the target's
// correlations after them. It does not show what setProperty has stored. The caller owns the list.
FormatCodecPropertySetIterator* JfifWriteFileFrame::getProperties()
{
    JfifPropertySetIterator* list = new JfifPropertySetIterator;
    const JfifDensity density;
    const JfifCompression compression;
    const JfifComment comment(AsciiStringBuffer(""));
    const JfifProgressiveOutput progressive;
    list->addProperty(&density);
    list->addProperty(&compression);
    list->addProperty(&comment);
    list->addProperty(&progressive);
    addEveryCorrelation(_correlations.get(), *list);
    return list;
}

// Compares the name with the codec's text for each property and returns a new object with default
// values, which the caller owns, or null when none matches. Values stored by setProperty are not
// looked up.
FormatCodecPropertyInterface* JfifWriteFileFrame::getProperty(const StringBuffer& name)
{
    static const int32_t kNames[] = {JfifTextIds::kDensity, JfifTextIds::kComment, JfifTextIds::kProgressiveOutput,
                                     JfifTextIds::kCompression};
    for (int32_t nameId : kNames) {
        StringBuffer candidate;
        loadCodecString(nameId, candidate);
        if (candidate != name)
            continue;
        switch (nameId) {
        case JfifTextIds::kDensity:
            return new JfifDensity;
        case JfifTextIds::kComment:
            return new JfifComment(AsciiStringBuffer(""));
        case JfifTextIds::kProgressiveOutput:
            return new JfifProgressiveOutput;
        default:
            return new JfifCompression;
        }
    }
    return nullptr;
}

// Comments and progressive output have no case here and can be asked for only by name;
// correlations can be asked for only by id.
FormatCodecPropertyInterface* JfifWriteFileFrame::getProperty(int32_t id)
{
    switch (id) {
    case FormatCodecPropertyInterface::kCompression:
        return new JfifCompression;
    case FormatCodecPropertyInterface::kDensity:
        return new JfifDensity;
    case FormatCodecPropertyInterface::kCorrelation:
        return cloneFirstCorrelation(_correlations.get());
    default:
        return nullptr;
    }
}

bool JfifWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    if (!property)
        return false;
    bool accepted = false;
    // Comments come first because they alone have a length to check; the next branch takes the
    // codec's other properties without looking at their values.
    if (const JfifComment* comment = dynamic_cast<const JfifComment*>(property)) {
        StringBuffer value;
        comment->getValue(value);
        accepted = value.byteLength() <= JfifComment::kMaxMarkerBytes;
    } else if (dynamic_cast<const JfifProperty*>(property)) {
        accepted = true;
    } else if (property->getId() == FormatCodecPropertyInterface::kCorrelation) {
        // The id alone does not prove the class. An object that reports this id without being a
        // FormatCodecCorrelation gives a null cast and is refused.
        const FormatCodecCorrelation* correlation = dynamic_cast<const FormatCodecCorrelation*>(property);
        accepted = correlation && correlation->isValid();
    } else {
        accepted = property->getId() == FormatCodecPropertyInterface::kDensity ||
                   property->getId() == FormatCodecPropertyInterface::kCompression;
    }
    // A refused property leaves the set as it was.
    if (accepted)
        _properties->addProperty(property);
    return accepted;
}

// Replaces the set object itself, so a reference obtained earlier from givenProperties no longer
// holds.
void JfifWriteFileFrame::clearProperties()
{
    _properties.reset(new JfifPropertySetIterator);
}

bool JfifWriteFileFrame::isReady() const
{
    return _colorSpace != kUnset && _width > 0 && _height > 0;
}

// The null stream is what makes _writeFrame write to _target.
JfifWriteFile::JfifWriteFile(ImageFormatCodec* codec) : StreamWriteFile(codec, kMultipleFramesText, nullptr) {}

JfifWriteFile::JfifWriteFile(ImageFormatCodec* codec, DataStreamInterface* stream)
    : StreamWriteFile(codec, kMultipleFramesText, stream)
{
}

// Tests the upper limit only, and a side of exactly kLargestSide passes; sides of 0 or less are
// turned down by isReady.
bool JfifWriteFile::_canWriteFrame(const WriteImageFileFrameBase& frame) const
{
    return frame.frameWidth() <= kLargestSide && frame.frameHeight() <= kLargestSide;
}

int32_t JfifWriteFile::_writeFrame(WriteImageFileFrameBase& base, RowIteratorInterface& rows)
{
    // The cast is unchecked: base has to be the JfifWriteFileFrame this class is built on.
    JfifWriteFileFrame& frame = static_cast<JfifWriteFileFrame&>(base);
    const bool gray = frame.colorSpace() == JfifWriteFileFrame::kGray;
    // Locals are destroyed in reverse order, so the compressor goes before the two guards and the
    // file do. Anything raised below skips the commit.
    CodecReplacementFile file;
    ClosingStream closing(_stream);
    FinishingRows finishing(rows);
    if (!_stream && !file.create(_target))
        throwException<FileIOException>("File Create Error", 5);

    Compressor compressor;
    Destination destination{};
    destination.file = _stream ? nullptr : &file;
    destination.stream = _stream;
    destination.errors = &compressor.errors;
    // Has to come before jpeg_start_compress, which calls startDestination to take the buffer's
    // address. Resizing later would leave libjpeg writing to released memory.
    destination.buffer.resize(_stream ? 4096 : CodecReplacementFile::kBufferSize);
    destination.manager.init_destination = startDestination;
    destination.manager.empty_output_buffer = emptyDestination;
    destination.manager.term_destination = endDestination;
    jpeg_compress_struct* info = &compressor.info;
    info->dest = &destination.manager;
    info->image_width = static_cast<JDIMENSION>(frame.frameWidth());
    info->image_height = static_cast<JDIMENSION>(frame.frameHeight());
    // RGB rows go in as they are, four bytes a pixel of which the fourth is left out.
    info->input_components = gray ? 1 : 4;
    info->in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_RGBX;
    // jpeg_set_defaults derives the JPEG colour space from in_color_space, so the input format has
    // to be set before it.
    jfifCall(compressor.errors, [&] {
        jpeg_set_defaults(info);
        info->dct_method = JDCT_FLOAT;
    });
    // Properties go between the defaults, which would overwrite them, and jpeg_start_compress,
    // after which libjpeg no longer takes changes to the settings.
    JfifPropertySetIterator& given = frame.givenProperties();
    for (given.start(); !given.isDone(); given.next())
        applyProperty(compressor, *given.getCurrent());
    jfifCall(compressor.errors, [&] { jpeg_start_compress(info, TRUE); });
    // Comments need a second pass: libjpeg accepts extra markers only after jpeg_start_compress
    // and before the first row.
    for (given.start(); !given.isDone(); given.next()) {
        const JfifComment* comment = dynamic_cast<const JfifComment*>(given.getCurrent());
        if (!comment)
            continue;
        StringBuffer value;
        comment->getValue(value);
        const JOCTET* bytes = reinterpret_cast<const JOCTET*>(value.data());
        // A value without data gives a comment marker of length 0. The upper limit was already
        // checked in setProperty.
        const unsigned length = bytes ? static_cast<unsigned>(value.byteLength()) : 0;
        jfifCall(compressor.errors, [&] { jpeg_write_marker(info, JPEG_COM, bytes, length); });
    }

    DataBuffer row(rows.getBytesPerRow());
    // The address is taken once for all rows, so getRow has to fill this buffer in place.
    JSAMPROW line = row.data();
    finishing.start();
    for (int32_t index = 0; index < frame.frameHeight(); ++index) {
        rows.getRow(row);
        rows.next();
        jfifCall(compressor.errors, [&] {
            // libjpeg warns about rows beyond the declared height; the test keeps such a row from
            // being passed on.
            if (info->next_scanline < info->image_height)
                jpeg_write_scanlines(info, &line, 1);
        });
    }
    // Sends the last partly filled block through endDestination, so it has to precede the commit
    // or the file would lack its end.
    jfifCall(compressor.errors, [&] { jpeg_finish_compress(info); });
    if (!_stream && !file.commit())
        throwException<FileIOException>("Write file error", 5);
    // The image is written; a side file that fails afterwards does not undo it.
    saveSideFileCorrelations(given, frame.frameHeight(), frame.frameWidth(), 8);
    return 0;
}

} // namespace Pixlore
