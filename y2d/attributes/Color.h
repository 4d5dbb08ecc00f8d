#ifndef Y2D_COLOR_H
#define Y2D_COLOR_H

#include "y2d/stream/Object.h"
#include "y2d/stream/Values.h"

class WT_Color_Map;

// The colour of what is drawn next: a direct colour, or an index into the
// colour map in force. A direct colour with a mapping other than none is
// written by index when the desired colour map holds it and the stream asks
// for indexes.
class WT_Color : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 5;
    static constexpr int32_t No_Index = -1;
    enum Mapping : int32_t {
        mapping_none = 0,
        mapping_cube_exact = 1,          // the 6x6x6 cube position when it holds the colour
        mapping_cube_guess = 2,          // the cube position, unchecked
        mapping_cube_or_map_exact = 3,   // else the map's nearest entry when it is the colour
        mapping_cube_or_map_nearest = 4, // else the map's nearest entry
    };

    // Opaque white.
    WT_Color() = default;
    WT_Color(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255, Mapping mapping = mapping_none);
    explicit WT_Color(const WT_Color_Value& rgba, Mapping mapping = mapping_none);
    // The map's entry; an index outside the map throws Not_Valid_Here.
    WT_Color(int32_t index, const WT_Color_Map& map);

    const WT_Color_Value& rgba() const { return _rgba; }
    int32_t index() const { return _index; }
    Mapping mapping() const { return _mapping; }
    void set(const WT_Color_Value& rgba, Mapping mapping = mapping_none);
    // Throws Not_Valid_Here for an index outside the map.
    void set(int32_t index, const WT_Color_Map& map);

    int32_t object_id() const override { return Object_Id; }
    // 0x03 and four bytes, "c" and a byte index, "C" and an ASCII index, or
    // "(Color r,g,b,a)" (a lone ASCII integer there is a map entry, read as
    // a direct colour).
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    // The value and the index; the mapping takes no part.
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Color& color, WT_Stream& stream);

private:
    // The index the mapping finds for the direct colour, or No_Index.
    int32_t mapped_index(const WT_Color_Map& map) const;
    WT_Result read_index(int32_t index, WT_Stream& stream);

    WT_Color_Value _rgba = WT_Color_Value::from_argb(0xFFFFFFFFu);
    int32_t _index = No_Index;
    Mapping _mapping = mapping_none;
    int32_t _stage = 0;
};

#endif
