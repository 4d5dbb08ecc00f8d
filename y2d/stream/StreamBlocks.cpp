// Block streams: the directory of block records, the stream's tail, and
// the opening of a stream for block reading or appending.
#include "y2d/stream/Stream.h"

#include "y2d/blocks/Directory.h"
#include "y2d/stream/StreamHeader.h"

#include <cstring>
#include <new>

// A WT_Result thrown by the directory becomes the return value, so callers handle a failed add
// like any other failed stream call.
WT_Result WT_Stream::add_to_directory(const WT_Block_Ref& block)
{
    try {
        _directory.add(block);
    } catch (WT_Result thrown) {
        return thrown;
    }
    return WT_Result::Success;
}

// The size follows from where the block ends: with the last block at offset 1200 and a position of
// 1500 it becomes 300. An empty directory has no block to update and counts as success. A position
// before the block's start is refused, since the negative difference would wrap in the unsigned
// size.
WT_Result WT_Stream::update_last_block_size(int64_t position)
{
    if (_directory.empty())
        return WT_Result::Success;
    WT_Block_Ref& last = _directory.blocks().back();
    if (position < int64_t(last.file_offset()))
        return WT_Result::Internal_Error;
    last.set_block_size(uint32_t(position - int64_t(last.file_offset())));
    return WT_Result::Success;
}

// Has to follow a direct seek of the source before the stream's own readers are used again: input
// read ahead, bytes put back and reader state all belong to the old place. The stream's positions
// are then set from what the source reports.
WT_Result WT_Stream::repositioned()
{
    drop_input();
    _raw_put_back.clear();
    reset_readers();
    int64_t position = -1;
    WT_RETURN_IF_FAILED(stream_tell_action(*this, position));
    if (position < 0)
        return WT_Result::Open_Failed;
    set_positions(position);
    return WT_Result::Success;
}

// A seek that stops short is an error here, because callers compute distances that must land on an
// exact byte. The caller picks the code for end of file or a short move; other errors pass through
// unchanged.
WT_Result WT_Stream::seek_exactly(int64_t distance, WT_Result failure)
{
    int64_t moved = 0;
    WT_Result result = stream_seek_action(*this, distance, moved);
    if (result != WT_Result::Success)
        return result == WT_Result::End_Of_File ? failure : result;
    return moved == distance ? WT_Result::Success : failure;
}

// The byte before the trailer tells the form: ")" for ASCII, "}" for binary. The distance counts
// back from the end of the file to the stored directory offset. With no match, binary stays true
// and distance keeps the caller's value. On success the stream is back where it stood before the
// call.
WT_Result WT_Stream::find_stream_tail(bool& binary, int64_t& distance)
{
    struct Tail {
        const char* ascii;
        const char* binary;
        int64_t length;
    };
    static const Tail kTails[] = {
        {")\r\n(EndOfKVX)\r\n", "}\r\n(EndOfKVX)\r\n", 15},
        {")\r\r\n(EndOfKVX)\r\r\n", "}\r\r\n(EndOfKVX)\r\r\n", 17},
        {")(EndOfKVX)\r\n", "}(EndOfKVX)\r\n", 13},
    };
    binary = true;
    // With the source at 4096, 100 bytes held and 20 put back, the stream itself stands at 3976,
    // and that is where it must return.
    int64_t start = -1;
    WT_RETURN_IF_FAILED(stream_tell_action(*this, start));
    // The source stands past what was read ahead of the stream.
    start -= int64_t(held_input() + _raw_put_back.size());
    if (start < 0)
        return WT_Result::Open_Failed;
    for (const Tail& tail : kTails) {
        WT_RETURN_IF_FAILED(stream_end_seek_action(*this));
        WT_Result result = seek_exactly(-tail.length, WT_Result::Open_Failed);
        if (result == WT_Result::Open_Failed)
            continue; // shorter than this tail
        WT_RETURN_IF_FAILED(result);
        // Seventeen bytes fit the longest tail in the table; a longer entry needs a larger buffer.
        char bytes[17];
        size_t got = 0;
        result = stream_read_action(*this, size_t(tail.length), got, bytes);
        if (got != size_t(tail.length))
            return WT_Result::Open_Failed;
        if (std::memcmp(bytes, tail.ascii, size_t(tail.length)) == 0) {
            binary = false;
            // After a 15-byte tail this gives 26 bytes from the end; the binary form gives 19, as
            // its offset is a four-byte integer.
            distance = tail.length + 11;
            break;
        }
        if (std::memcmp(bytes, tail.binary, size_t(tail.length)) == 0) {
            binary = true;
            distance = tail.length + 4;
            break;
        }
    }
    int64_t now = -1;
    WT_RETURN_IF_FAILED(stream_tell_action(*this, now));
    if (now < 0)
        return WT_Result::Open_Failed;
    WT_RETURN_IF_FAILED(seek_exactly(start - now, WT_Result::Open_Failed));
    return repositioned();
}

// Seeks are relative, so the distance is taken from the end: in a file of 5000 bytes with the
// directory at 4200 it is -800. The directory's file offset must be known before this is called.
WT_Result WT_Stream::seek_to_directory()
{
    WT_RETURN_IF_FAILED(stream_end_seek_action(*this));
    int64_t end = -1;
    WT_RETURN_IF_FAILED(stream_tell_action(*this, end));
    if (end < 0)
        return WT_Result::Internal_Error;
    WT_RETURN_IF_FAILED(seek_exactly(int64_t(_directory.file_offset()) - end, WT_Result::Internal_Error));
    int64_t position = -1;
    WT_RETURN_IF_FAILED(stream_tell_action(*this, position));
    if (position != int64_t(_directory.file_offset()))
        return WT_Result::Internal_Error;
    return repositioned();
}

// Works backwards: the tail gives the form and the place of the stored offset, and the offset
// leads to the directory, which is then read. On success the stream stands at the directory's
// start, not at the first block.
WT_Result WT_Stream::open_for_block_read()
{
    WT_RETURN_IF_FAILED(get_next_object());
    if (_options.target_version < 55)
        return WT_Result::Open_Failed;
    bool binary = true;
    int64_t distance = 0;
    WT_RETURN_IF_FAILED(find_stream_tail(binary, distance));
    _options.allow_binary_data = binary;
    WT_RETURN_IF_FAILED(stream_end_seek_action(*this));
    WT_RETURN_IF_FAILED(seek_exactly(-distance, WT_Result::Open_Failed));
    WT_RETURN_IF_FAILED(repositioned());
    uint32_t offset = 0;
    WT_Result result = binary ? read_int32(offset) : read_ascii_unsigned(offset);
    if (result != WT_Result::Success)
        return result == WT_Result::Waiting_For_Data || result == WT_Result::End_Of_File ? WT_Result::Open_Failed
                                                                                         : result;
    WT_RETURN_IF_FAILED(stream_end_seek_action(*this));
    int64_t end = -1;
    WT_RETURN_IF_FAILED(stream_tell_action(*this, end));
    if (end < 0)
        return WT_Result::Open_Failed;
    WT_RETURN_IF_FAILED(seek_exactly(int64_t(offset) - end, WT_Result::Open_Failed));
    WT_RETURN_IF_FAILED(repositioned());
    WT_Opcode opcode;
    result = opcode.get_opcode(*this);
    // An offset that lands on some other object is caught here, before the directory reads foreign
    // bytes as its own.
    if (result == WT_Result::Success && !(opcode.type() == WT_Opcode::Extended_Binary
                                              ? opcode.binary_code() == WT_Directory::Binary_Code
                                              : opcode.type() == WT_Opcode::Extended_ASCII && opcode.token_is("(Directory")))
        result = WT_Result::Corrupt_Data;
    if (result == WT_Result::Success)
        result = _directory.materialize(opcode, *this);
    // Running out of data inside the directory is a failed open, not a request to call again
    // later.
    if (result == WT_Result::Waiting_For_Data || result == WT_Result::End_Of_File)
        return WT_Result::Open_Failed;
    WT_RETURN_IF_FAILED(result);
    // Must come before seek_to_directory, which takes its target from this value.
    _directory.set_file_offset(offset);
    return seek_to_directory();
}

// Unlike opening for block reading, this goes through the objects from front to back. It ends at
// the start of the old directory, so that new output begins there.
WT_Result WT_Stream::open_for_block_append()
{
    if (_file_mode != Block_Append)
        return WT_Result::Not_Valid_Here;
    // The old directory is recorded on the way; only the trailer ends the
    // loop, anything else means the file is not fit to append to.
    WT_Result result = WT_Result::Success;
    while ((result = fetch_next_object()) == WT_Result::Success) {
    }
    if (result != WT_Result::End_Of_Stream)
        return result;
    release_current_object();
    if (_options.target_version < 55)
        return WT_Result::Open_Failed;
    WT_RETURN_IF_FAILED(stream_end_seek_action(*this));
    WT_RETURN_IF_FAILED(seek_to_directory());
    bool binary = true;
    int64_t distance = 0;
    WT_RETURN_IF_FAILED(find_stream_tail(binary, distance));
    _options.allow_binary_data = binary;
    return seek_to_directory();
}

// Overwrites the record in place and then returns to the end of the file. If a step fails, the
// position is not restored.
WT_Result WT_Stream::rewrite_block_header(const WT_Block_Ref& block)
{
    int64_t position = -1;
    WT_RETURN_IF_FAILED(stream_tell_action(*this, position));
    if (position < 0)
        return WT_Result::Internal_Error;
    WT_RETURN_IF_FAILED(seek_exactly(int64_t(block.file_offset()) - position, WT_Result::Internal_Error));
    // The same layout as at first, only the size differs; an ASCII record
    // begins with its line break, which the offset points at.
    int32_t tab_level = _tab_level;
    // The record must be written at the block's own indent to keep its layout. The stream's level
    // is put back before the result is tested, so a failed write does not leave it changed.
    _tab_level = block.indent();
    WT_Result result = block.write_record(*this, false, true);
    _tab_level = tab_level;
    WT_RETURN_IF_FAILED(result);
    return stream_end_seek_action(*this);
}

// Stops at the first failure: earlier blocks then have their new headers, later ones still the
// old.
WT_Result WT_Stream::rewrite_block_headers()
{
    for (const WT_Block_Ref& block : _directory.blocks())
        WT_RETURN_IF_FAILED(rewrite_block_header(block));
    return WT_Result::Success;
}
