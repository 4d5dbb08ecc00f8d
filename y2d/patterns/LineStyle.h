#ifndef Y2D_LINESTYLE_H
#define Y2D_LINESTYLE_H

#include "y2d/patterns/LineStyleOptions.h"
#include "y2d/stream/Object.h"
#include "y2d/stream/Opcode.h"

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

// Maps the nine option words inside "(LineStyle" to 1 (adapt patterns) ...
// 9 (miter length), 0 for any other word.
class WT_Line_Style_Optioncode : public WT_Optioncode {
protected:
    int32_t option_id_from_token() const override;
};

// How lines are stroked: pattern adaptation and scale, joins, caps and
// miter limits, each marked in the options set when read or set. Only in
// ASCII: "(LineStyle (LineJoin round) ...)"; a style carries the options
// that differ from the style in force, and a reader merges them into it.
class WT_Line_Style : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 33;
    enum Join_Style : int32_t { Miter_Join = 0, Bevel_Join = 1, Round_Join = 2, Diamond_Join = 3 };
    enum Cap_Style : int32_t { Butt_Cap = 0, Square_Cap = 1, Round_Cap = 2, Diamond_Cap = 3 };

    WT_Line_Style() = default;
    // The options and the set; a read in progress is not carried over.
    WT_Line_Style(const WT_Line_Style& other);
    WT_Line_Style& operator=(const WT_Line_Style& other);

    uint16_t options_set() const { return _options_set; }
    template <typename Kind>
    const WT_Line_Style_Option<Kind>& option() const
    {
        return std::get<WT_Line_Style_Option<Kind>>(_options);
    }
    template <typename Kind>
    typename Kind::Value value() const
    {
        return option<Kind>().value();
    }
    // Sets the option and marks it set.
    template <typename Kind>
    void set(typename Kind::Value value)
    {
        std::get<WT_Line_Style_Option<Kind>>(_options).set(value);
        _options_set |= Kind::Option_Bit;
    }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Writes the set options that differ from the current style, and makes
    // them the current ones; nothing when none differs.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    // The set and all nine values.
    bool operator==(const WT_Attribute& other) const override;

    // Merges the options read into the current style.
    static WT_Result default_action(WT_Line_Style& line_style, WT_Stream& stream);

private:
    using Options = std::tuple<WT_Line_Style_Adapt_Patterns, WT_Line_Style_Pattern_Scale, WT_Line_Style_Line_Join,
                               WT_Line_Style_Dash_Start_Cap, WT_Line_Style_Dash_End_Cap,
                               WT_Line_Style_Line_Start_Cap, WT_Line_Style_Line_End_Cap, WT_Line_Style_Miter_Angle,
                               WT_Line_Style_Miter_Length>;
    static constexpr size_t Option_Count = std::tuple_size<Options>::value;

    // Calls visit with the index of every option, in option id order.
    template <typename Visit, size_t... I>
    static void for_each_index(Visit&& visit, std::index_sequence<I...>)
    {
        (visit(std::integral_constant<size_t, I>()), ...);
    }
    template <typename Visit>
    static void for_each_option(Visit&& visit)
    {
        for_each_index(visit, std::make_index_sequence<Option_Count>());
    }

    Options _options;
    uint16_t _options_set = 0;
    WT_Line_Style_Optioncode _optioncode;
    int32_t _option_id = -1;
    int32_t _stage = 0;
};

#endif
