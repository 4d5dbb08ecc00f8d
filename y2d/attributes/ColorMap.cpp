#include "y2d/attributes/ColorMap.h"

#include "y2d/attributes/AttributeProtocol.h"
#include "y2d/attributes/Background.h"
#include "y2d/attributes/Color.h"

#include <new>

namespace {

struct RGB {
    uint8_t red, green, blue;
};

// Below version 38: primaries, then twenty-four hue families of ten entries
// (five brightness levels, each at full and at half saturation), then greys.
const RGB kOldFirst[10] = {{0, 0, 0},     {255, 0, 0},   {255, 255, 0}, {0, 255, 0},     {0, 255, 255},
                           {0, 0, 255},   {255, 0, 255}, {0, 0, 0},     {128, 128, 128}, {220, 220, 220}};
const RGB kOldHues[240] = {
    {255, 0, 0}, {255, 127, 127}, {221, 0, 0}, {221, 110, 110}, {184, 0, 0},
    {184, 92, 92}, {149, 0, 0}, {149, 74, 74}, {114, 0, 0}, {114, 57, 57},
    {255, 63, 0}, {255, 159, 127}, {221, 55, 0}, {221, 138, 110}, {184, 46, 0},
    {184, 115, 92}, {149, 37, 0}, {149, 93, 74}, {114, 28, 0}, {114, 71, 57},
    {255, 127, 0}, {255, 191, 127}, {221, 110, 0}, {221, 165, 110}, {184, 92, 0},
    {184, 138, 92}, {149, 74, 0}, {149, 112, 74}, {114, 57, 0}, {114, 86, 57},
    {255, 191, 0}, {255, 223, 127}, {221, 165, 0}, {221, 193, 110}, {184, 138, 0},
    {184, 161, 92}, {149, 112, 0}, {149, 131, 74}, {114, 86, 0}, {114, 100, 57},
    {255, 255, 0}, {255, 255, 127}, {221, 221, 0}, {221, 221, 110}, {184, 184, 0},
    {184, 184, 92}, {149, 149, 0}, {149, 149, 74}, {114, 114, 0}, {114, 114, 57},
    {191, 255, 0}, {223, 255, 127}, {165, 221, 0}, {193, 221, 110}, {138, 184, 0},
    {161, 184, 92}, {112, 149, 0}, {131, 149, 74}, {86, 114, 0}, {100, 114, 57},
    {127, 255, 0}, {191, 255, 127}, {110, 221, 0}, {165, 221, 110}, {92, 184, 0},
    {138, 184, 92}, {74, 149, 0}, {112, 149, 74}, {57, 114, 0}, {86, 114, 57},
    {63, 255, 0}, {159, 255, 127}, {55, 221, 0}, {138, 221, 110}, {46, 184, 0},
    {115, 184, 92}, {37, 149, 0}, {93, 149, 74}, {28, 114, 0}, {71, 114, 57},
    {0, 255, 0}, {127, 255, 127}, {0, 221, 0}, {110, 221, 110}, {0, 184, 0},
    {92, 184, 92}, {0, 149, 0}, {74, 149, 74}, {0, 114, 0}, {57, 114, 57},
    {0, 255, 63}, {127, 255, 159}, {0, 221, 55}, {110, 221, 138}, {0, 184, 46},
    {92, 184, 115}, {0, 149, 37}, {74, 149, 93}, {0, 114, 28}, {57, 114, 71},
    {0, 255, 127}, {127, 255, 191}, {0, 221, 110}, {110, 221, 165}, {0, 184, 92},
    {92, 184, 138}, {0, 149, 74}, {74, 149, 112}, {0, 114, 57}, {57, 114, 86},
    {0, 255, 191}, {127, 255, 223}, {0, 221, 165}, {110, 221, 193}, {0, 184, 138},
    {92, 184, 161}, {0, 149, 112}, {74, 149, 131}, {0, 114, 86}, {57, 114, 100},
    {0, 255, 255}, {127, 255, 255}, {0, 221, 221}, {110, 221, 221}, {0, 184, 184},
    {92, 184, 184}, {0, 149, 149}, {74, 149, 149}, {0, 114, 114}, {57, 114, 114},
    {0, 191, 255}, {127, 223, 255}, {0, 165, 221}, {110, 193, 221}, {0, 138, 184},
    {92, 161, 184}, {0, 112, 149}, {74, 131, 149}, {0, 86, 114}, {57, 100, 114},
    {0, 127, 255}, {127, 191, 255}, {0, 110, 221}, {110, 165, 221}, {0, 92, 184},
    {92, 138, 184}, {0, 74, 149}, {74, 112, 149}, {0, 57, 114}, {57, 86, 114},
    {0, 63, 255}, {127, 159, 255}, {0, 55, 221}, {110, 138, 221}, {0, 46, 184},
    {92, 115, 184}, {0, 37, 149}, {74, 93, 149}, {0, 28, 114}, {57, 71, 114},
    {0, 0, 255}, {127, 127, 255}, {0, 0, 221}, {110, 110, 221}, {0, 0, 184},
    {92, 92, 184}, {0, 0, 149}, {74, 74, 149}, {0, 0, 114}, {57, 57, 114},
    {63, 0, 255}, {159, 127, 255}, {55, 0, 221}, {138, 110, 221}, {46, 0, 184},
    {115, 92, 184}, {37, 0, 149}, {93, 74, 149}, {28, 0, 114}, {71, 57, 114},
    {127, 0, 255}, {191, 127, 255}, {110, 0, 221}, {165, 110, 221}, {92, 0, 184},
    {138, 92, 184}, {74, 0, 149}, {112, 74, 149}, {57, 0, 114}, {86, 57, 114},
    {191, 0, 255}, {223, 127, 255}, {165, 0, 221}, {193, 110, 221}, {138, 0, 184},
    {161, 92, 184}, {112, 0, 149}, {131, 74, 149}, {86, 0, 114}, {100, 57, 114},
    {255, 0, 255}, {255, 127, 255}, {221, 0, 221}, {221, 110, 221}, {184, 0, 184},
    {184, 92, 184}, {149, 0, 149}, {149, 74, 149}, {114, 0, 114}, {114, 57, 114},
    {255, 0, 191}, {255, 127, 223}, {221, 0, 165}, {221, 110, 193}, {184, 0, 138},
    {184, 92, 161}, {149, 0, 112}, {149, 74, 131}, {114, 0, 86}, {114, 57, 100},
    {255, 0, 127}, {255, 127, 191}, {221, 0, 110}, {221, 110, 165}, {184, 0, 92},
    {184, 92, 138}, {149, 0, 74}, {149, 74, 112}, {114, 0, 57}, {114, 57, 86},
    {255, 0, 63}, {255, 127, 159}, {221, 0, 55}, {221, 110, 138}, {184, 0, 46},
    {184, 92, 115}, {149, 0, 37}, {149, 74, 93}, {114, 0, 28}, {114, 57, 71},
};
const uint8_t kOldGreys[6] = {84, 118, 152, 186, 220, 255};

// From version 38: the system colours, a 6x6x6 cube, a grey ramp and the
// remaining system colours.
const RGB kFirst[10] = {{0, 0, 0},   {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                        {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
const RGB kLast[10] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
                       {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};

WT_Color_Value opaque(const RGB& rgb)
{
    return WT_Color_Value(rgb.red, rgb.green, rgb.blue, 255);
}

void fill_default(std::vector<WT_Color_Value>& entries, int32_t version)
{
    entries.clear();
    entries.reserve(256);
    if (version < 38) {
        for (const RGB& rgb : kOldFirst)
            entries.push_back(opaque(rgb));
        for (const RGB& rgb : kOldHues)
            entries.push_back(opaque(rgb));
        for (uint8_t grey : kOldGreys)
            entries.push_back(WT_Color_Value(grey, grey, grey, 255));
        return;
    }
    for (const RGB& rgb : kFirst)
        entries.push_back(opaque(rgb));
    for (int red = 0; red < 6; ++red)
        for (int green = 0; green < 6; ++green)
            for (int blue = 0; blue < 6; ++blue)
                entries.push_back(WT_Color_Value(uint8_t(51 * red), uint8_t(51 * green), uint8_t(51 * blue), 255));
    for (int k = 0; k < 20; ++k) {
        uint8_t grey = uint8_t(255 * k / 19);
        entries.push_back(WT_Color_Value(grey, grey, grey, 255));
    }
    for (const RGB& rgb : kLast)
        entries.push_back(opaque(rgb));
}

} // namespace

WT_Color_Map::WT_Color_Map(int32_t version)
{
    try {
        fill_default(_entries, version);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

WT_Color_Map::WT_Color_Map(const WT_Color_Map& other) : WT_Attribute(other), _incarnation(other._incarnation)
{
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
    try {
        _entries = other._entries;
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    _incarnation = other._incarnation;
    _stage = 0;
    return *this;
}

void WT_Color_Map::reset()
{
    _entries.clear();
    _entries.shrink_to_fit();
    _incarnation = Reset_Incarnation;
    _stage = 0;
}

void WT_Color_Map::set(int32_t count, const WT_Color_Value* entries, WT_Stream& stream)
{
    try {
        _entries.assign(entries, entries + (count > 0 ? count : 0));
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    _incarnation = stream.next_incarnation();
}

int32_t WT_Color_Map::nearest_index(const WT_Color& color) const
{
    if (_entries.empty())
        return -1;
    int32_t own = color.index();
    if (own >= 0 && own < size() && _entries[size_t(own)] == color.rgba())
        return own;
    const WT_Color_Value& wanted = color.rgba();
    auto square = [](int difference) { return uint32_t(difference * difference); };
    int32_t best = 0;
    uint32_t best_distance = UINT32_MAX;
    for (size_t i = 0; i < _entries.size(); ++i) {
        const WT_Color_Value& entry = _entries[i];
        uint32_t distance = square(entry.alpha() - wanted.alpha()) + square(entry.red() - wanted.red()) +
                            square(entry.green() - wanted.green()) + square(entry.blue() - wanted.blue());
        if (distance < best_distance) {
            best_distance = distance;
            best = int32_t(i);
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
    if (map.size() != size())
        return false;
    return map._incarnation == _incarnation || map._entries == _entries;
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
        WT_RETURN_IF_FAILED(stream.write_byte(uint8_t(count)));
        return stream.write_rgbas(_entries.size(), _entries.data());
    }
    if (count > Max_Size)
        return WT_Result::Internal_Error;
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(count));
    for (int32_t i = 0; i < count; ++i) {
        if (i % 4 == 0) {
            WT_RETURN_IF_FAILED(stream.write_new_line());
            WT_RETURN_IF_FAILED(stream.write_text("\t"));
        } else {
            WT_RETURN_IF_FAILED(stream.write_text(" "));
        }
        WT_RETURN_IF_FAILED(stream.write_ascii_rgba(_entries[size_t(i)]));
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
            if (count < 0 || count > Max_Size)
                return WT_Result::Corrupt_Data;
        }
        try {
            _entries.assign(size_t(count), WT_Color_Value());
        } catch (const std::bad_alloc&) {
            return WT_Result::Out_Of_Memory;
        }
        _incarnation = stream.next_incarnation();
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
    if (stream.decimal_revision() < 25 && !_entries.empty()) {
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
        WT_RETURN_IF_FAILED(stream.write_byte('{'));
        WT_RETURN_IF_FAILED(stream.write_int32(4 * count + 4));
        WT_RETURN_IF_FAILED(stream.write_int16(1));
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
    current.set(size(), entries(), stream);
    return serialize(stream);
}

WT_Result WT_Color_Map::default_action(WT_Color_Map& map, WT_Stream& stream)
{
    stream.rendition().color_map() = map;
    return WT_Result::Success;
}
