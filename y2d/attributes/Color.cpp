/*
 * Holds a colour as a direct value, with an optional index into a colour map, and converts between
 * the two. Reading takes indexes from the current rendition's map, while writing uses the desired
 * rendition's map and syncs it ahead of any index. When a colour has no index of its own, its
 * mapping decides whether writing may look one up. Sync compares with the rendition's colour,
 * which default_action sets.
 */
#include "y2d/attributes/Color.h"

#include "y2d/attributes/AttributeProtocol.h"
#include "y2d/attributes/ColorMap.h"

WT_Color::WT_Color(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, Mapping mapping)
    : _rgba(red, green, blue, alpha), _mapping(mapping)
{
}

WT_Color::WT_Color(const WT_Color_Value& rgba, Mapping mapping) : _rgba(rgba), _mapping(mapping) {}

// Throws Not_Valid_Here, as set does, when the index is outside the map.
WT_Color::WT_Color(int32_t index, const WT_Color_Map& map)
{
    set(index, map);
}

void WT_Color::set(const WT_Color_Value& rgba, Mapping mapping)
{
    _rgba = rgba;
    // The old index need not stand for the new colour, so it is dropped.
    _index = No_Index;
    _mapping = mapping;
}

void WT_Color::set(int32_t index, const WT_Color_Map& map)
{
    // Checked before anything is assigned, so a refused index leaves the colour unchanged. A map
    // of 256 entries takes 0 to 255.
    if (index < 0 || index >= map.size())
        throw WT_Result::Not_Valid_Here;
    _rgba = map.map(index);
    _index = index;
}

// Each channel is scaled to 0 to 5. For red 255, green 128 and blue 0 that gives 5, 3 and 0, so
// the guess is 0 + 6 * 3 + 36 * 5 = 198; the highest possible guess is 215.
int32_t WT_Color::mapped_index(const WT_Color_Map& map) const
{
    // The colour's place in a 6x6x6 cube at the start of the map.
    int32_t guess = (_rgba.blue() * 6 >> 8) + 6 * (_rgba.green() * 6 >> 8) + 36 * (_rgba.red() * 6 >> 8);
    // The size test comes first because a map may have fewer entries than the cube.
    bool guessed = guess < map.size() && map.map(guess) == _rgba;
    switch (_mapping) {
    case mapping_cube_exact:
        return guessed ? guess : No_Index;
    // Returned even when the map's entry there is another colour.
    case mapping_cube_guess:
        return guess;
    case mapping_cube_or_map_exact: {
        if (guessed)
            return guess;
        int32_t nearest = map.nearest_index(WT_Color(_rgba));
        // The nearest entry counts here only if it is exactly this colour; a negative result means
        // there is no entry to compare.
        return nearest >= 0 && map.map(nearest) == _rgba ? nearest : No_Index;
    }
    case mapping_cube_or_map_nearest:
        return guessed ? guess : map.nearest_index(WT_Color(_rgba));
    default:
        return No_Index;
    }
}

WT_Result WT_Color::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_Attribute_State& desired = stream.desired_rendition();
    bool binary = stream.options().allow_binary_data;
    // A local copy: an index found by mapping serves this write alone, so the object still
    // compares as a direct colour in later syncs.
    int32_t index = _index;
    if (_mapping != mapping_none && index == No_Index && stream.options().map_colors_to_index)
        index = mapped_index(desired.color_map());
    // Reached with no index of its own and none found by mapping, so the colour is written
    // directly, in binary or as text.
    if (index == No_Index) {
        if (binary) {
            WT_RETURN_IF_FAILED(stream.write_byte(0x03));
            return stream.write_rgba(_rgba);
        }
        WT_RETURN_IF_FAILED(stream.write_new_line());
        WT_RETURN_IF_FAILED(stream.write_text("(Color "));
        WT_RETURN_IF_FAILED(stream.write_ascii_rgba(_rgba));
        return stream.write_text(")");
    }
    // The map the index refers to goes first.
    WT_RETURN_IF_FAILED(desired.sync(stream, WT_Attribute_State::Color_Map_Bit));
    // Index 200 goes out as the two bytes 'c' and 200, while index 300 is written as "C 300" even
    // in a binary stream.
    if (binary && index >= 0 && index <= 255) {
        uint8_t bytes[2] = {'c', uint8_t(index)};
        return stream.write(2, bytes);
    }
    // The one-byte index cannot hold larger maps' indexes; "C" takes any.
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("C "));
    return stream.write_ascii_integer(index);
}

// Expects an index that is not negative. Unlike set, it accepts one past the end of the map: the
// index is kept and the colour becomes a default value. The colour is looked up now, so the map
// has to be in the rendition already.
WT_Result WT_Color::read_index(int32_t index, WT_Stream& stream)
{
    const WT_Color_Map& map = stream.rendition().color_map();
    _rgba = index < map.size() ? map.map(index) : WT_Color_Value();
    _index = index;
    return WT_Result::Success;
}

WT_Result WT_Color::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte:
        switch (opcode.byte()) {
        case 0x03:
            WT_RETURN_IF_FAILED(stream.read_rgba(_rgba));
            _index = No_Index;
            break;
        case 'C': {
            int32_t index = 0;
            WT_RETURN_IF_FAILED(stream.read_ascii_integer(index));
            // The text form can carry a minus sign, and read_index checks the upper end alone. The
            // byte form below cannot be negative.
            if (index < 0)
                return WT_Result::Corrupt_Data;
            WT_RETURN_IF_FAILED(read_index(index, stream));
            break;
        }
        case 'c': {
            uint8_t index = 0;
            WT_RETURN_IF_FAILED(stream.read_byte(index));
            WT_RETURN_IF_FAILED(read_index(index, stream));
            break;
        }
        default:
            return WT_Result::Wrong_Opcode_Form;
        }
        break;
    case WT_Opcode::Extended_ASCII:
        WT_RETURN_IF_FAILED(wt_read_ascii_value(opcode, stream, _stage, [&] {
            int32_t index = No_Index;
            WT_Color_Value rgba;
            WT_RETURN_IF_FAILED(stream.read_ascii_color(rgba, index, true));
            // Even a map entry named by its index is kept as a direct colour.
            _rgba = rgba;
            _index = No_Index;
            return WT_Result::Success;
        }));
        break;
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
    // Failed reads have returned before this, so the mark stands for a complete operand.
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Color::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() == WT_Opcode::Extended_ASCII)
        return opcode.skip_past_matching_paren(stream);
    // The single-byte forms have no closing parenthesis to look for, so they are skipped by
    // reading them, which overwrites this object's colour.
    if (opcode.type() == WT_Opcode::Single_Byte)
        return materialize(opcode, stream);
    return WT_Result::Wrong_Opcode_Form;
}

WT_Result WT_Color::process(WT_Stream& stream)
{
    return stream.color_action(*this, stream);
}

WT_Result WT_Color::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().color(), stream);
}

bool WT_Color::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Color& color = static_cast<const WT_Color&>(other);
    // The mapping is left out. The same colour with an index and without one is unequal, so sync
    // writes it again in its other form.
    return _rgba == color._rgba && _index == color._index;
}

WT_Result WT_Color::default_action(WT_Color& color, WT_Stream& stream)
{
    stream.rendition().color() = color;
    return WT_Result::Success;
}
