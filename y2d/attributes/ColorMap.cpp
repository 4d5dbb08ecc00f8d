/*
 * Holds the colour table and moves it between the stream, the current rendition and its own
 * storage. A map either points at a shared default palette or owns its entries, and size() and
 * entries() hide which. Reading runs from materialize through materialize_table, which can stop
 * and resume by its stage, and process then hands the map to the stream's action. Writing runs
 * from sync, which compares with the rendition's map, through serialize to serialize_table. Each
 * new set of entries takes a fresh incarnation number from the stream, which lets comparison skip
 * the entries when the numbers match.
 */
#include "y2d/attributes/ColorMap.h"

#include "y2d/attributes/Background.h"
#include "y2d/attributes/Color.h"
#include "y2d/stream/OperandProtocol.h"
#include "y2d/values/DefaultPalette.h"

#include <algorithm>
#include <new>

// Only the palette pointer is taken, no entries are copied; while it is not null, size() reports
// 256 whatever _entries holds.
WT_Color_Map::WT_Color_Map(int32_t version) : _default(wt_default_palette_entries(version)) {}

WT_Color_Map::WT_Color_Map(const WT_Color_Map& other)
    : WT_Attribute(other), _incarnation(other._incarnation), _default(other._default)
{
    // Copied in the body and not in the initialiser list, so that a failed allocation can be
    // turned into a WT_Result. The reading stage is not copied: the new map starts at 0.
    try {
        _entries = other._entries;
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

WT_Color_Map& WT_Color_Map::operator=(const WT_Color_Map& other)
{
    if (this == &other)
        return *this;
    // The entries go first, as the one step that can fail; the palette pointer and the incarnation
    // change only after it.
    try {
        _entries = other._entries;
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    _default = other._default;
    _incarnation = other._incarnation;
    _stage = 0;
    return *this;
}

void WT_Color_Map::reset()
{
    // Clearing alone would keep the capacity; the palette pointer must go too, or size() would
    // still be 256.
    _entries.clear();
    _entries.shrink_to_fit();
    _default = nullptr;
    _incarnation = Reset_Incarnation;
    _stage = 0;
}

// A count of zero or less gives an empty map. The palette pointer is cleared after the copy, so a
// default map's own entries() may be passed in.
void WT_Color_Map::set(int32_t count, const WT_Color_Value* entries, WT_Stream& stream)
{
    try {
        // Through a copy: the entries may be this map's own, which assign
        // may not be given.
        std::vector<WT_Color_Value> copy(entries, entries + (count > 0 ? count : 0));
        _entries.swap(copy);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    _default = nullptr;
    _incarnation = stream.next_incarnation();
}

int32_t WT_Color_Map::nearest_index(const WT_Color& color) const
{
    if (size() == 0)
        return -1;
    const WT_Color_Value* table = entries();
    // The colour's own index wins when it still holds the colour, so with equal entries at 3 and 9
    // a colour of index 9 keeps 9, where the search would give 3.
    int32_t own = color.index();
    if (own >= 0 && own < size() && table[own] == color.rgba())
        return own;
    const WT_Color_Value& wanted = color.rgba();
    auto square = [](int difference) { return uint32_t(difference * difference); };
    int32_t best = 0;
    uint32_t best_distance = UINT32_MAX;
    for (int32_t i = 0; i < size(); ++i) {
        const WT_Color_Value& entry = table[i];
        // The squared differences are summed: red off by 3 and green by 4 give 9 + 16 = 25. The
        // largest sum, 4 * 255 * 255 = 260,100, fits easily.
        uint32_t distance = square(entry.alpha() - wanted.alpha()) + square(entry.red() - wanted.red()) +
                            square(entry.green() - wanted.green()) + square(entry.blue() - wanted.blue());
        // Strictly less, so the first of equally near entries stays; a distance of 0 cannot be
        // beaten and ends the search.
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
            if (distance == 0)
                break;
        }
    }
    return best;
}

bool WT_Color_Map::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Color_Map& map = static_cast<const WT_Color_Map&>(other);
    // The sizes must agree before std::equal, which reads size() entries from both tables.
    if (map.size() != size())
        return false;
    return map._incarnation == _incarnation || std::equal(entries(), entries() + size(), map.entries());
}

WT_Result WT_Color_Map::process(WT_Stream& stream)
{
    return stream.color_map_action(*this, stream);
}

WT_Result WT_Color_Map::serialize_table(WT_Stream& stream, bool binary) const
{
    int32_t count = size();
    if (binary) {
        if (count < 1 || count > 256)
            return WT_Result::Internal_Error;
        // 256 wraps to 0 in the byte, which materialize_table turns back into 256; an empty map
        // therefore has no binary form.
        WT_RETURN_IF_FAILED(stream.write_byte(uint8_t(count)));
        return stream.write_rgbas(size_t(count), entries());
    }
    if (count > Max_Size)
        return WT_Result::Internal_Error;
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(count));
    for (int32_t i = 0; i < count; ++i) {
        // Entries 0, 4, 8 and so on start a new line with a tab; the others follow a blank.
        if (i % 4 == 0) {
            WT_RETURN_IF_FAILED(stream.write_new_line());
            WT_RETURN_IF_FAILED(stream.write_text("\t"));
        } else {
            WT_RETURN_IF_FAILED(stream.write_text(" "));
        }
        WT_RETURN_IF_FAILED(stream.write_ascii_rgba(map(i)));
    }
    return WT_Result::Success;
}

// Stages: 0 the count, 1 the entries, 2 the closing "}" or ")".
WT_Result WT_Color_Map::materialize_table(WT_Stream& stream, bool binary, bool closing)
{
    switch (_stage) {
    case 0: {
        int32_t count = 0;
        if (binary) {
            uint8_t byte = 0;
            WT_RETURN_IF_FAILED(wt_reader_step(stream.read_byte(byte), _stage));
            count = byte == 0 ? 256 : byte;
        } else {
            WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_integer(count), _stage));
            // Checked before the allocation, so a corrupt count cannot ask for a huge table. The
            // stage is still 0 here.
            if (count < 0 || count > Max_Size)
                return WT_Result::Corrupt_Data;
        }
        try {
            // The vector's size carries the count into stage 1, since the local count is lost when
            // reading resumes in a later call.
            _entries.assign(size_t(count), WT_Color_Value());
            _default = nullptr;
        } catch (const std::bad_alloc&) {
            return WT_Result::Out_Of_Memory;
        }
        _incarnation = stream.next_incarnation();
        // Taken while the map's own parenthesis is open: at depth 1 the skip in stage 2 runs until
        // the depth is back to 0.
        _closing_depth = stream.paren_depth() - 1;
        _stage = 1;
    }
        // fall through
    case 1:
        WT_RETURN_IF_FAILED(wt_reader_step(binary ? stream.read_rgbas(_entries.size(), _entries.data())
                                        : stream.read_ascii_rgbas(_entries.size(), _entries.data()), _stage));
        _stage = 2;
        // fall through
    case 2:
        if (closing) {
            if (binary) {
                uint8_t byte = 0;
                WT_RETURN_IF_FAILED(wt_reader_step(stream.read_byte(byte), _stage));
                if (byte != '}') {
                    _stage = 0;
                    return WT_Result::Corrupt_Data;
                }
            } else {
                WT_RETURN_IF_FAILED(wt_reader_step(stream.skip_past_matching_paren(_closing_depth), _stage));
            }
        }
        _stage = 0;
        return WT_Result::Success;
    default:
        _stage = 0;
        return WT_Result::Internal_Error;
    }
}

WT_Result WT_Color_Map::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII && opcode.type() != WT_Opcode::Extended_Binary)
        return WT_Result::Wrong_Opcode_Form;
    WT_RETURN_IF_FAILED(materialize_table(stream, opcode.type() == WT_Opcode::Extended_Binary, true));
    set_materialized(true);
    // The oldest streams have no background opcode: the map's first entry
    // is the background. An empty map leaves the background alone.
    if (stream.decimal_revision() < 25 && size() > 0) {
        // WT_Color throws for an index outside the map, so the size test above must come first.
        WT_Background background(WT_Color(0, *this));
        return stream.background_action(background, stream);
    }
    return WT_Result::Success;
}

WT_Result WT_Color_Map::serialize(WT_Stream& stream) const
{
    if (size() > Max_Size)
        return WT_Result::Internal_Error;
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    int32_t count = size();
    if (stream.options().allow_binary_data && count >= 1 && count <= 256) {
        // The length is 4 bytes per entry, plus the count byte, the closing brace and two for the
        // 16-bit code: 1028 for 256 entries.
        WT_RETURN_IF_FAILED(wt_write_binary_opening(stream, 4 * count + 4, 1));
        WT_RETURN_IF_FAILED(serialize_table(stream, true));
        return stream.write_byte('}');
    }
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(ColorMap "));
    WT_RETURN_IF_FAILED(serialize_table(stream, false));
    return stream.write_text(")");
}

WT_Result WT_Color_Map::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_extended_operand(opcode, stream);
}

WT_Result WT_Color_Map::sync(WT_Stream& stream) const
{
    WT_Color_Map& current = stream.rendition().color_map();
    if (*this == current)
        return WT_Result::Success;
    // A map that cannot be written never becomes the current one.
    if (size() > Max_Size)
        return WT_Result::Internal_Error;
    // The rendition's map gets its own copy under a new incarnation, so a later sync of this same
    // map finds it equal by its entries, not by its number.
    current.set(size(), entries(), stream);
    return serialize(stream);
}

WT_Result WT_Color_Map::default_action(WT_Color_Map& map, WT_Stream& stream)
{
    // Plain assignment keeps the incarnation of the map that was read, unlike the set() in sync.
    stream.rendition().color_map() = map;
    return WT_Result::Success;
}
