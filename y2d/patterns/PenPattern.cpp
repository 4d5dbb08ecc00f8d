/*
 * Reads, writes and compares a pen pattern: an id, a parameter for ids up to Last_With_Parameter,
 * and an optional color map. Reading is a loop over stages, with the stage and the half-read map
 * kept in the object so that a later call resumes where data ran out. Writing picks the binary or
 * ASCII form from the stream's options and the map's size. The map is either owned, and then
 * copied along with the pattern, or shared; _owns_color_map tells which, and is true only while a
 * map is held.
 */
#include "y2d/patterns/PenPattern.h"

#include "y2d/attributes/AttributeProtocol.h"

#include <new>

namespace {

// Reading stages: 0 a new read, 1 the id, 2 the parameter, 3 the map flag,
// 4 the map's opcode, 5 the map, 8 the end of the opcode.
enum Stage : int32_t {
    Start = 0,
    Id = 1,
    Parameter = 2,
    Flag = 3,
    Map_Opcode = 4,
    Map = 5,
    Closing = 8,
};

// Turns a failed allocation into a thrown WT_Result, so callers of set_color_map and of the copy
// operations have to expect that type rather than std::bad_alloc.
std::shared_ptr<WT_Color_Map> copy_of(const WT_Color_Map& map)
{
    try {
        return std::make_shared<WT_Color_Map>(map);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

// Decides whether the binary form can be used: no map at all, or one of 1 to 256 colors. An empty
// or larger map makes serialize fall back to ASCII.
bool binary_map(const WT_Color_Map* map)
{
    return !map || (map->size() >= 1 && map->size() <= 256);
}

} // namespace

WT_Pen_Pattern::WT_Pen_Pattern(int32_t pen_pattern_id, uint32_t pattern_parameter)
{
    set(pen_pattern_id, pattern_parameter);
}

WT_Pen_Pattern::WT_Pen_Pattern(const WT_Pen_Pattern& other) : WT_Attribute(other)
{
    *this = other;
}

WT_Pen_Pattern& WT_Pen_Pattern::operator=(const WT_Pen_Pattern& other)
{
    // Assigning to itself must not get further, as it would throw away a read in progress.
    if (this == &other)
        return *this;
    WT_Attribute::operator=(other);
    _pen_pattern_id = other._pen_pattern_id;
    _pattern_parameter = other._pattern_parameter;
    // An owned map is duplicated so that the two patterns stay independent; a shared one, or none,
    // just has its pointer copied.
    _color_map = other._owns_color_map ? copy_of(*other._color_map) : other._color_map;
    _owns_color_map = other._owns_color_map;
    _reading_map.reset();
    _stage = Start;
    return *this;
}

// An id above Last_With_Parameter has no parameter on the wire, so it is held as 0 here, just as a
// read leaves it, and patterns that are written alike compare equal. The id's range is not checked
// until serialize.
void WT_Pen_Pattern::set(int32_t pen_pattern_id, uint32_t pattern_parameter)
{
    _pen_pattern_id = pen_pattern_id;
    _pattern_parameter = pen_pattern_id <= Last_With_Parameter ? pattern_parameter : 0;
}

void WT_Pen_Pattern::set_color_map(const WT_Color_Map& map)
{
    // The copy is complete before the old map is let go, so a failed allocation leaves the pattern
    // as it was.
    _color_map = copy_of(map);
    _owns_color_map = true;
}

// The pattern keeps the caller's map alive without copying it, and copies of this pattern point to
// the same map. A null pointer leaves the pattern without a map.
void WT_Pen_Pattern::share_color_map(std::shared_ptr<const WT_Color_Map> map)
{
    _color_map = std::move(map);
    _owns_color_map = false;
}

void WT_Pen_Pattern::clear_color_map()
{
    _color_map.reset();
    _owns_color_map = false;
}

WT_Result WT_Pen_Pattern::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    bool binary = opcode.type() == WT_Opcode::Extended_Binary;
    if (!binary && opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    try {
        // Each pass handles one stage: a break with Success goes round to the next, and any other
        // result leaves through the test after the switch. Locals do not survive a wait, so
        // whatever a later stage needs is stored in a member.
        for (;;) {
            WT_Result result = WT_Result::Success;
            switch (_stage) {
            case Start:
                clear_color_map();
                // Ids without a parameter skip that stage, so the value of an earlier read has to
                // be cleared here.
                _pattern_parameter = 0;
                _stage = Id;
                break;
            case Id: {
                int32_t id = 0;
                result = binary ? stream.read_int32(id) : stream.read_ascii_integer(id);
                if (result != WT_Result::Success)
                    break;
                if (id < 1 || id > Max_Id) {
                    result = WT_Result::Internal_Error;
                    break;
                }
                _pen_pattern_id = id;
                _stage = id <= Last_With_Parameter ? Parameter : Flag;
                break;
            }
            case Parameter:
                result = binary ? stream.read_int32(_pattern_parameter) : stream.read_ascii_unsigned(_pattern_parameter);
                if (result == WT_Result::Success)
                    _stage = Flag;
                break;
            case Flag: {
                int32_t flag = 0;
                if (binary) {
                    uint8_t byte = 0;
                    result = stream.read_byte(byte);
                    // The binary flag is the character "0" or "1", not the number; any other byte
                    // becomes -1 and is refused below.
                    flag = byte == '1' ? 1 : byte == '0' ? 0 : -1;
                } else {
                    result = stream.read_ascii_integer(flag);
                }
                if (result != WT_Result::Success)
                    break;
                if (flag != 0 && flag != 1) {
                    result = WT_Result::Internal_Error;
                    break;
                }
                if (flag == 1)
                    _reading_map = std::make_shared<WT_Color_Map>(38);
                // Only the ASCII form gives the map an opcode of its own; in binary its table
                // follows the flag directly.
                _stage = flag == 0 ? Closing : binary ? Map : Map_Opcode;
                break;
            }
            case Map_Opcode:
                result = _map_opcode.get_opcode(stream);
                if (result != WT_Result::Success)
                    break;
                if (_map_opcode.type() != WT_Opcode::Extended_ASCII || !_map_opcode.token_is("(ColorMap")) {
                    result = WT_Result::Corrupt_Data;
                    break;
                }
                _stage = Map;
                break;
            case Map:
                result = _reading_map->materialize_table(stream, binary, !binary);
                if (result != WT_Result::Success)
                    break;
                // The map becomes the pattern's only when its table is whole; until then the
                // pattern has none, since Start cleared it.
                _color_map = std::move(_reading_map);
                _owns_color_map = true;
                _stage = Closing;
                break;
            case Closing:
                result = wt_read_operand_close(opcode, stream);
                if (result != WT_Result::Success)
                    break;
                _stage = Start;
                set_materialized(true);
                return WT_Result::Success;
            default:
                result = WT_Result::Internal_Error;
                break;
            }
            if (result != WT_Result::Success) {
                // While data are awaited the half-filled map must stay, because the Map stage goes
                // on filling it.
                if (result != WT_Result::Waiting_For_Data)
                    _reading_map.reset();
                return wt_reader_step(result, _stage);
            }
        }
    } catch (const std::bad_alloc&) {
        _reading_map.reset();
        _stage = Start;
        return WT_Result::Out_Of_Memory;
    }
}

WT_Result WT_Pen_Pattern::process(WT_Stream& stream)
{
    return stream.pen_pattern_action(*this, stream);
}

WT_Result WT_Pen_Pattern::serialize(WT_Stream& stream) const
{
    // These tests come before the preamble, so a pattern that cannot be written puts nothing in
    // the stream.
    if (_pen_pattern_id < 1 || _pen_pattern_id > Max_Id)
        return WT_Result::Internal_Error;
    if (_color_map && _color_map->size() > WT_Color_Map::Max_Size)
        return WT_Result::Internal_Error;
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    if (stream.options().allow_binary_data && binary_map(_color_map.get()))
        return write_binary(stream);
    return write_ascii(stream);
}

WT_Result WT_Pen_Pattern::write_binary(WT_Stream& stream) const
{
    bool with_parameter = _pen_pattern_id <= Last_With_Parameter;
    // The parameter accounts for the 4 bytes between 8 and 12, and a map adds 4 for each color and
    // 1 more. With a parameter and two colors the size is 12 + 9 = 21. It must agree with the
    // writes below, as it goes out ahead of them.
    int32_t size = (with_parameter ? 12 : 8) + (_color_map ? 4 * _color_map->size() + 1 : 0);
    WT_RETURN_IF_FAILED(wt_write_binary_opening(stream, size, Binary_Code));
    WT_RETURN_IF_FAILED(stream.write_int32(_pen_pattern_id));
    if (with_parameter)
        WT_RETURN_IF_FAILED(stream.write_int32(int32_t(_pattern_parameter)));
    WT_RETURN_IF_FAILED(stream.write_byte(_color_map ? '1' : '0'));
    if (_color_map)
        WT_RETURN_IF_FAILED(_color_map->serialize_table(stream, true));
    return stream.write_byte('}');
}

WT_Result WT_Pen_Pattern::write_ascii(WT_Stream& stream) const
{
    bool with_parameter = _pen_pattern_id <= Last_With_Parameter;
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(PenPattern "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(_pen_pattern_id));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    if (with_parameter) {
        WT_RETURN_IF_FAILED(stream.write_ascii_unsigned(_pattern_parameter));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
    }
    WT_RETURN_IF_FAILED(stream.write_text(_color_map ? "1" : "0"));
    // Makes up for the space that follows a parameter: an id without one and without a map ends in
    // "0", two spaces and ")", one with a parameter in "0 )".
    if (!with_parameter)
        WT_RETURN_IF_FAILED(stream.write_text(" "));
    if (_color_map) {
        // The map's own opcode, on a line of its own.
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(stream.write_new_line());
        WT_RETURN_IF_FAILED(stream.write_text("(ColorMap "));
        WT_RETURN_IF_FAILED(_color_map->serialize_table(stream, false));
        WT_RETURN_IF_FAILED(stream.write_text(")"));
    }
    return stream.write_text(" )");
}

WT_Result WT_Pen_Pattern::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_extended_operand(opcode, stream);
}

WT_Result WT_Pen_Pattern::sync(WT_Stream& stream) const
{
    return wt_sync_written_first(*this, stream.rendition().pen_pattern(), stream);
}

// The object id is tested first because the cast relies on it. Maps are compared by content, so an
// owned map equals a shared one with the same colors, and a pattern with a map never equals one
// without.
bool WT_Pen_Pattern::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Pen_Pattern& pattern = static_cast<const WT_Pen_Pattern&>(other);
    if (pattern._pen_pattern_id != _pen_pattern_id || pattern._pattern_parameter != _pattern_parameter ||
        !pattern._color_map != !_color_map)
        return false;
    return !_color_map || *pattern._color_map == *_color_map;
}

WT_Result WT_Pen_Pattern::default_action(WT_Pen_Pattern& pen_pattern, WT_Stream& stream)
{
    // The assignment duplicates an owned map, so the rendition's pattern does not change when the
    // one passed in is read into again.
    stream.rendition().pen_pattern() = pen_pattern;
    return WT_Result::Success;
}
