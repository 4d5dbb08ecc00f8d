/*
 * Reads and writes the opcode shared by the image kinds, in a binary and an ASCII form, with the
 * kind record deciding which formats are accepted and which carry a colour map. A read is a state
 * machine: materialize calls the reader for the opcode's form, which keeps its place in _stage, so
 * that a call ending in Waiting_For_Data is taken up again by the next. Pixel data that is read
 * gathers in _owned_data with _data pointing at it; an image built without a copy points at the
 * caller's bytes instead. Writing syncs the attributes first, then picks the form by the stream's
 * options.
 */
#include "y2d/drawables/ImageBase.h"

#include "y2d/stream/OperandProtocol.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Bytes of the binary form after the code that every image has: columns,
// rows, both corners and the identifier (24), the data size and "}".
const int64_t kFixedBinaryBytes = 29;
// Data is allocated and read in pieces of this size.
const int32_t kDataPiece = 65536;

// Low byte first, whatever the byte order of the host: 47 becomes 2F 00 00 00. The unsigned cast
// makes the shift of a negative value plain bit moving.
void put_32(uint8_t* out, int32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        *out++ = uint8_t(uint32_t(value) >> shift);
}

// The inverse of put_32. Each byte is made unsigned before its shift, because a last byte of 0x80
// or more would not fit an int when shifted by 24.
int32_t int32_at(const uint8_t* bytes)
{
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

// Between the stream's red, green, blue, alpha (blue first up to version
// 0.32) and the held blue, green, red, alpha: either way the first and third
// bytes change places, or none do.
void swap_red_and_blue(uint8_t* pixels, size_t count)
{
    // The count is in pixels, not bytes: callers divide the data size by four.
    for (size_t i = 0; i < count; ++i)
        std::swap(pixels[4 * i], pixels[4 * i + 2]);
}

} // namespace

WT_Image_Base::WT_Image_Base(const Kind& kind, uint16_t rows, uint16_t columns, uint8_t format,
                             int32_t identifier, const WT_Color_Map* color_map, int32_t data_size,
                             const uint8_t* data, const WT_Point& min, const WT_Point& max, bool copy)
    : _kind(kind), _rows(rows), _columns(columns), _format(format), _identifier(identifier), _min(min), _max(max)
{
    // Zero bytes are accepted with or without a pointer, and _data ends up null either way.
    if (data_size < 0 || (data_size > 0 && !data))
        throw WT_Result::Internal_Error;
    try {
        if (color_map)
            _color_map = std::make_unique<WT_Color_Map>(*color_map);
        if (copy && data_size > 0) {
            _owned_data.assign(data, data + data_size);
            // From here data names the image's own copy, so the assignment to _data below serves
            // both the copied and the borrowed case.
            data = _owned_data.data();
        }
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    _data_size = data_size;
    _data = data_size > 0 ? data : nullptr;
}

// The ASCII reader compares these names exactly, case included. A format without a case here gets
// a null name from kind_format_name, and both readers then refuse it.
const char* WT_Image_Base::format_name(uint8_t format)
{
    switch (format) {
    case Bitonal:
        return "bitonal";
    case Group3X:
        return "group 3X";
    case Indexed:
        return "indexed";
    case Mapped:
        return "mapped";
    case RGB:
        return "RGB";
    case RGBA:
        return "RGBA";
    case JPEG:
        return "JPEG";
    case Group4:
        return "Group4";
    case PNG:
        return "PNG";
    case Group4X:
        return "group 4X";
    default:
        return nullptr;
    }
}

// A failed allocation becomes a thrown WT_Result, which materialize catches and returns as its
// result.
std::unique_ptr<WT_Color_Map> WT_Image_Base::empty_color_map()
{
    std::unique_ptr<WT_Color_Map> map;
    try {
        map = std::make_unique<WT_Color_Map>(38);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    map->reset();
    return map;
}

// Transforming two opposite corners can leave them as the wrong pair. If a turn of 90 takes (x, y)
// to (-y, x), the corners (0, 0) and (10, 5) become (0, 0) and (-5, 10); exchanging the x values
// gives (-5, 0) and (0, 10), lower corner first again. A turn of 180 needs both exchanges, 270
// only that of y.
void WT_Image_Base::transform_corners(WT_Point& min, WT_Point& max, const WT_Transform& transform)
{
    WT_Point low = WT_Point::transform(min, transform);
    WT_Point high = WT_Point::transform(max, transform);
    if (transform.rotation == 90 || transform.rotation == 180)
        std::swap(low.x, high.x);
    if (transform.rotation == 180 || transform.rotation == 270)
        std::swap(low.y, high.y);
    // Stored only after both corners are transformed, so a throw above leaves the caller's points
    // as they were.
    min = low;
    max = high;
}

void WT_Image_Base::transform(const WT_Transform& transform)
{
    // A second call does nothing, even with another transform. The flag is set after the corners,
    // so a transform that throws does not count as done.
    if (_transformed)
        return;
    transform_corners(_min, _max, transform);
    _transformed = true;
}

void WT_Image_Base::update_bounds(WT_Stream*)
{
    extend_bounds(_min, nullptr);
    extend_bounds(_max, nullptr);
}

WT_Result WT_Image_Base::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_extended_operand(opcode, stream);
}

WT_Result WT_Image_Base::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    WT_Result result;
    try {
        switch (opcode.type()) {
        case WT_Opcode::Extended_Binary:
            result = read_binary(opcode, stream);
            break;
        case WT_Opcode::Extended_ASCII:
            result = read_ascii(opcode, stream);
            break;
        default:
            return WT_Result::Wrong_Opcode_Form;
        }
    } catch (WT_Result thrown) {
        result = thrown;
    }
    // Only waiting keeps the stage for the next call. After any other failure the stage returns to
    // 0, so that the next read starts afresh instead of in the middle of an abandoned one.
    if (result == WT_Result::Success)
        finish_read(stream);
    else if (result != WT_Result::Waiting_For_Data)
        _stage = 0;
    return result;
}

void WT_Image_Base::finish_read(WT_Stream& stream)
{
    _stage = 0;
    // The object may have held an earlier image. With its flag still set, transform would return
    // at once and leave the new corners untransformed.
    _transformed = false;
    if (stream.options().apply_transform)
        transform(stream.options().transform);
    set_materialized(true);
}

// Both readers call this before read_data, so a bad size is refused before memory is taken for it.
// An RGBA image of 2 by 2 pixels must claim exactly 16 bytes.
WT_Result WT_Image_Base::check_data_size() const
{
    if (_claimed_size < 0)
        return WT_Result::Corrupt_Data;
    // RGBA pixels are walked by rows and columns: the data must hold them
    // all, exactly.
    if (_format == RGBA && int64_t(_claimed_size) != int64_t(_rows) * _columns * 4)
        return WT_Result::Corrupt_Data;
    return WT_Result::Success;
}

WT_Result WT_Image_Base::read_data(WT_Stream& stream, bool hex)
{
    // _data_size counts what has been read so far.
    while (_data_size < _claimed_size) {
        // A claim of 150000 bytes is read as 65536, 65536 and 18928.
        int32_t piece = std::min(kDataPiece, _claimed_size - _data_size);
        try {
            // After a wait the buffer already has room for this piece. _data_size has not moved,
            // so the piece is read to the same place again.
            if (_owned_data.size() < size_t(_data_size) + size_t(piece))
                _owned_data.resize(size_t(_data_size) + size_t(piece));
        } catch (const std::bad_alloc&) {
            return WT_Result::Out_Of_Memory;
        }
        uint8_t* at = _owned_data.data() + _data_size;
        WT_RETURN_IF_FAILED(hex ? stream.read_hex(size_t(piece), at) : stream.read(size_t(piece), at));
        _data_size += piece;
        // Set anew for each piece, since growing the vector can move its storage.
        _data = _owned_data.data();
    }
    return WT_Result::Success;
}

// Stages: 1 the header, 2 the colour map, 3 the data size, 4 the data, 5 "}".
WT_Result WT_Image_Base::read_binary(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (_stage == 0) {
        _format = uint8_t(opcode.binary_code());
        // The code is tested at full width because the cast above drops the high byte: 263 would
        // pass as 7, RGBA. Bitonal is a format of its kind but is not accepted from a stream.
        if (opcode.binary_code() > 255 || !kind_format_name(_format) || _format == Bitonal)
            return WT_Result::Corrupt_Data;
        WT_RETURN_IF_FAILED(opcode.binary_remainder(_budget));
        if (_budget < kFixedBinaryBytes)
            return WT_Result::Corrupt_Data;
        // What is left is the room for the colour map and the data. An RGBA image of 2 by 2 pixels
        // has 45 bytes after the code, which leaves 16.
        _budget -= kFixedBinaryBytes;
        _owned_data.clear();
        _data = nullptr;
        _data_size = 0;
        _color_map.reset();
        _stage = 1;
    }
    switch (_stage) {
    case 1: {
        uint8_t header[24];
        WT_RETURN_IF_FAILED(stream.read(sizeof header, header));
        _columns = uint16_t(header[0] | header[1] << 8);
        _rows = uint16_t(header[2] | header[3] << 8);
        // The minimum has to be resolved first, as the maximum is stored relative to it.
        _min = stream.absolute_from_current_point(WT_Point(int32_at(header + 4), int32_at(header + 8)));
        _max = stream.absolute_from_current_point(WT_Point(int32_at(header + 12), int32_at(header + 16)));
        _identifier = int32_at(header + 20);
        _stage = 2;
        // The map is made in this stage, not the next, so that a table cut short by a wait goes on
        // in the same object. Its presence also tells stage 2 that there is a table to read.
        if (_kind.has_color_map(_format))
            _color_map = empty_color_map();
    }
        // fall through
    case 2:
        if (_color_map) {
            WT_RETURN_IF_FAILED(_color_map->materialize_table(stream, true, false));
            // Taken off once the table is complete, so that a resumed read does not charge it
            // twice. The count byte and 4 bytes for each colour make 9 for two colours.
            _budget -= 1 + 4 * int64_t(_color_map->size());
            if (_budget < 0)
                return WT_Result::Corrupt_Data;
        }
        _stage = 3;
        // fall through
    case 3:
        WT_RETURN_IF_FAILED(stream.read_int32(_claimed_size));
        if (_claimed_size > _budget)
            return WT_Result::Corrupt_Data;
        WT_RETURN_IF_FAILED(check_data_size());
        _stage = 4;
        // fall through
    case 4:
        WT_RETURN_IF_FAILED(read_data(stream, false));
        // Runs once, between the last piece and the change of stage: a wait in read_data returns
        // before it, and a wait for the closing brace resumes after it.
        if (_format == RGBA && stream.decimal_revision() >= 33)
            swap_red_and_blue(_owned_data.data(), size_t(_data_size) / 4);
        _stage = 5;
        // fall through
    case 5: {
        uint8_t close;
        WT_RETURN_IF_FAILED(stream.read_byte(close));
        return close == '}' ? WT_Result::Success : WT_Result::Corrupt_Data;
    }
    default:
        return WT_Result::Internal_Error;
    }
}

// Stages: 11 the format name, 12 the identifier, 13 the columns, 14 the
// comma, 15 the rows, 16 and 17 the corners, 18 the colour map's size, 19
// the colour map's opcode, 20 the colour map, 21 the "(" of the data, 22
// the data size, 23 the data, 24 the rest up to ")".
WT_Result WT_Image_Base::read_ascii(const WT_Opcode& opcode, WT_Stream& stream)
{
    // The ASCII stages start at 11, apart from the binary ones. Only 0, the start, is common to
    // both.
    if (_stage == 0) {
        _owned_data.clear();
        _data = nullptr;
        _data_size = 0;
        _color_map.reset();
        _stage = 11;
    }
    switch (_stage) {
    case 11: {
        std::string name;
        WT_RETURN_IF_FAILED(stream.read_ascii_token(name, 40));
        bool known = false;
        // Searches all codes for one whose name matches, among the formats of this kind only:
        // "PNG" is unknown to an image of the other kind. The counter is an int because a uint8_t
        // would never reach 256.
        for (int code = 0; code < 256 && !known; ++code) {
            const char* format_name = kind_format_name(uint8_t(code));
            if (format_name && name == format_name) {
                _format = uint8_t(code);
                known = true;
            }
        }
        if (!known)
            return WT_Result::Unusable_Data;
        _stage = 12;
    }
        // fall through
    case 12:
        WT_RETURN_IF_FAILED(stream.read_ascii_integer(_identifier));
        if (_format == Bitonal)
            return WT_Result::Corrupt_Data;
        _stage = 13;
        // fall through
    case 13:
        WT_RETURN_IF_FAILED(stream.read_ascii_uint16(_columns));
        _stage = 14;
        // fall through
    case 14: {
        uint8_t comma;
        WT_RETURN_IF_FAILED(stream.read_byte(comma));
        if (comma != ',')
            return WT_Result::Corrupt_Data;
        _stage = 15;
    }
        // fall through
    case 15:
        WT_RETURN_IF_FAILED(stream.read_ascii_uint16(_rows));
        _stage = 16;
        // fall through
    case 16:
        WT_RETURN_IF_FAILED(stream.read_ascii_point(_min));
        _stage = 17;
        // fall through
    case 17:
        WT_RETURN_IF_FAILED(stream.read_ascii_point(_max));
        _map_size_field = 1;
        // Without a map in the opcode the read goes straight to the data. Otherwise the map's size
        // comes first for a kind that writes it, and the map's own opcode for the other.
        _stage = !_kind.has_color_map(_format) ? 21 : _kind.writes_map_size ? 18 : 19;
        // fall through
    case 18:
        // The cases fall through, so stages 18 to 20 test _stage again to let a skipped part pass:
        // a jump to 21 runs through all three without reading.
        if (_stage == 18) {
            WT_RETURN_IF_FAILED(stream.read_ascii_integer(_map_size_field));
            // The size is only tested for zero, which means that no map follows. The table is not
            // checked against it.
            _stage = _map_size_field != 0 ? 19 : 21;
        }
        // fall through
    case 19:
        if (_stage == 19) {
            WT_RETURN_IF_FAILED(_map_opcode.get_opcode(stream));
            if (_map_opcode.type() != WT_Opcode::Extended_ASCII || !_map_opcode.token_is("(ColorMap"))
                return WT_Result::Corrupt_Data;
            _color_map = empty_color_map();
            _stage = 20;
        }
        // fall through
    case 20:
        if (_stage == 20) {
            WT_RETURN_IF_FAILED(_color_map->materialize_table(stream, false, true));
            _stage = 21;
        }
        // fall through
    case 21:
        // Both steps can share a stage, because skipping whitespace again after a wait does no
        // harm.
        WT_RETURN_IF_FAILED(stream.skip_whitespace());
        WT_RETURN_IF_FAILED(wt_read_paren(stream, '('));
        _stage = 22;
        // fall through
    case 22:
        WT_RETURN_IF_FAILED(stream.read_ascii_integer(_claimed_size));
        WT_RETURN_IF_FAILED(check_data_size());
        _stage = 23;
        // fall through
    case 23:
        WT_RETURN_IF_FAILED(read_data(stream, true));
        _stage = 24;
        // fall through
    case 24:
        return opcode.skip_past_matching_paren(stream);
    default:
        return WT_Result::Internal_Error;
    }
}

WT_Result WT_Image_Base::write(WT_Stream& stream, uint8_t format, int32_t data_size, const uint8_t* data,
                               uint32_t required) const
{
    // The attributes have to be on the stream before the opcode that is drawn with them.
    WT_RETURN_IF_FAILED(stream.desired_rendition().sync(stream, required));
    WT_Point min = _min;
    WT_Point max = _max;
    // Corners already transformed, by a read or by a call of transform, are written as they are.
    // For the rest copies are transformed, so the image does not change and can be written again.
    if (stream.options().apply_transform && !_transformed) {
        try {
            transform_corners(min, max, stream.options().transform);
        } catch (WT_Result thrown) {
            return thrown;
        }
    }
    if (stream.options().allow_binary_data)
        return write_binary(stream, format, data_size, data, min, max);
    return write_ascii(stream, format, data_size, data, min, max);
}

WT_Result WT_Image_Base::write_binary(WT_Stream& stream, uint8_t format, int32_t data_size, const uint8_t* data,
                                      const WT_Point& min, const WT_Point& max) const
{
    // Goes by the format being written, not the one held: a bitonal image arrives here as group 3X
    // and takes its map along.
    const WT_Color_Map* map = _kind.has_color_map(format) ? _color_map.get() : nullptr;
    // The count byte holds 1 to 256 entries.
    if (map && (map->size() < 1 || map->size() > 256))
        return WT_Result::Internal_Error;
    int64_t map_size = map ? 4 * int64_t(map->size()) + 1 : 0;
    // The 31 counts what follows the size field besides map and data: format 2, fixed header
    // fields 24, data size 4 and the closing brace 1. With 100 bytes of data and 256 colours the
    // size is 100 + 1025 + 31 = 1156.
    int64_t size = int64_t(data_size) + map_size + 31;
    if (size > INT32_MAX)
        return WT_Result::Internal_Error;

    uint8_t header[33];
    header[0] = '{';
    put_32(header + 1, int32_t(size));
    header[5] = format;
    header[6] = 0;
    header[7] = uint8_t(_columns);
    header[8] = uint8_t(_columns >> 8);
    header[9] = uint8_t(_rows);
    header[10] = uint8_t(_rows >> 8);
    // Minimum before maximum, in the order in which the reader resolves them.
    WT_Point low = stream.relative_to_current_point(min);
    WT_Point high = stream.relative_to_current_point(max);
    put_32(header + 11, low.x);
    put_32(header + 15, low.y);
    put_32(header + 19, high.x);
    put_32(header + 23, high.y);
    put_32(header + 27, _identifier);
    // These 31 bytes are a different sum from the one in the size: brace 1, size 4, format 2,
    // columns and rows 4, corners 16 and identifier 4.
    WT_RETURN_IF_FAILED(stream.write(31, header));
    if (map)
        WT_RETURN_IF_FAILED(map->serialize_table(stream, true));
    WT_RETURN_IF_FAILED(stream.write_int32(data_size));
    if (format == RGBA) {
        std::vector<uint8_t> pixels;
        try {
            // The exchange is done on a copy, since the data may belong to the caller and is const
            // here.
            pixels.assign(data, data + data_size);
        } catch (const std::bad_alloc&) {
            return WT_Result::Out_Of_Memory;
        }
        if (stream.options().target_version > 32)
            swap_red_and_blue(pixels.data(), pixels.size() / 4);
        WT_RETURN_IF_FAILED(stream.write(pixels.size(), pixels.data()));
    } else {
        WT_RETURN_IF_FAILED(stream.write(size_t(data_size), data));
    }
    return stream.write_byte('}');
}

WT_Result WT_Image_Base::write_ascii(WT_Stream& stream, uint8_t format, int32_t data_size, const uint8_t* data,
                                     const WT_Point& min, const WT_Point& max) const
{
    const WT_Color_Map* map = _kind.has_color_map(format) ? _color_map.get() : nullptr;
    if (map && map->size() > WT_Color_Map::Max_Size)
        return WT_Result::Internal_Error;
    WT_RETURN_IF_FAILED(stream.write_continuation_line());
    WT_RETURN_IF_FAILED(stream.write_text(_kind.opcode_name));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_quoted_text(format_name(format), true));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(_identifier));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    // A point serves to write the "columns,rows" pair, which the reader takes apart in stages 13
    // to 15.
    WT_RETURN_IF_FAILED(stream.write_ascii_point(WT_Point(_columns, _rows)));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_ascii_point(min));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_ascii_point(max));
    if (map) {
        if (_kind.writes_map_size) {
            WT_RETURN_IF_FAILED(stream.write_text(" "));
            // The same sum as in the binary form, count byte included: 9 for two colours.
            WT_RETURN_IF_FAILED(stream.write_ascii_integer(4 * map->size() + 1));
        }
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(stream.write_new_line());
        WT_RETURN_IF_FAILED(stream.write_text("(ColorMap "));
        WT_RETURN_IF_FAILED(map->serialize_table(stream, false));
        WT_RETURN_IF_FAILED(stream.write_text(")"));
    }
    WT_RETURN_IF_FAILED(stream.write_text(" ("));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(data_size));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    // RGBA pixels go out in the order they are held. The ASCII reader does not exchange bytes
    // either, so the two agree.
    WT_RETURN_IF_FAILED(stream.write_hex(size_t(data_size), data));
    // The first parenthesis closes the data, the second the opcode.
    return stream.write_text("))");
}
