#ifndef Y2D_STREAM_H
#define Y2D_STREAM_H

#include "y2d/attributes/Layer.h"
#include "y2d/blocks/Directory.h"
#include "y2d/nodes/NodeList.h"
#include "y2d/patterns/DashPatternList.h"
#include "y2d/rendition/AttributeState.h"
#include "y2d/stream/ByteRing.h"
#include "y2d/stream/ObjectActions.h"
#include "y2d/stream/Opcode.h"
#include "y2d/stream/OpcodeStatistics.h"
#include "y2d/stream/Result.h"
#include "y2d/stream/StreamOptions.h"
#include "y2d/stream/Values.h"
#include "y2d/values/StreamString.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

class WT_Compressor;
class WT_Font_Metrics;
class WT_Geometry;
class WT_Uncompressor;

// A Y2D graphics stream being read or written. A caller sets the file name
// and mode (and, if it likes, its own stream and object actions), opens the
// stream, then fetches objects one by one or serializes objects into it,
// and closes it. Every object of the toolkit works on the stream it is
// given; nothing is locked, a stream serves one thread at a time.
class WT_Stream {
public:
    enum File_Mode : int32_t {
        Inactive = 0,
        Read = 1,
        Write = 2,
        Block_Write = 3,
        Block_Read = 4,
        Block_Append = 5,
    };

    // Throws Out_Of_Memory when the current rendition cannot be made.
    WT_Stream();
    WT_Stream(const WT_Stream&) = delete;
    WT_Stream& operator=(const WT_Stream&) = delete;
    // Closes the stream, and closes the file even when close refused.
    virtual ~WT_Stream();

    // The desired rendition is made, at its defaults, when it is first
    // asked for, so a stream that is only read makes none; it is kept to
    // the stream's end. A closed stream makes its fresh current rendition
    // when it is first asked for (or at open), so a stream closed and
    // dropped makes none. Both throw Out_Of_Memory when it cannot be made.
    virtual WT_Attribute_State& desired_rendition() { return state_made(_desired_rendition); }
    virtual WT_Attribute_State& rendition() { return state_made(_rendition); }
    const WT_Attribute_State& desired_rendition() const { return state_made(_desired_rendition); }
    const WT_Attribute_State& rendition() const { return state_made(_rendition); }

    // Object actions: an object's process calls the one of its kind. A
    // caller replaces one to receive the objects of that kind.
#define WT_DECLARE_OBJECT_ACTION(Kind, action) WT_Result (*action)(Kind & object, WT_Stream & stream);
    WT_OBJECT_ACTIONS(WT_DECLARE_OBJECT_ACTION)
#undef WT_DECLARE_OBJECT_ACTION

    // Stream actions: the only way bytes leave and enter the stream. The
    // defaults keep a buffered standard file in the stream handle.
    WT_Result (*stream_close_action)(WT_Stream& stream);
    WT_Result (*stream_end_seek_action)(WT_Stream& stream);
    WT_Result (*stream_open_action)(WT_Stream& stream);
    WT_Result (*stream_read_action)(WT_Stream& stream, size_t count, size_t& read, void* buffer);
    WT_Result (*stream_seek_action)(WT_Stream& stream, int64_t distance, int64_t& moved);
    WT_Result (*stream_tell_action)(WT_Stream& stream, int64_t& position);
    WT_Result (*stream_write_action)(WT_Stream& stream, size_t count, const void* data);

    // The default stream actions.
    static WT_Result default_close_action(WT_Stream& stream);
    static WT_Result default_end_seek_action(WT_Stream& stream);
    static WT_Result default_open_action(WT_Stream& stream);
    static WT_Result default_read_action(WT_Stream& stream, size_t count, size_t& read, void* buffer);
    static WT_Result default_seek_action(WT_Stream& stream, int64_t distance, int64_t& moved);
    static WT_Result default_tell_action(WT_Stream& stream, int64_t& position);
    static WT_Result default_write_action(WT_Stream& stream, size_t count, const void* data);

    // The default write action gathers bytes in the stream's output buffer
    // and hands the file one block at a time; the other default actions
    // pass the buffer on first. Write_Failed when the file takes less.
    WT_Result flush_output();

    // Opaque to everything but the stream actions; null while closed.
    void* stream_handle() const { return _handle; }
    void set_stream_handle(void* handle)
    {
        _handle = handle;
        note_gathering();
    }

    // A narrow name is taken as UTF-8.
    void set_filename(const char* name);
    WT_Stream_String& filename() { return _filename; }
    const WT_Stream_String& filename() const { return _filename; }
    // The file name as the file system spells it; false when a wide name
    // cannot be spelt in UTF-8.
    bool filename_utf8(std::string& name) const;

    int32_t file_mode() const { return _file_mode; }
    // Throws Not_Valid_Here for block append at target version 600 or more,
    // the mode stays stored.
    void set_file_mode(int32_t mode);

    WT_Stream_Options& options() { return _options; }
    const WT_Stream_Options& options() const { return _options; }

    WT_Result open();
    WT_Result close();

    // The version of the stream being read, from its header.
    int32_t decimal_revision() const { return rendition().drawing_metadata().decimal_revision(); }

    // Relative coordinates: the point minus the current point (wrapping),
    // which becomes the current point; and the converse for reading.
    WT_Point relative_to_current_point(const WT_Point& point)
    {
        WT_Point relative(int32_t(uint32_t(point.x) - uint32_t(_current_point.x)),
                          int32_t(uint32_t(point.y) - uint32_t(_current_point.y)));
        _current_point = point;
        return relative;
    }
    WT_Point absolute_from_current_point(const WT_Point& offset)
    {
        _current_point = WT_Point(int32_t(uint32_t(_current_point.x) + uint32_t(offset.x)),
                                  int32_t(uint32_t(_current_point.y) + uint32_t(offset.y)));
        return _current_point;
    }
    const WT_Point& current_point() const { return _current_point; }
    void set_current_point(const WT_Point& point) { _current_point = point; }

    // Takes the next incarnation number and advances the counter.
    int32_t next_incarnation()
    {
        int32_t number = _next_incarnation;
        _next_incarnation = int32_t(uint32_t(number) + 1);
        return number;
    }

    // Takes the next instance number (of URLs and nodes) and advances it.
    int32_t next_instance_number()
    {
        int32_t number = _next_instance_number;
        _next_instance_number = int32_t(uint32_t(number) + 1);
        return number;
    }
    // Takes the next viewport identity and advances the counter.
    int32_t next_viewport_identity()
    {
        int32_t number = _next_viewport_identity;
        _next_viewport_identity = int32_t(uint32_t(number) + 1);
        return number;
    }
    // Plot infos of old streams whose sizes are in inches though they say
    // otherwise.
    bool legacy_plot_units() const { return _legacy_plot_units; }
    void set_legacy_plot_units(bool legacy) { _legacy_plot_units = legacy; }

    // The definitions met so far in the file.
    WT_Layer_List& layer_list() { return _layer_list; }
    WT_Node_List& object_node_list() { return _object_node_list; }
    WT_Dash_Pattern_List& dash_pattern_list() { return _dash_pattern_list; }

    // What measures texts: the system's fonts unless a caller gives its own.
    WT_Font_Metrics& font_metrics();
    void set_font_metrics(std::shared_ptr<WT_Font_Metrics> metrics) { _font_metrics = std::move(metrics); }

    // --- The object loop ---------------------------------------------------
    WT_Result read_next_opcode();
    // Reads the next object's operand (resumably).
    WT_Result get_next_object();
    // get_next_object, then the object's process.
    WT_Result fetch_next_object();
    WT_Object* object() const { return _current_object; }
    const WT_Opcode& opcode() const { return _opcode; }
    // Kept from a successful open for reading to the close.
    WT_Opcode_Statistics* opcode_statistics() const { return _statistics_kept ? &_statistics : nullptr; }

    // --- Reading (all or nothing) -------------------------------------------
    // The source is read a block at a time into the stream's input buffer,
    // and every read is served from it. A read either delivers count bytes
    // and succeeds, or delivers nothing: Waiting when the source gave some
    // bytes (they stay buffered), else the source's failure. The source is
    // asked at most once a read.
    WT_Result read(size_t count, void* buffer)
    {
        if (count - 1 < buffered_input() && !reading_around_buffer()) {
            std::memcpy(buffer, _input.get() + _input_begin, count);
            consume_input(count);
            return WT_Result::Success;
        }
        return read_through_source(count, buffer);
    }
    // A read whose bytes stay where they are: in the input buffer when
    // they stand there whole, else in a scratch buffer the stream keeps.
    // They are valid until the next read; the results are read's.
    WT_Result read_in_place(size_t count, const uint8_t*& bytes)
    {
        if (count - 1 < buffered_input() && !reading_around_buffer()) {
            bytes = _input.get() + _input_begin;
            consume_input(count);
            return WT_Result::Success;
        }
        return read_into_scratch(count, bytes);
    }
    // The next read first passes over count bytes.
    WT_Result skip(int64_t count);
    // The bytes are read again by the next reads, before anything held.
    WT_Result put_back(size_t count, const void* bytes)
    {
        // Bytes just read go back where they came from.
        // The positions follow the buffer's start back by themselves.
        if (count - 1 < _input_begin && _put_back.empty()) {
            _input_begin -= count;
            std::memcpy(_input.get() + _input_begin, bytes, count);
            return WT_Result::Success;
        }
        return put_back_in_ring(count, bytes);
    }
    WT_Result put_back_byte(uint8_t byte) { return put_back(1, &byte); }
    // The size of the blocks the source is read in.
    static constexpr size_t Input_Block = 256 * 1024;
    // Reads up to the first byte other than 0, 9, 10, 13, 32 and puts it back.
    WT_Result skip_whitespace();
    // Takes the next byte when it stands in the input buffer and is not
    // white space, as skip_whitespace then read_byte would; else takes
    // nothing and answers false.
    bool take_leading_byte(uint8_t& byte)
    {
        if (!peek_leading_byte(byte))
            return false;
        consume_input(1);
        return true;
    }
    // The byte take_leading_byte would take, left where it is.
    bool peek_leading_byte(uint8_t& byte) const
    {
        if (_input_begin < _input_end && !reading_around_buffer()) {
            uint8_t next = _input[_input_begin];
            if (next != 0 && next != 9 && next != 10 && next != 13 && next != 32) {
                byte = next;
                return true;
            }
        }
        return false;
    }
    // Takes the byte peek_leading_byte answered.
    void take_peeked_byte() { consume_input(1); }
    // The next byte when it stands in the input buffer, white space or
    // not, left where it is.
    bool peek_buffered_byte(uint8_t& byte) const
    {
        if (_input_begin < _input_end && !reading_around_buffer()) {
            byte = _input[_input_begin];
            return true;
        }
        return false;
    }
    // Takes count bytes when they stand whole in the input buffer, as
    // read_in_place would; else takes nothing and answers false.
    bool take_buffered(size_t count, const uint8_t*& bytes)
    {
        if (count - 1 < buffered_input() && !reading_around_buffer()) {
            bytes = _input.get() + _input_begin;
            consume_input(count);
            return true;
        }
        return false;
    }
    // Passes over bytes up to the ")" that brings the depth down to the
    // target, honouring apostrophe quotes, backslash escapes and counted
    // wide strings; with a capture, every byte passed over is appended to it.
    WT_Result skip_past_matching_paren(int32_t target_depth, std::vector<uint8_t>* capture = nullptr);

    // The source under the put-back buffer: the decoder of the compressed
    // section being read, else the raw bytes.
    WT_Result read_from_source(size_t count, size_t& delivered, void* buffer);
    WT_Result skip_in_source(int64_t count, int64_t& moved);

    // --- Compressed sections ------------------------------------------------
    // The code of the section being read; 0 outside one.
    int32_t pending_uncompression() const { return _pending_uncompression; }
    // Opening a section hands the bytes read ahead of it to its decoder;
    // Out_Of_Memory when they cannot be kept.
    WT_Result set_pending_uncompression(int32_t code);
    // The bytes of the file: first those a decoder read past the end of its
    // section, then the read action's.
    WT_Result read_raw(size_t count, size_t& delivered, void* buffer);
    WT_Result seek_raw(int64_t count, int64_t& moved);
    // A decoder gives back what it read past its section; read first.
    WT_Result put_back_raw(size_t count, const void* bytes);
    // Reads the "}" after a section's data and drops the decoder.
    WT_Result end_compressed_section();

    int64_t logical_position() const { return _logical_position + unsettled_input(); }
    int64_t source_position() const { return _source_position + unsettled_input(); }
    int64_t opcode_start_position() const { return _opcode_start; }
    int32_t paren_depth() const { return _paren_depth; }
    // Counts a "(" or ")" that a reader consumed itself.
    void increment_paren_depth();
    void decrement_paren_depth() { --_paren_depth; }
    // Bytes passed over by the last skip to a matching parenthesis.
    int64_t skipped_paren_bytes() const { return _skipped_paren_bytes; }
    bool header_seen() const { return _header_seen; }
    void set_header_seen(bool seen) { _header_seen = seen; }

    // --- Binary value readers (little-endian) --------------------------------
    WT_Result read_byte(uint8_t& value)
    {
        if (_input_begin < _input_end && !reading_around_buffer()) {
            value = _input[_input_begin];
            consume_input(1);
            return WT_Result::Success;
        }
        return read_through_source(1, &value);
    }
    WT_Result read_int16(int16_t& value);
    WT_Result read_int16(uint16_t& value);
    WT_Result read_int32(int32_t& value);
    WT_Result read_int32(uint32_t& value);
    WT_Result read_points(size_t count, WT_Point* points);
    WT_Result read_int32s(size_t count, int32_t* values);
    WT_Result read_int16s(size_t count, int16_t* values);
    // One byte; a 0 byte is followed by a 16-bit value and the count is 256 more.
    WT_Result read_count(int32_t& count);
    // Red, green, blue, alpha from version 0.33 on; blue, green, red, alpha before.
    WT_Result read_rgba(WT_Color_Value& color);
    WT_Result read_rgbas(size_t count, WT_Color_Value* colors);

    // --- ASCII value readers (resumable) ------------------------------------
    WT_Result read_ascii_integer(int32_t& value);
    WT_Result read_ascii_unsigned(uint32_t& value);
    WT_Result read_ascii_double(double& value);
    WT_Result read_ascii_uint16(uint16_t& value);
    WT_Result read_ascii_int16(int16_t& value);
    WT_Result read_ascii_point(WT_Point& point);
    // Up to count points that stand whole in the bytes the stream holds,
    // taken as read_ascii_point takes them; answers how many. None while a
    // point or number read is part way, or bytes stand in front.
    size_t take_ascii_points(size_t count, WT_Point* points);
    WT_Result read_ascii_box(WT_Box& box);
    // Four integers red, green, blue, alpha separated by commas or, when an
    // index is allowed, an index into the current rendition's colour map;
    // index is -1 for the four-integer form.
    WT_Result read_ascii_color(WT_Color_Value& color, int32_t& index, bool allow_index);
    WT_Result read_ascii_rgba(WT_Color_Value& color);
    WT_Result read_ascii_rgbas(size_t count, WT_Color_Value* colors);
    WT_Result read_hex_byte(uint8_t& value);
    WT_Result read_hex(size_t count, uint8_t* bytes);
    // One word, or a text between apostrophes or double quotes with
    // backslash escapes; the delimiter after a word is left in the stream.
    WT_Result read_ascii_token(std::string& text, size_t max_length, bool allow_paren = false);

    // --- Writers ---------------------------------------------------------------
    // The only way bytes reach the write action once the stream is open.
    WT_Result write(size_t count, const void* bytes)
    {
        if (uint8_t* room = gathering_room(count)) {
            copy_bytes(room, bytes, count);
            return WT_Result::Success;
        }
        return write_out(count, bytes);
    }
    // Room for count bytes that the default action would only gather in
    // its buffer: the caller puts all of them there, and they count as
    // written. Null when they have to go through write.
    uint8_t* gathering_room(size_t count)
    {
        if (count != 0 && count < Input_Block - _output_used && _gathering && !_options.compression_enabled &&
            stream_write_action == &default_write_action) {
            uint8_t* room = _output.get() + _output_used;
            // Gathering is allowed only with the buffer made.
            if (!room)
                __builtin_unreachable();
            _output_used += count;
            return room;
        }
        return nullptr;
    }
    // Whether a drawable that needs the required attributes finds nothing
    // to set or write before it: the stream is of this class (so the
    // renditions are its own, both made), the current fill is off, and
    // the desired rendition has changed none of the required attributes
    // and no drawing setting. What sync would find, without its calls.
    bool renditions_settled(uint32_t required) const
    {
        if (!_renditions_at_hand)
            return false;
        const WT_Attribute_State& desired = *_desired_rendition;
        const WT_Attribute_State& current = *_rendition;
        return (desired.changed_mask() & required) == 0 && !current.WT_Attribute_State::fill().fill() &&
               desired.drawing_settings().changed_mask() == 0;
    }
    WT_Result write_bytes(size_t count, const void* bytes) { return write(count, bytes); }
    WT_Result write_text(const char* text);
    WT_Result write_byte(uint8_t value) { return write(1, &value); }
    // The low 16 bits.
    WT_Result write_int16(int32_t value);
    WT_Result write_int32(int32_t value);
    WT_Result write_int32s(size_t count, const int32_t* values);
    WT_Result write_points(size_t count, const WT_Point* points);
    // 1 to 255: one byte; 256 to 65791: a 0 byte and count - 256 in 16 bits.
    WT_Result write_count(int32_t count);
    // Red, green, blue, alpha; blue, green, red, alpha for target versions
    // up to 0.32, whose readers take them so.
    WT_Result write_rgba(const WT_Color_Value& color);
    WT_Result write_rgbas(size_t count, const WT_Color_Value* colors);
    WT_Result write_ascii_unsigned(uint32_t value);
    WT_Result write_ascii_integer(int32_t value);
    WT_Result write_ascii_padded_integer(int32_t value);
    WT_Result write_ascii_padded_unsigned(uint32_t value);
    WT_Result write_ascii_padded_double(double value);
    WT_Result write_ascii_short(int16_t value);
    WT_Result write_ascii_double(double value);
    WT_Result write_ascii_point(const WT_Point& point);
    WT_Result write_ascii_padded_point(const WT_Point& point);
    WT_Result write_ascii_points(size_t count, const WT_Point* points);
    WT_Result write_ascii_padded_points(size_t count, const WT_Point* points);
    // Points four to a group, the groups four blanks apart, as a list
    // stands on one line.
    WT_Result write_ascii_point_groups(size_t count, const WT_Point* points);
    WT_Result write_ascii_rgba(const WT_Color_Value& color);
    WT_Result write_hex_byte(uint8_t value);
    WT_Result write_hex(size_t count, const uint8_t* bytes);
    // ASCII output only: CR LF and a blank per tab level.
    WT_Result write_new_line();
    WT_Result write_continuation_line();
    WT_Result write_quoted_text(const char* text, bool always_quote);
    WT_Result write_quoted_text(const char* text, size_t length, bool always_quote);
    // Binary output: "{", the int32 count of characters, the characters
    // little-endian, "}"; ASCII: four hexadecimal digits per character
    // between double quotes.
    WT_Result write_wide_text(const char16_t* text);
    WT_Result write_wide_text(size_t count, const char16_t* text);

    // Runs write with the bytes it writes held back, and passes them on
    // only once write has succeeded: a part that refuses leaves nothing of
    // the opcode in the stream. Holds nest; the outermost passes the bytes
    // on. The writers that need the file's position (block records, the
    // directory, the compression moniker) refuse to run inside a hold.
    template <typename Write>
    WT_Result write_whole(Write write)
    {
        size_t mark = begin_hold();
        WT_Result result = WT_Result::Success;
        try {
            result = write();
        } catch (...) {
            end_hold(mark, WT_Result::Internal_Error);
            throw;
        }
        return end_hold(mark, result);
    }
    bool holding_writes() const { return _hold_depth > 0; }

    int32_t tab_level() const { return _tab_level; }
    void set_tab_level(int32_t level) { _tab_level = level; }

    // --- Blocks (streams below version 6.00) ---------------------------------
    WT_Directory& directory() { return _directory; }
    const WT_Directory& directory() const { return _directory; }
    WT_Result add_to_directory(const WT_Block_Ref& block);
    // The newest record's size becomes the distance from its start.
    WT_Result update_last_block_size(int64_t position);
    // Which of the six tails the stream ends in: binary or ASCII, and how
    // far before the end the directory's offset stands. A stream without
    // one leaves both as they were.
    WT_Result find_stream_tail(bool& binary, int64_t& distance);
    WT_Result seek_to_directory();
    // Writes every record again at its block's start, now with its size.
    WT_Result rewrite_block_headers();
    WT_Result rewrite_block_header(const WT_Block_Ref& block);

    // --- The drawable held back for merging --------------------------------
    WT_Geometry* pending_drawable() const { return _pending_drawable.get(); }
    void set_pending_drawable(std::unique_ptr<WT_Geometry> drawable);
    // Once the pending drawable is written, the last delay's keeper may move
    // it to the spare, for the next delay of its kind to refill instead of
    // making a new one; it answers whether it did. A drawable set pending
    // here clears the keeper: only a delay that made the pending drawable
    // itself, of its own kind, sets one after it.
    using Spare_Keeper = bool (*)(std::unique_ptr<WT_Geometry>& written, std::unique_ptr<WT_Geometry>& spare);
    void set_spare_keeper(Spare_Keeper keeper) { _spare_keeper = keeper; }
    Spare_Keeper spare_keeper() const { return _spare_keeper; }
    WT_Geometry* spare_drawable() const { return _spare_drawable.get(); }
    // The spare becomes the pending drawable; only while none is pending.
    void pend_spare_drawable() { _pending_drawable.swap(_spare_drawable); }
    // Writes the pending drawable and drops it; on failure it stays.
    WT_Result flush_pending_drawable();
    // Writes the pending drawable as a flush does, but leaves it pending,
    // for a caller that refills or drops it at once. written: false when
    // nothing was written (none pending, or a flush under way or failed).
    WT_Result write_pending_drawable(bool& written);
    // The same, with the pending drawable written by dump: for a caller
    // that knows its class and so spares the virtual call.
    template <typename Dump>
    WT_Result write_pending_drawable_by(bool& written, Dump dump)
    {
        written = false;
        if (!_pending_drawable || _flushing_pending)
            return WT_Result::Success;
        _flushing_pending = true;
        WT_Result result = dump();
        if (result != WT_Result::Success) {
            _pending_failure = result;
            return result;
        }
        _flushing_pending = false;
        written = true;
        return WT_Result::Success;
    }
    // A write of the pending drawable failed or is under way.
    bool flushing_pending() const { return _flushing_pending; }
    // With merging on, offers the drawable to the pending one of its kind,
    // else writes what is pending and holds a copy of this one back; with
    // merging off, writes it at once.
    WT_Result merge_or_delay_drawable(const WT_Geometry& drawable);

private:
    void install_default_actions();
    // Room in front of a block for bytes put back after it was read.
    static constexpr size_t Input_Headroom = 64;
    // Bytes after those held that a scanner may read, never take: 64 bytes
    // from one it may take, and words of eight within them. Each fill
    // clears the slack after what it brought.
    static constexpr size_t Input_Slack = 64;
    // The bytes of the input buffer not yet read.
    size_t buffered_input() const { return _input_end - _input_begin; }
    // Bytes put back in front of the buffer, or a skip to pass first: a
    // flag kept by every step that changes either, so that the fast paths
    // test one byte.
    bool reading_around_buffer() const { return _reading_around; }
    void note_reading_around() { _reading_around = !_put_back.empty() || _logical_position != _source_position; }
    WT_Result read_around_buffer(size_t count, void* buffer, const uint8_t** in_place);
    // Taking bytes from the buffer moves only its start: both positions
    // follow it, and are brought up to date where the buffer is refilled,
    // put aside or read around.
    void consume_input(size_t count) { _input_begin += count; }
    int64_t unsettled_input() const { return int64_t(_input_begin) - int64_t(_position_mark); }
    void settle_positions()
    {
        int64_t taken = unsettled_input();
        _logical_position += taken;
        _source_position += taken;
        _position_mark = _input_begin;
    }
    // Both positions, as of the buffer's start now.
    void set_positions(int64_t position)
    {
        _logical_position = _source_position = position;
        _position_mark = _input_begin;
        note_reading_around();
    }
    // With in_place, bytes that come to stand whole in the input buffer are
    // left there and *in_place points at them; else they go to buffer.
    WT_Result read_through_source(size_t count, void* buffer, const uint8_t** in_place = nullptr);
    WT_Result read_into_scratch(size_t count, const uint8_t*& bytes);
    // What a byte passed over does: nothing more, close the opcode, or
    // open a counted wide string.
    enum Paren_Step { Paren_Passed, Paren_Closed, Paren_Brace };
    Paren_Step paren_step(uint8_t byte, int32_t target_depth);
    size_t plain_paren_run(const uint8_t* bytes, size_t count, int32_t target_depth);
    // Takes bytes held: first those put back, then the buffer's.
    void take_held(size_t count, uint8_t* out);
    // The bytes at the buffer's end that the reads so far did not ask the
    // source for: a read that lacks bytes takes them first, as it would
    // from the source, so the source seems to give bytes as it was asked.
    size_t ahead_input() const;
    WT_Result put_back_in_ring(size_t count, const void* bytes);
    // One call of the source into the free end of the input buffer.
    WT_Result fill_input();
    // Drops what was read ahead, put back and skipped.
    void drop_input();
    // The input block and read scratch go to the thread's next stream.
    void hand_on_read_blocks();
    // The bytes held unread: in front of the buffer and in it.
    size_t held_input() const { return _put_back.size() + buffered_input(); }
    // A section begins: what was read ahead of it is its coded bytes.
    WT_Result hand_input_to_decoder();
    WT_Result write_out(size_t count, const void* bytes);
    // A few bytes are copied in two overlapping moves, not by a string
    // instruction that costs more to start than the copy itself.
    static void copy_bytes(uint8_t* to, const void* from, size_t count)
    {
        const uint8_t* in = static_cast<const uint8_t*>(from);
        if (count > 16) {
            std::memcpy(to, in, count);
        } else if (count >= 8) {
            std::memcpy(to, in, 8);
            std::memcpy(to + count - 8, in + count - 8, 8);
        } else if (count >= 4) {
            std::memcpy(to, in, 4);
            std::memcpy(to + count - 4, in + count - 4, 4);
        } else {
            to[0] = in[0];
            to[count / 2] = in[count / 2];
            to[count - 1] = in[count - 1];
        }
    }
    WT_Result write_through(size_t count, const void* bytes);
    WT_Result hold(size_t count, const void* bytes);
    size_t begin_hold();
    WT_Result end_hold(size_t mark, WT_Result result);
    void drop_held();
    WT_Result write_ascii_number(int64_t value, int width, char pad);
    WT_Result write_ascii_points_as(size_t count, const WT_Point* points, bool padded);
    void reset_readers();
    // The state held there, made at its defaults when there is none.
    // Throws Out_Of_Memory.
    WT_Attribute_State& state_made(std::unique_ptr<WT_Attribute_State>& state) const
    {
        return state ? *state : fresh_state(state);
    }
    WT_Attribute_State& fresh_state(std::unique_ptr<WT_Attribute_State>& state) const;
    // Kept by every step that makes or drops a rendition, and by open,
    // which learns the stream's class.
    void note_renditions() const { _renditions_at_hand = _of_own_class && _desired_rendition && _rendition; }
    // Kept up to date wherever the output buffer, the handle, the hold depth
    // or the compressor changes.
    void note_gathering() { _gathering = _output && _handle && _hold_depth == 0 && !_compressor; }
    // Reads elements from the one that index names on, so that a read that
    // waits for data resumes at the element not yet read; the index returns
    // to 0 when all are read or one fails.
    template <typename Read_One>
    WT_Result read_elements(size_t& index, size_t count, Read_One read_one)
    {
        while (index < count) {
            WT_Result result = read_one(index);
            if (result != WT_Result::Success) {
                if (result != WT_Result::Waiting_For_Data)
                    index = 0;
                return result;
            }
            ++index;
        }
        index = 0;
        return WT_Result::Success;
    }
    void release_current_object();
    WT_Result open_for_block_read();
    WT_Result open_for_block_append();
    // After a seek: nothing read ahead is valid any more.
    WT_Result repositioned();
    WT_Result seek_exactly(int64_t distance, WT_Result failure);
    // Drops the coders and what a decoder gave back.
    void reset_compression();
    WT_Result create_uncompressor();

    void* _handle = nullptr;
    WT_Stream_String _filename;
    int32_t _file_mode = Inactive;
    WT_Stream_Options _options;
    // None until first asked for.
    mutable std::unique_ptr<WT_Attribute_State> _desired_rendition;
    // None between a close and the next use.
    mutable std::unique_ptr<WT_Attribute_State> _rendition;
    WT_Opcode _opcode;
    WT_Object* _current_object = nullptr;
    // With keep objects on the stream never looks at an object it handed
    // out; it remembers whether the current one was read completely.
    bool _current_object_complete = false;
    WT_Layer_List _layer_list;
    WT_Node_List _object_node_list;
    WT_Dash_Pattern_List _dash_pattern_list;
    WT_Directory _directory;
    bool _header_seen = false;
    WT_Point _current_point;
    int32_t _next_incarnation = 1;
    int32_t _next_instance_number = 1;
    int32_t _next_viewport_identity = 0;
    bool _legacy_plot_units = false;
    std::shared_ptr<WT_Font_Metrics> _font_metrics;

    // Reading state.
    int64_t _source_position = 0;
    int64_t _logical_position = 0;
    int64_t _opcode_start = 0;
    int32_t _paren_depth = 0;
    bool _paren_in_quotes = false;
    bool _paren_escape = false;
    bool _paren_done = false;
    int64_t _skipped_paren_bytes = 0;
    // Bytes of a counted wide string still to be captured.
    int64_t _paren_capture_pending = 0;
    bool _token_quoting = false;
    bool _token_escape = false;
    char _token_quote = 0;

    int32_t _tab_level = 0;

    // Bytes held back by write_whole, and where each run of them written
    // with compression on or off begins.
    int32_t _hold_depth = 0;
    std::vector<uint8_t> _held;
    std::vector<std::pair<size_t, bool>> _held_runs;
    // The first failure of a write that the file may have taken part of:
    // the file is not whole, and close reports it.
    WT_Result _write_failure = WT_Result::Success;

    // The input buffer: the bytes from _input_begin to _input_end are the
    // next to read. Room in front takes back bytes just read; other bytes
    // put back stand in the ring before them.
    std::unique_ptr<uint8_t[]> _output;
    size_t _output_used = 0;
    // The buffer and the handle are there, and nothing holds writes back or
    // compresses them: what gathering_room needs of the stream's own state.
    bool _gathering = false;
    // The stream is exactly of this class (learnt at open), so the
    // renditions are its own; with both made, renditions_settled may look
    // at them directly.
    bool _of_own_class = false;
    mutable bool _renditions_at_hand = false;
    std::unique_ptr<uint8_t[]> _input;
    size_t _input_begin = 0;
    size_t _input_end = 0;
    size_t _ahead_from = 0;
    bool _reading_around = false;
    // Where the buffer's start stood when the positions were last brought
    // up to date.
    size_t _position_mark = 0;
    // A failure of the source that came with bytes, told once they are read.
    WT_Result _source_failure = WT_Result::Success;
    // Operands read whole that stood across blocks; left unset, since each
    // read writes all it answers.
    std::unique_ptr<uint8_t[]> _read_scratch;
    size_t _read_scratch_size = 0;
    WT_Byte_Ring _put_back;
    WT_Byte_Ring _token_buffer;

    std::unique_ptr<WT_Compressor> _compressor;
    std::unique_ptr<WT_Uncompressor> _uncompressor;
    int32_t _pending_uncompression = 0;
    WT_Byte_Ring _raw_put_back;

    std::unique_ptr<WT_Geometry> _pending_drawable;
    bool _flushing_pending = false;
    std::unique_ptr<WT_Geometry> _spare_drawable;
    Spare_Keeper _spare_keeper = nullptr;
    // Why the pending drawable could not be written.
    WT_Result _pending_failure = WT_Result::Success;

    // Scratch of the resumable readers: one stage per reader kind.
    struct Reader_Scratch {
        int32_t count_stage = 0;
        int32_t integer_stage = 0;
        int32_t double_stage = 0;
        int32_t point_stage = 0;
        int32_t box_stage = 0;
        int32_t color_stage = 0;
        int32_t hex_byte_stage = 0;
        uint32_t integer_value = 0;
        int32_t integer_sign = 1;
        double double_value = 0;
        double double_sign = 1;
        double double_weight = 0.1;
        WT_Point point;
        WT_Point box_first;
        int32_t color_parts[4] = {0, 0, 0, 0};
        size_t color_element = 0; // shared by the two colour array readers
        size_t hex_element = 0;
    } _scratch;

    mutable WT_Opcode_Statistics _statistics{*this};
    bool _statistics_kept = false;
};

#endif
