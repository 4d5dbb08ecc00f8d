/*
 * Decodes JPEG data through libjpeg, taking it from a file or a data stream by way of a custom
 * source manager. The header must be read first, then startRows fixes the output form, readRows
 * delivers rows and finishRows ends the image. The libjpeg calls that can fail after setup go
 * through jfifCall or jfifTry, which share _errors with the source callbacks.
 */
#include "pixlore/codecs/jfif/JfifDecoder.h"

#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/base/CodecFileReader.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

namespace Pixlore {

namespace {

const size_t kStreamBufferBytes = 4096;
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

} // namespace

// The presence of _fileReader is what later tells _fillBuffer and _skip to use the file and not
// the stream.
JfifDecoder::JfifDecoder(std::shared_ptr<const CodecInputFile> file)
    : _info(), _errors(), _progress(), _source(), _created(false), _file(std::move(file)), _stream(nullptr)
{
    _fileReader.reset(new CodecFileReader(*_file));
    _create();
}

// Makes no file reader, so data is read from the stream in pieces of up to 4096 bytes.
JfifDecoder::JfifDecoder(DataStreamInterface* stream)
    : _info(), _errors(), _progress(), _source(), _created(false), _stream(stream),
      _streamBuffer(kStreamBufferBytes)
{
    _create();
}

void JfifDecoder::_create()
{
    // The error manager must be in place before creation, which can already fail. The other fields
    // are set afterwards because creation clears the structure and sets up its memory manager.
    _info.err = jfifErrorManager(_errors);
    jpeg_decompress_struct* info = &_info;
    jfifCall(_errors, [&] { jpeg_CreateDecompress(info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct)); });
    _created = true;
    _info.mem->max_memory_to_use = kMaxMemory;
    _progress.progress_monitor = _watchScans;
    _info.progress = &_progress;
    _source.decoder = this;
    _source.manager.init_source = _initSource;
    _source.manager.fill_input_buffer = _fillBuffer;
    _source.manager.skip_input_data = _skip;
    _source.manager.resync_to_restart = jpeg_resync_to_restart;
    _source.manager.term_source = _terminate;
    _info.src = &_source.manager;
}

JfifDecoder::~JfifDecoder()
{
    if (_created)
        jpeg_destroy_decompress(&_info);
}

void JfifDecoder::_initSource(j_decompress_ptr info)
{
    // The cast from the manager back to Source, here and in the other callbacks, holds only while
    // manager is the first member of Source.
    reinterpret_cast<Source*>(info->src)->startOfFile = true;
}

// Gives libjpeg the next piece of data. It never returns FALSE to suspend: it supplies at least
// one byte or fails.
boolean JfifDecoder::_fillBuffer(j_decompress_ptr info)
{
    Source* source = reinterpret_cast<Source*>(info->src);
    JfifDecoder* self = source->decoder;
    const JOCTET* bytes = nullptr;
    size_t count = 0;
    if (self->_fileReader) {
        bytes = self->_fileReader->next(count);
    } else {
        bool failed = false;
        // An exception must not pass through libjpeg's C code. It is kept in _errors.raised and
        // reported as a read error once the handler has been left.
        try {
            int32_t delivered = 0;
            self->_stream->read(int32_t(kStreamBufferBytes), self->_streamBuffer.data(), delivered);
            // The stream's count is held to the buffer: -1 becomes 0, which means the end, and
            // 5000 becomes 4096.
            count = delivered > 0 ? std::min(size_t(delivered), kStreamBufferBytes) : 0;
            bytes = self->_streamBuffer.data();
        } catch (...) {
            self->_errors.raised = std::current_exception();
            failed = true;
        }
        if (failed)
            jfifFail(reinterpret_cast<j_common_ptr>(info), JERR_FILE_READ);
    }
    if (count == 0) {
        // Only an input with no data at all is an error. Once something has been delivered, an end
        // marker is supplied instead, so that the rows decoded so far can be kept.
        if (source->startOfFile)
            jfifFail(reinterpret_cast<j_common_ptr>(info), JERR_INPUT_EMPTY);
        // The data ended early: what follows is taken as the end of the image.
        WARNMS(info, JWRN_JPEG_EOF);
        bytes = kEndOfImage;
        count = sizeof kEndOfImage;
    }
    source->manager.next_input_byte = bytes;
    source->manager.bytes_in_buffer = count;
    source->startOfFile = false;
    return TRUE;
}

// Skips may reach past the buffered bytes. With 100 bytes buffered and 300 to skip, the file
// reader skips 200 and the buffer is marked empty, so the next read fills it again.
void JfifDecoder::_skip(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    Source* source = reinterpret_cast<Source*>(info->src);
    size_t left = static_cast<size_t>(count);
    if (left > source->manager.bytes_in_buffer && source->decoder->_fileReader) {
        // A file moves on without reading what is skipped.
        source->decoder->_fileReader->skip(left - source->manager.bytes_in_buffer);
        source->manager.bytes_in_buffer = 0;
        return;
    }
    // A stream is read through instead. Past its end _fillBuffer still supplies the two bytes of
    // the end marker each time, so the loop finishes.
    while (left > source->manager.bytes_in_buffer) {
        left -= source->manager.bytes_in_buffer;
        _fillBuffer(info);
    }
    source->manager.next_input_byte += left;
    source->manager.bytes_in_buffer -= left;
}

// There is nothing to release here, but libjpeg calls this through its pointer, so the function
// must exist.
void JfifDecoder::_terminate(j_decompress_ptr) {}

// Called by libjpeg as it works. It stops a file with more than kMaxScans scans, since each scan
// of a progressive image costs another pass over it.
void JfifDecoder::_watchScans(j_common_ptr info)
{
    j_decompress_ptr decompressor = reinterpret_cast<j_decompress_ptr>(info);
    if (decompressor->input_scan_number > kMaxScans)
        jfifFail(info, JERR_BAD_SCAN_SCRIPT);
}

bool JfifDecoder::tryReadHeader()
{
    jpeg_decompress_struct* info = &_info;
    return jfifTry(_errors, [&] {
        // Must come before the header is read, as comments are met during that read. The limit of
        // 0xFFFF is more than one marker can hold, so comments are kept whole.
        jpeg_save_markers(info, JPEG_COM, 0xFFFF);
        jpeg_read_header(info, TRUE);
    });
}

void JfifDecoder::readHeader()
{
    if (!tryReadHeader())
        jfifRaiseFailure(_errors);
}

JfifPixels JfifDecoder::pixels() const
{
    // The colour space is known only after the header has been read.
    switch (_info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        return JfifPixels::kGray;
    case JCS_RGB:
    case JCS_YCbCr:
        return JfifPixels::kRgb;
    case JCS_CMYK:
    case JCS_YCCK:
        return JfifPixels::kCmyk;
    default:
        return JfifPixels::kNone;
    }
}

// Call after the header is read, which sets libjpeg's defaults that are replaced here, and before
// readRows. Returns the bytes a row needs.
size_t JfifDecoder::startRows(int32_t reduction)
{
    const JfifPixels kind = pixels();
    // RGB comes with a fourth byte of 255, as the rows carry it.
    _info.out_color_space = kind == JfifPixels::kGray  ? JCS_GRAYSCALE
                            : kind == JfifPixels::kRgb ? JCS_EXT_RGBX
                                                       : JCS_CMYK;
    _info.dct_method = JDCT_IFAST;
    _info.scale_num = 1;
    _info.scale_denom = static_cast<unsigned int>(reduction);
    jpeg_decompress_struct* info = &_info;
    jfifCall(_errors, [&] { jpeg_start_decompress(info); });
    // The output size is final only after the start. A width of 101 with a reduction of 2 gives 51
    // pixels, as libjpeg rounds up, and in RGB 51 * 4 = 204 bytes.
    return size_t(_info.output_width) * size_t(_info.output_components);
}

// Each of the count pointers must lead to a buffer of the size startRows returned. The result is
// smaller than count at the image's end: 16 asked with 5 left gives 5.
int32_t JfifDecoder::readRows(uint8_t** rows, int32_t count)
{
    jpeg_decompress_struct* info = &_info;
    JDIMENSION read = 0;
    jfifCall(_errors, [&] {
        // libjpeg may deliver fewer rows per call than asked, so it is called until the request is
        // met or the image ends.
        while (read < JDIMENSION(count) && info->output_scanline < info->output_height) {
            const JDIMENSION got = jpeg_read_scanlines(info, rows + read, JDIMENSION(count) - read);
            if (got == 0)
                break;
            read += got;
        }
    });
    return static_cast<int32_t>(read);
}

bool JfifDecoder::finishRows()
{
    jpeg_decompress_struct* info = &_info;
    // Finishing reads on to the end marker, so the source can still fail here although the rows
    // are already out.
    if (jfifTry(_errors, [&] { jpeg_finish_decompress(info); }))
        return true;
    // What the stream raised there is told as damage; one raised as a
    // pointer is freed here. Anything else (memory) goes on up.
    if (std::exception_ptr raised = std::exchange(_errors.raised, nullptr)) {
        try {
            std::rethrow_exception(raised);
        } catch (PIXLOREException* dropped) {
            delete dropped;
        }
    }
    // Reached also when libjpeg failed without a stored exception.
    return false;
}

} // namespace Pixlore
