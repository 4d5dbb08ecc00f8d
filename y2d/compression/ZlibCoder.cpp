/*
 * Turns the bytes of a section into a zlib stream and back, through fixed buffers held in the
 * coder objects. On writing, start puts out the moniker and presets the dictionary, compress feeds
 * deflate and passes on each full buffer, and stop drains deflate and closes the section with "}".
 * On reading, uncompress pulls raw bytes from the stream when inflate runs dry, and at the end of
 * the section gives back what it read too far. Both directions keep _initialised in step with the
 * zlib state, so that the state is ended once.
 */
#include "y2d/compression/ZlibCoder.h"

#include "y2d/compression/CompressionDictionary.h"
#include "y2d/stream/Stream.h"

#include <cstring>

namespace {

constexpr uint16_t kZlibCode = 17;

WT_Result init_failure(int code)
{
    return code == Z_MEM_ERROR ? WT_Result::Out_Of_Memory : WT_Result::Internal_Error;
}

} // namespace

WT_Zlib_Compressor::WT_Zlib_Compressor(WT_Stream& stream) : WT_Compressor(stream)
{
    // Zeroed zalloc, zfree and opaque make zlib use its own allocator.
    std::memset(&_zlib, 0, sizeof _zlib);
}

WT_Zlib_Compressor::~WT_Zlib_Compressor()
{
    if (_initialised)
        deflateEnd(&_zlib);
}

WT_Result WT_Zlib_Compressor::start()
{
    WT_RETURN_IF_FAILED(write_moniker(kZlibCode));
    _compressing = true;
    int code = deflateInit2(&_zlib, Level, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
    if (code != Z_OK)
        return init_failure(code);
    // Set before the dictionary is preset, so that the destructor still frees the deflate state
    // when that step fails.
    _initialised = true;
    _zlib.next_out = _out;
    _zlib.avail_out = sizeof _out;
    if (deflateSetDictionary(&_zlib, WT_Compression_Dictionary::bytes(), WT_Compression_Dictionary::Zlib_Size) != Z_OK)
        return WT_Result::Internal_Error;
    return WT_Result::Success;
}

WT_Result WT_Zlib_Compressor::write_output()
{
    // The count is taken first, because it comes from the avail_out that is reset next: 192 bytes
    // left of 8,192 means 8,000 to write.
    size_t produced = sizeof _out - _zlib.avail_out;
    _zlib.next_out = _out;
    _zlib.avail_out = sizeof _out;
    return write_raw(produced, _out);
}

WT_Result WT_Zlib_Compressor::compress(size_t count, const void* bytes)
{
    if (!_initialised)
        return WT_Result::Internal_Error;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        // avail_in is a uInt, which may be narrower than size_t, so a large input goes in pieces
        // of at most 1 GiB.
        uInt piece = count > 1u << 30 ? 1u << 30 : uInt(count);
        _zlib.next_in = const_cast<Bytef*>(in);
        _zlib.avail_in = piece;
        while (_zlib.avail_in > 0) {
            int code = deflate(&_zlib, Z_NO_FLUSH);
            if (code != Z_OK && code != Z_BUF_ERROR)
                return WT_Result::Internal_Error;
            // A partly filled buffer stays for the next call or for stop.
            if (_zlib.avail_out == 0)
                WT_RETURN_IF_FAILED(write_output());
        }
        in += piece;
        count -= piece;
    }
    return WT_Result::Success;
}

WT_Result WT_Zlib_Compressor::stop()
{
    if (!_initialised)
        return WT_Result::Internal_Error;
    _zlib.next_in = nullptr;
    _zlib.avail_in = 0;
    // After Z_FINISH, deflate has to be called until it reports Z_STREAM_END, with _out emptied
    // before each further call.
    for (;;) {
        int code = deflate(&_zlib, Z_FINISH);
        WT_RETURN_IF_FAILED(write_output());
        if (code == Z_STREAM_END)
            break;
        if (code != Z_OK && code != Z_BUF_ERROR)
            return WT_Result::Internal_Error;
    }
    // Cleared before deflateEnd, so that the destructor does not end the state a second time.
    _initialised = false;
    if (deflateEnd(&_zlib) != Z_OK)
        return WT_Result::Internal_Error;
    WT_RETURN_IF_FAILED(write_raw(1, "}"));
    _compressing = false;
    return WT_Result::Success;
}

WT_Zlib_Uncompressor::WT_Zlib_Uncompressor(WT_Stream& stream) : WT_Uncompressor(stream)
{
    std::memset(&_zlib, 0, sizeof _zlib);
}

WT_Zlib_Uncompressor::~WT_Zlib_Uncompressor()
{
    if (_initialised)
        inflateEnd(&_zlib);
}

WT_Result WT_Zlib_Uncompressor::start()
{
    _zlib.next_in = _in;
    _zlib.avail_in = 0;
    int code = inflateInit(&_zlib);
    if (code != Z_OK)
        return init_failure(code);
    _initialised = true;
    return WT_Result::Success;
}

WT_Result WT_Zlib_Uncompressor::uncompress(size_t wanted, size_t& produced, void* buffer)
{
    produced = 0;
    if (_failure != WT_Result::Success)
        return _failure;
    if (!_initialised)
        return WT_Result::Internal_Error;
    // Once bytes have been produced a failure is put off: this call succeeds with those bytes, and
    // the next returns _failure before it touches inflate.
    auto failed = [&](WT_Result result) {
        if (produced == 0)
            return result;
        _failure = result;
        return WT_Result::Success;
    };
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (produced < wanted) {
        size_t room = wanted - produced;
        _zlib.next_out = out + produced;
        _zlib.avail_out = room > 1u << 30 ? 1u << 30 : uInt(room);
        uInt before = _zlib.avail_out;
        // Called without input too: inflate may still hold decoded bytes.
        int code = inflate(&_zlib, Z_SYNC_FLUSH);
        produced += before - _zlib.avail_out;
        switch (code) {
        case Z_OK:
            break;
        // Section_Ended can come with produced above 0, so the caller has to take those bytes as
        // well.
        case Z_STREAM_END: {
            _stream.set_pending_uncompression(0);
            _initialised = false;
            size_t left = _zlib.avail_in;
            const uint8_t* rest = _zlib.next_in;
            if (inflateEnd(&_zlib) != Z_OK)
                return WT_Result::Internal_Error;
            // The bytes after the section, "}" first, belong to the stream.
            WT_RETURN_IF_FAILED(_stream.put_back_raw(left, rest));
            return WT_Result::Section_Ended;
        }
        case Z_NEED_DICT:
            // Another table has another Adler-32 and is refused here.
            if (inflateSetDictionary(&_zlib, WT_Compression_Dictionary::bytes(),
                                     WT_Compression_Dictionary::Zlib_Size) != Z_OK)
                return failed(WT_Result::Corrupt_Data);
            break;
        // Inflate could do nothing. With no input left this is the normal request for more, and it
        // is also how the first read comes about, since start leaves avail_in at 0.
        case Z_BUF_ERROR: {
            if (_zlib.avail_in > 0)
                return failed(WT_Result::Internal_Error);
            size_t got = 0;
            WT_Result result = _stream.read_raw(sizeof _in, got, _in);
            _zlib.next_in = _in;
            _zlib.avail_in = uInt(got);
            if (got == 0) {
                if (produced > 0)
                    return WT_Result::Success;
                return result == WT_Result::Success ? WT_Result::Waiting_For_Data : result;
            }
            break;
        }
        case Z_MEM_ERROR:
            return failed(WT_Result::Out_Of_Memory);
        case Z_DATA_ERROR:
            return failed(WT_Result::Corrupt_Data);
        default:
            return failed(WT_Result::Internal_Error);
        }
    }
    return WT_Result::Success;
}
