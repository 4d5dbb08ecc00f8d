#ifndef Y2D_LINESTYLEOPTIONS_H
#define Y2D_LINESTYLEOPTIONS_H

#include "y2d/attributes/Option.h"

#include <cstdint>

// The nine options of a line style. Each kind fixes its value type, option
// id, word, bit in the style's option mask and default; one template reads
// and writes them all, each as "(Word value)" on a line of its own. The
// pattern scale also serves the fill patterns, where it is written
// "(FillPatternScale value)".

#define WT_LINE_STYLE_OPTION_KIND(Kind, ValueType, Id, Bit, Word, Default)   \
    struct Kind {                                                            \
        using Value = ValueType;                                             \
        static constexpr int32_t Option_Id = Id;                             \
        static constexpr uint16_t Option_Bit = Bit;                          \
        static constexpr const char* Word_Token = Word;                      \
        static constexpr Value default_value() { return Default; }           \
    };

WT_LINE_STYLE_OPTION_KIND(WT_Adapt_Patterns_Kind, bool, 1, 0x001, "(AdaptPatterns", false)
WT_LINE_STYLE_OPTION_KIND(WT_Pattern_Scale_Kind, double, 2, 0x100, "(LinePatternScale", 0.0)
WT_LINE_STYLE_OPTION_KIND(WT_Line_Join_Kind, int32_t, 3, 0x010, "(LineJoin", 0)
WT_LINE_STYLE_OPTION_KIND(WT_Dash_Start_Cap_Kind, int32_t, 4, 0x004, "(DashStartCap", 0)
WT_LINE_STYLE_OPTION_KIND(WT_Dash_End_Cap_Kind, int32_t, 5, 0x002, "(DashEndCap", 0)
WT_LINE_STYLE_OPTION_KIND(WT_Line_Start_Cap_Kind, int32_t, 6, 0x020, "(LineStartCap", 0)
WT_LINE_STYLE_OPTION_KIND(WT_Line_End_Cap_Kind, int32_t, 7, 0x008, "(LineEndCap", 0)
WT_LINE_STYLE_OPTION_KIND(WT_Miter_Angle_Kind, uint16_t, 8, 0x040, "(MiterAngle", 10)
WT_LINE_STYLE_OPTION_KIND(WT_Miter_Length_Kind, uint16_t, 9, 0x080, "(MiterLength", 6)
#undef WT_LINE_STYLE_OPTION_KIND

// The word a fill pattern writes its scale under.
constexpr const char* WT_Fill_Pattern_Scale_Word = "(FillPatternScale";

template <typename Kind>
class WT_Line_Style_Option : public WT_Kind_Option<Kind> {
    using Base = WT_Kind_Option<Kind>;

public:
    using Value = typename Base::Value;
    static constexpr int32_t Object_Id = 47;

    WT_Line_Style_Option() = default;
    explicit WT_Line_Style_Option(const Value& value) : Base(value) {}
    WT_Line_Style_Option(const WT_Line_Style_Option& other) = default;
    // Also the option being assigned to starts its read over.
    WT_Line_Style_Option& operator=(const WT_Line_Style_Option& other)
    {
        Base::operator=(other);
        _stage = 0;
        return *this;
    }

    int32_t object_id() const override { return Object_Id; }
    using WT_Option::materialize;
    using WT_Option::serialize;
    // The value after the option's word, then the rest up to its ")". An
    // unknown word where a word is due is corrupt data.
    WT_Result materialize(WT_Object& owner, WT_Optioncode& optioncode, WT_Stream& stream) override;
    // A join or cap outside 0 to 3, or a scale without a decimal form, answers
    // Internal_Error and writes nothing.
    WT_Result serialize(const WT_Object& owner, WT_Stream& stream) const override;
    bool writable() const;

private:
    using Base::_stage;
    using Base::_value;
};

using WT_Line_Style_Adapt_Patterns = WT_Line_Style_Option<WT_Adapt_Patterns_Kind>;
using WT_Line_Style_Pattern_Scale = WT_Line_Style_Option<WT_Pattern_Scale_Kind>;
using WT_Line_Style_Line_Join = WT_Line_Style_Option<WT_Line_Join_Kind>;
using WT_Line_Style_Dash_Start_Cap = WT_Line_Style_Option<WT_Dash_Start_Cap_Kind>;
using WT_Line_Style_Dash_End_Cap = WT_Line_Style_Option<WT_Dash_End_Cap_Kind>;
using WT_Line_Style_Line_Start_Cap = WT_Line_Style_Option<WT_Line_Start_Cap_Kind>;
using WT_Line_Style_Line_End_Cap = WT_Line_Style_Option<WT_Line_End_Cap_Kind>;
using WT_Line_Style_Miter_Angle = WT_Line_Style_Option<WT_Miter_Angle_Kind>;
using WT_Line_Style_Miter_Length = WT_Line_Style_Option<WT_Miter_Length_Kind>;

// The options defined in LineStyleOptions.cpp.
extern template class WT_Line_Style_Option<WT_Adapt_Patterns_Kind>;
extern template class WT_Line_Style_Option<WT_Pattern_Scale_Kind>;
extern template class WT_Line_Style_Option<WT_Line_Join_Kind>;
extern template class WT_Line_Style_Option<WT_Dash_Start_Cap_Kind>;
extern template class WT_Line_Style_Option<WT_Dash_End_Cap_Kind>;
extern template class WT_Line_Style_Option<WT_Line_Start_Cap_Kind>;
extern template class WT_Line_Style_Option<WT_Line_End_Cap_Kind>;
extern template class WT_Line_Style_Option<WT_Miter_Angle_Kind>;
extern template class WT_Line_Style_Option<WT_Miter_Length_Kind>;

#endif
