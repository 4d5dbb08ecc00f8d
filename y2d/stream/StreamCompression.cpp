// Compressed sections: bytes written go through a compressor while the
// option is on, bytes read come from a decoder while a section is open.
#include "y2d/stream/Stream.h"

#include "y2d/compression/LZCoder.h"
#include "y2d/compression/ZlibCoder.h"

#include <new>

// The compressor is dropped without stop(), unlike in write_through, so a section being written is
// not ended here. Wherever _compressor or _hold_depth changes, note_gathering() follows.
void WT_Stream::reset_compression()
{
    _compressor.reset();
    note_gathering();
    _uncompressor.reset();
    _pending_uncompression = 0;
    _raw_put_back.clear();
}

// Input is handed to the decoder only on the step from no section to an open one, for example from
// 0 to 17 with no decoder present. The code is stored first, so it is already in force during that
// call.
WT_Result WT_Stream::set_pending_uncompression(int32_t code)
{
    bool opens = code != 0 && _pending_uncompression == 0 && !_uncompressor;
    _pending_uncompression = code;
    return opens ? hand_input_to_decoder() : WT_Result::Success;
}

// An empty write returns before anything else, so it neither starts nor stops a compressed
// section. The first failure of a direct write stays in _write_failure; later ones do not replace
// it, and failures while holding are not recorded there.
WT_Result WT_Stream::write_out(size_t count, const void* bytes)
{
    if (count == 0)
        return WT_Result::Success;
    if (_hold_depth > 0)
        return hold(count, bytes);
    WT_Result result = write_through(count, bytes);
    // What went out before the failure leaves an opcode unfinished.
    if (result != WT_Result::Success && _write_failure == WT_Result::Success)
        _write_failure = result;
    return result;
}

// A run is a start index in _held and the compression setting in force. Ten plain bytes followed
// by five compressed ones give the runs (0, false) and (10, true); a run's end is implied by the
// next start.
WT_Result WT_Stream::hold(size_t count, const void* bytes)
{
    const uint8_t* first = static_cast<const uint8_t*>(bytes);
    try {
        bool compressed = _options.compression_enabled;
        if (_held_runs.empty() || _held_runs.back().second != compressed)
            _held_runs.emplace_back(_held.size(), compressed);
        _held.insert(_held.end(), first, first + count);
    } catch (const std::bad_alloc&) {
        return WT_Result::Out_Of_Memory;
    }
    return WT_Result::Success;
}

// Holds may nest. The returned mark is the size on entry and must go to the matching end_hold,
// which cuts back to it on failure.
size_t WT_Stream::begin_hold()
{
    ++_hold_depth;
    note_gathering();
    return _held.size();
}

// An inner hold that succeeds leaves its bytes for the outer one; the outermost writes them all. A
// failed hold removes just what was added since its mark.
WT_Result WT_Stream::end_hold(size_t mark, WT_Result result)
{
    // A hold that open or close dropped has nothing left to pass on.
    if (_hold_depth == 0)
        return result;
    --_hold_depth;
    note_gathering();
    if (result != WT_Result::Success) {
        _held.resize(mark);
        // With mark 10, the run (10, true) goes and (0, false) stays. A run that began before the
        // mark needs no change, as its end is derived from the size of _held.
        while (!_held_runs.empty() && _held_runs.back().first >= mark)
            _held_runs.pop_back();
        return result;
    }
    if (_hold_depth > 0)
        return WT_Result::Success;
    std::vector<uint8_t> held;
    std::vector<std::pair<size_t, bool>> runs;
    held.swap(_held);
    runs.swap(_held_runs);
    // Each run goes out as it would have without the hold.
    bool compression = _options.compression_enabled;
    for (size_t i = 0; i < runs.size() && result == WT_Result::Success; ++i) {
        // With 15 bytes held and runs starting at 0 and 10, the writes are 10 and 5 bytes long.
        size_t end = i + 1 < runs.size() ? runs[i + 1].first : held.size();
        _options.compression_enabled = runs[i].second;
        result = write(end - runs[i].first, held.data() + runs[i].first);
    }
    _options.compression_enabled = compression;
    return result;
}

// With the depth at zero, an end_hold still to come returns its result and writes nothing.
void WT_Stream::drop_held()
{
    _hold_depth = 0;
    note_gathering();
    _held.clear();
    _held_runs.clear();
}

// The compressor follows the option lazily: switching the option takes effect at the next write
// that has bytes. Turning it off ends the section first, so that plain bytes come after it.
WT_Result WT_Stream::write_through(size_t count, const void* bytes)
{
    if (!_options.compression_enabled) {
        if (_compressor) {
            WT_Result result = _compressor->is_compressing() ? _compressor->stop() : WT_Result::Success;
            _compressor.reset();
            note_gathering();
            WT_RETURN_IF_FAILED(result);
        }
        return stream_write_action(*this, count, bytes);
    }
    if (!_compressor) {
        try {
            // Version 38 gets the LZ coder, 39 and later zlib.
            if (_options.target_version >= 39)
                _compressor.reset(new WT_Zlib_Compressor(*this));
            else
                _compressor.reset(new WT_LZ_Compressor(*this));
            note_gathering();
        } catch (const std::bad_alloc&) {
            return WT_Result::Out_Of_Memory;
        } catch (WT_Result thrown) {
            return thrown;
        }
        WT_Result result = _compressor->start();
        if (result != WT_Result::Success) {
            // A compressor that failed to start is dropped, so the next write tries again with a
            // new one.
            _compressor.reset();
            note_gathering();
            return result;
        }
    }
    // While the compressor exists but is not compressing, bytes go to the file unchanged.
    if (_compressor->is_compressing())
        return _compressor->compress(count, bytes);
    return stream_write_action(*this, count, bytes);
}

// Bytes put back come before the source. If 10 are wanted and 4 were put back, the source is asked
// for 6; should it be at its end, the 4 are delivered with Success and a later read meets the end.
WT_Result WT_Stream::read_raw(size_t count, size_t& delivered, void* buffer)
{
    delivered = 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (!_raw_put_back.empty()) {
        delivered = count < _raw_put_back.size() ? count : _raw_put_back.size();
        _raw_put_back.take(delivered, out);
        if (delivered == count)
            return WT_Result::Success;
    }
    size_t more = 0;
    WT_Result result = stream_read_action(*this, count - delivered, more, out + delivered);
    if (more > count - delivered)
        return WT_Result::Internal_Error;
    delivered += more;
    // Bytes given back count even when the file has nothing more now.
    if (delivered > 0 && (result == WT_Result::End_Of_File || result == WT_Result::Waiting_For_Data))
        return WT_Result::Success;
    return result;
}

// Going forward 10 with 4 bytes put back drops those 4 and seeks the source by 6, since the source
// already stands past them.
WT_Result WT_Stream::seek_raw(int64_t count, int64_t& moved)
{
    moved = 0;
    if (!_raw_put_back.empty()) {
        size_t dropped = uint64_t(count) < _raw_put_back.size() ? size_t(count) : _raw_put_back.size();
        _raw_put_back.remove(dropped);
        moved = int64_t(dropped);
        if (moved == count)
            return WT_Result::Success;
    }
    int64_t more = 0;
    WT_Result result = stream_seek_action(*this, count - moved, more);
    if (more > 0)
        moved += more;
    return result;
}

// Added at the front, so these bytes are read before any that were put back earlier.
WT_Result WT_Stream::put_back_raw(size_t count, const void* bytes)
{
    return count ? _raw_put_back.add_front(count, bytes) : WT_Result::Success;
}

// If no byte has arrived yet, the decoder is kept, and its presence makes the next read look for
// the brace again.
WT_Result WT_Stream::end_compressed_section()
{
    uint8_t brace = 0;
    size_t got = 0;
    WT_RETURN_IF_FAILED(read_raw(1, got, &brace));
    if (got == 0)
        return WT_Result::Waiting_For_Data;
    if (brace != '}')
        return WT_Result::Corrupt_Data;
    _uncompressor.reset();
    return WT_Result::Success;
}

// Does nothing when a decoder exists, so it can be called before each read. Code 17 selects zlib,
// any other the LZ decoder; one that fails to start is dropped.
WT_Result WT_Stream::create_uncompressor()
{
    if (_uncompressor)
        return WT_Result::Success;
    try {
        if (_pending_uncompression == 17)
            _uncompressor.reset(new WT_Zlib_Uncompressor(*this));
        else
            _uncompressor.reset(new WT_LZ_Uncompressor(*this));
    } catch (const std::bad_alloc&) {
        return WT_Result::Out_Of_Memory;
    } catch (WT_Result thrown) {
        return thrown;
    }
    WT_Result result = _uncompressor->start();
    if (result != WT_Result::Success)
        _uncompressor.reset();
    return result;
}

// One read may cross the end of a section: of 100 bytes wanted, the decoder may give 60, then the
// "}" is taken and 40 are read raw. If the section gives exactly the count, its brace is left for
// the next call.
WT_Result WT_Stream::read_from_source(size_t count, size_t& delivered, void* buffer)
{
    delivered = 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (_pending_uncompression) {
        WT_RETURN_IF_FAILED(create_uncompressor());
        WT_Result result = _uncompressor->uncompress(count, delivered, out);
        if (result != WT_Result::Section_Ended)
            return result;
        if (delivered == count)
            return WT_Result::Success;
    }
    // A section that has ended is closed by its "}" before anything else.
    if (_uncompressor) {
        WT_Result result = end_compressed_section();
        if (result == WT_Result::Waiting_For_Data)
            return delivered > 0 ? WT_Result::Success : result;
        WT_RETURN_IF_FAILED(result);
        // A second section may begin right away; its marker is read first.
    }
    size_t more = 0;
    WT_Result result = read_raw(count - delivered, more, out + delivered);
    delivered += more;
    return delivered > 0 && result == WT_Result::End_Of_File ? WT_Result::Success : result;
}

// Compressed data has to be decoded to be skipped: 10000 bytes take steps of 4096, 4096 and 1808.
// If the section ends after 6000, the other 4000 are skipped by a raw seek. Success may come with
// moved below count, so the caller must check it.
WT_Result WT_Stream::skip_in_source(int64_t count, int64_t& moved)
{
    moved = 0;
    // Through a small buffer, whatever size the file claims.
    uint8_t scratch[4096];
    while (_pending_uncompression && moved < count) {
        WT_RETURN_IF_FAILED(create_uncompressor());
        size_t wanted = count - moved < int64_t(sizeof scratch) ? size_t(count - moved) : sizeof scratch;
        size_t got = 0;
        WT_Result result = _uncompressor->uncompress(wanted, got, scratch);
        moved += int64_t(got);
        if (result == WT_Result::Section_Ended)
            break;
        WT_RETURN_IF_FAILED(result);
        if (got < wanted)
            return WT_Result::Success;
    }
    if (moved == count)
        return WT_Result::Success;
    if (_uncompressor) {
        WT_Result result = end_compressed_section();
        if (result == WT_Result::Waiting_For_Data)
            return WT_Result::Success;
        WT_RETURN_IF_FAILED(result);
    }
    int64_t more = 0;
    WT_Result result = seek_raw(count - moved, more);
    moved += more;
    return result;
}
