#ifndef Y2D_FILLPATTERN_H
#define Y2D_FILLPATTERN_H

#include "y2d/patterns/LineStyleOptions.h"
#include "y2d/stream/Object.h"
#include "y2d/stream/Opcode.h"

#include <cstdint>

// Maps "(FillPatternScale" to 1, any other word to 0.
class WT_Fill_Pattern_Optioncode : public WT_Optioncode {
protected:
    int32_t option_id_from_token() const override;
};

// One of the named fill patterns, 1 (solid) by default, with an optional
// scale. Only in ASCII: "(FillPattern name (FillPatternScale s))".
class WT_Fill_Pattern : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 21;
    static constexpr int32_t Count = 11;
    enum Pattern_ID : int32_t {
        Solid = 1,
        Checkerboard = 2,
        Crosshatch = 3,
        Diamonds = 4,
        Horizontal_Bars = 5,
        Slant_Left = 6,
        Slant_Right = 7,
        Square_Dots = 8,
        Vertical_Bars = 9,
        User_Defined = 10,
    };
    // Bit of the options set: the scale was read or set.
    static constexpr int32_t Scale_Bit = 0x1;

    explicit WT_Fill_Pattern(int32_t pattern_id = Solid) : _pattern_id(pattern_id) {}
    // Id, scale and options set; a read in progress is not carried over.
    WT_Fill_Pattern(const WT_Fill_Pattern& other);
    WT_Fill_Pattern& operator=(const WT_Fill_Pattern& other);

    int32_t pattern_id() const { return _pattern_id; }
    void set(int32_t pattern_id) { _pattern_id = pattern_id; }
    double scale() const { return _scale.value(); }
    const WT_Line_Style_Pattern_Scale& scale_option() const { return _scale; }
    // Sets the scale and marks it set.
    void set_scale(double scale);
    int32_t options_set() const { return _options_set; }
    // The name written for an id, none outside 0 to 10.
    static const char* name(int32_t pattern_id);

    int32_t object_id() const override { return Object_Id; }
    // A name not in the table is solid; an option other than the scale
    // answers Internal_Error.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // The scale goes with it only when it differs from the current one; the
    // pattern becomes the current one. An id outside 0 to 10 answers
    // Internal_Error.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    // The options set, the scale and the id.
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Fill_Pattern& fill_pattern, WT_Stream& stream);

private:
    int32_t _pattern_id;
    WT_Line_Style_Pattern_Scale _scale;
    int32_t _options_set = 0;
    WT_Fill_Pattern_Optioncode _optioncode;
    int32_t _stage = 0;
};

#endif
