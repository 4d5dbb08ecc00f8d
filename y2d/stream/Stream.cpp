#include "y2d/stream/Stream.h"

#include "y2d/compression/Compressor.h"
#include "y2d/drawables/Drawable.h"
#include "y2d/stream/EndOfKVX.h"
#include "y2d/stream/StreamHeader.h"

#include <cstring>
#include <new>
#include <string>
#include <typeinfo>

namespace {

// Asked of a reference, not of *this: a sanitized debug build was seen to
// take *this, inside a member, as of the member's own class.
bool of_class_itself(const WT_Stream& stream)
{
    return typeid(stream) == typeid(WT_Stream);
}

// UTF-8 to UTF-16; false for anything that is not well-formed UTF-8.
bool decode_utf8(const char* text, std::u16string& out)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    while (*p) {
        uint32_t c = *p++;
        int more = 0;
        uint32_t min = 0;
        if (c < 0x80) {
        } else if ((c & 0xE0) == 0xC0) {
            c &= 0x1F, more = 1, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            c &= 0x0F, more = 2, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            c &= 0x07, more = 3, min = 0x10000;
        } else {
            return false;
        }
        for (int i = 0; i < more; ++i) {
            if ((*p & 0xC0) != 0x80)
                return false;
            c = c << 6 | (*p++ & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return true;
}

// UTF-16 to UTF-8; false for an unpaired surrogate.
bool encode_utf8(const char16_t* text, int32_t length, std::string& out)
{
    for (int32_t i = 0; i < length; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return true;
}

bool is_block_mode(int32_t mode)
{
    return mode == WT_Stream::Block_Write || mode == WT_Stream::Block_Read || mode == WT_Stream::Block_Append;
}

bool is_writing_mode(int32_t mode)
{
    return mode == WT_Stream::Write || mode == WT_Stream::Block_Write || mode == WT_Stream::Block_Append;
}

bool is_reading_mode(int32_t mode)
{
    return mode == WT_Stream::Read || mode == WT_Stream::Block_Read || mode == WT_Stream::Block_Append;
}

// Out of line: asked only of drawables of different classes, and inline
// it would hold registers on every merge.
__attribute__((noinline)) bool same_object_id(const WT_Geometry& one, const WT_Geometry& other)
{
    return one.object_id() == other.object_id();
}

} // namespace

WT_Stream::WT_Stream()
{
    install_default_actions();
    fresh_state(_rendition);
    _options.set_target_version(601, this);
}

WT_Stream::~WT_Stream()
{
    close();
    // A close refused in a block mode still must not leak the file.
    if (_handle)
        stream_close_action(*this);
    release_current_object();
    hand_on_read_blocks();
}

void WT_Stream::set_filename(const char* name)
{
    // Plain ASCII is its own UTF-8 and stays narrow, as decoding it would.
    size_t length = 0;
    while (name && name[length] && uint8_t(name[length]) < 0x80)
        ++length;
    if (name && !name[length] && length <= size_t(INT32_MAX)) {
        _filename.set(name, int32_t(length));
        return;
    }
    std::u16string wide;
    if (name && decode_utf8(name, wide))
        _filename.set(wide.data(), int32_t(wide.size()));
    else
        _filename = name;
}

bool WT_Stream::filename_utf8(std::string& name) const
{
    name.clear();
    if (_filename.is_ascii() || _filename.format() == WT_Stream_String::Empty) {
        name = _filename.ascii();
        return true;
    }
    return encode_utf8(_filename.unicode(), _filename.length(), name);
}

void WT_Stream::set_file_mode(int32_t mode)
{
    _file_mode = mode;
    if (_options.target_version >= 600 && mode == Block_Append)
        throw WT_Result::Not_Valid_Here;
}

WT_Attribute_State& WT_Stream::fresh_state(std::unique_ptr<WT_Attribute_State>& state) const
{
    try {
        state.reset(new WT_Attribute_State);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    note_renditions();
    return *state;
}

void WT_Stream::reset_readers()
{
    _scratch = Reader_Scratch();
    _opcode.reset();
    _token_buffer.clear();
    _token_quoting = _token_escape = false;
    _token_quote = 0;
    _paren_in_quotes = _paren_escape = false;
    _paren_capture_pending = 0;
}

WT_Result WT_Stream::open()
{
    if (!_rendition) {
        try {
            fresh_state(_rendition);
        } catch (...) {
            return WT_Result::Out_Of_Memory;
        }
    }
    // Seen from here, an object of a derived class is never of this one,
    // not even while its constructor runs.
    _of_own_class = of_class_itself(*this);
    note_renditions();
    _current_point = WT_Point(0, 0);
    // Close has flushed what it could; a drawable it could not write is dropped.
    _pending_drawable.reset();
    _flushing_pending = false;
    _pending_failure = WT_Result::Success;
    _write_failure = WT_Result::Success;
    drop_held();
    _output_used = 0;
    _directory.clear();
    _directory.set_file_offset(0);
    _header_seen = false;
    _options.y2d_header_seen = false;
    reset_readers();
    reset_compression();

    WT_RETURN_IF_FAILED(stream_open_action(*this));

    // Definitions belong to one file: a new file never refers to another's.
    _layer_list.remove_all();
    _object_node_list.remove_all();
    _dash_pattern_list.remove_all();

    if (is_reading_mode(_file_mode)) {
        _statistics.clear();
        _statistics_kept = true;
    }

    switch (_file_mode) {
    case Write:
    case Block_Write: {
        WT_Stream_Header header;
        return header.serialize(*this);
    }
    case Block_Read:
    case Block_Append: {
        WT_Result result = _file_mode == Block_Read ? open_for_block_read() : open_for_block_append();
        // A file that cannot be opened as blocks is left as it was.
        if (result != WT_Result::Success) {
            stream_close_action(*this);
            release_current_object();
            reset_compression();
            drop_input();
        }
        return result;
    }
    default:
        return WT_Result::Success;
    }
}

WT_Result WT_Stream::close()
{
    if (!_handle || _file_mode == Inactive)
        return WT_Result::Success;
    if (is_block_mode(_file_mode) && _options.target_version < 55)
        return WT_Result::Close_Refused;

    WT_Result result = WT_Result::Success;
    auto keep_first = [&result](WT_Result step) {
        if (result == WT_Result::Success)
            result = step;
    };

    bool compression = _options.compression_enabled;
    if (is_writing_mode(_file_mode)) {
        // A drawable whose writing failed before is a failure of the file.
        if (_pending_drawable && _flushing_pending)
            keep_first(_pending_failure);
        keep_first(_write_failure);
        keep_first(flush_pending_drawable());
        _options.compression_enabled = false;
        // Every writing mode of these versions ends in the directory, so
        // that any of their streams can be read by blocks.
        bool blocks = _options.target_version >= 55 && _options.target_version < 600;
        if (blocks)
            keep_first(_directory.serialize(*this));
        WT_End_Of_KVX trailer;
        keep_first(trailer.serialize(*this));
        if (blocks && result == WT_Result::Success)
            keep_first(rewrite_block_headers());
    }
    // What the default write action gathered goes to the file before a
    // close action of the caller's closes it.
    if (stream_close_action != &default_close_action)
        keep_first(flush_output());
    keep_first(stream_close_action(*this));

    _file_mode = Inactive;
    _opcode_start = 0;
    set_positions(0);
    _paren_depth = 0;
    release_current_object();
    // The next file starts from a fresh rendition, made when it is needed.
    _rendition.reset();
    note_renditions();
    _options.compression_enabled = compression;
    drop_input();
    reset_readers();
    reset_compression();
    _statistics_kept = false;
    _write_failure = WT_Result::Success;
    drop_held();
    return result;
}

void WT_Stream::release_current_object()
{
    if (!_options.keep_objects)
        delete _current_object;
    _current_object = nullptr;
    _current_object_complete = false;
}

WT_Result WT_Stream::read_next_opcode()
{
    // An opcode that is only partly read is continued, not begun again.
    if (_opcode.at_opcode_start()) {
        release_current_object();
        _opcode_start = logical_position();
    }
    WT_RETURN_IF_FAILED(_opcode.get_opcode(*this));
    WT_Result result = WT_Result::Success;
    _current_object = _opcode.object_factory(rendition(), result, *this);
    _current_object_complete = false;
    if (result == WT_Result::Success && !_current_object)
        return WT_Result::Internal_Error;
    return result;
}

WT_Result WT_Stream::get_next_object()
{
    if (!_current_object || _current_object_complete)
        WT_RETURN_IF_FAILED(read_next_opcode());
    WT_Result result = _current_object->materialize(_opcode, *this);
    if (result == WT_Result::Success)
        _current_object_complete = true;
    return result;
}

WT_Result WT_Stream::fetch_next_object()
{
    WT_RETURN_IF_FAILED(get_next_object());
    return _current_object->process(*this);
}

void WT_Stream::set_pending_drawable(std::unique_ptr<WT_Geometry> drawable)
{
    _pending_drawable = std::move(drawable);
    _spare_keeper = nullptr;
}

WT_Result WT_Stream::flush_pending_drawable()
{
    bool written = false;
    WT_RETURN_IF_FAILED(write_pending_drawable(written));
    if (written && !(_spare_keeper && _spare_keeper(_pending_drawable, _spare_drawable)))
        _pending_drawable.reset();
    return WT_Result::Success;
}

WT_Result WT_Stream::write_pending_drawable(bool& written)
{
    return write_pending_drawable_by(written, [this] { return _pending_drawable->dump(*this); });
}

WT_Result WT_Stream::merge_or_delay_drawable(const WT_Geometry& drawable)
{
    // The held-back drawable itself, written again: a flush would free it
    // under the caller, so it is written once now and stays held for the
    // second time.
    if (&drawable == _pending_drawable.get()) {
        bool written = false;
        return write_pending_drawable(written);
    }
    // A drawable held back while merging was on goes first, so that the
    // drawables keep their order.
    if (!_options.allow_drawable_merging) {
        WT_RETURN_IF_FAILED(flush_pending_drawable());
        return drawable.dump(*this);
    }
    // Every kind has one id, so the same class answers at once; the ids
    // are asked only of different classes.
    const WT_Geometry* pending = _pending_drawable.get();
    if (pending && (typeid(*pending) == typeid(drawable) || same_object_id(*pending, drawable))) {
        try {
            if (_pending_drawable->merge(drawable))
                return WT_Result::Success;
        } catch (const std::bad_alloc&) {
            return WT_Result::Out_Of_Memory;
        } catch (WT_Result thrown) {
            return thrown;
        }
    }
    WT_RETURN_IF_FAILED(flush_pending_drawable());
    return drawable.delay(*this);
}

void WT_Stream::increment_paren_depth()
{
    if (_paren_depth < INT32_MAX)
        ++_paren_depth;
}
