#ifndef Y2D_PENPATTERN_H
#define Y2D_PENPATTERN_H

#include "y2d/attributes/ColorMap.h"
#include "y2d/stream/Object.h"
#include "y2d/stream/Opcode.h"

#include <cstdint>
#include <memory>

// One of the numbered pen patterns (1 to 112), 1 by default, with a
// parameter for patterns 1 to 5 and optionally a colour map of its own.
// Extended binary opcode 356, or "(PenPattern id [parameter] flag [map] )".
class WT_Pen_Pattern : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 99;
    static constexpr uint16_t Binary_Code = 356;
    static constexpr int32_t Max_Id = 112;
    // Patterns up to this one carry a parameter.
    static constexpr int32_t Last_With_Parameter = 5;

    // A parameter is kept only for the patterns that carry one.
    explicit WT_Pen_Pattern(int32_t pen_pattern_id = 1, uint32_t pattern_parameter = 0);
    // An owned map is copied, a shared one shared. Throws Out_Of_Memory.
    WT_Pen_Pattern(const WT_Pen_Pattern& other);
    WT_Pen_Pattern& operator=(const WT_Pen_Pattern& other);

    int32_t pen_pattern_id() const { return _pen_pattern_id; }
    uint32_t pattern_parameter() const { return _pattern_parameter; }
    void set(int32_t pen_pattern_id, uint32_t pattern_parameter = 0);

    // None, or the pattern's own colours.
    const WT_Color_Map* color_map() const { return _color_map.get(); }
    bool owns_color_map() const { return _owns_color_map; }
    // A copy of the map, owned. Throws Out_Of_Memory.
    void set_color_map(const WT_Color_Map& map);
    // The caller's map, shared and not owned: copies share it too.
    void share_color_map(std::shared_ptr<const WT_Color_Map> map);
    void clear_color_map();

    int32_t object_id() const override { return Object_Id; }
    // An id outside 1 to 112, or a map flag other than 0 and 1, answers
    // Internal_Error; an embedded opcode that is not a colour map, or a
    // binary form not closed by "}", is corrupt data.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // A map that the binary count cannot hold (none or more than 256
    // entries) takes the ASCII form, which binary streams read too. An id
    // outside 1 to 112 answers Internal_Error.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    // Id, parameter and equal maps or none.
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Pen_Pattern& pen_pattern, WT_Stream& stream);

private:
    WT_Result write_binary(WT_Stream& stream) const;
    WT_Result write_ascii(WT_Stream& stream) const;

    int32_t _pen_pattern_id = 1;
    uint32_t _pattern_parameter = 0;
    std::shared_ptr<const WT_Color_Map> _color_map;
    bool _owns_color_map = false;
    // Reading: the embedded opcode and the map being read.
    WT_Opcode _map_opcode;
    std::shared_ptr<WT_Color_Map> _reading_map;
    int32_t _stage = 0;
};

#endif
