#ifndef Y2D_USERHATCHPATTERN_H
#define Y2D_USERHATCHPATTERN_H

#include "y2d/patterns/PatternForms.h"
#include "y2d/patterns/SharedPatternData.h"
#include "y2d/stream/Object.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A hatch pattern the stream defines itself, named by a 16-bit id (-1 is
// none), alone or with its lines. Extended binary opcode 384 with 16.16
// values, or "(UserHatchPattern id first,second count (v v v v [v n d...])...)".
// Copies share the lines.
class WT_User_Hatch_Pattern : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 114;
    static constexpr uint16_t Binary_Code = 384;
    // The binary line count is 16-bit.
    static constexpr uint32_t Max_Lines = 65535;
    using Line = WT_Shared_Pattern_Pointer<WT_Hatch_Pattern_Line>;

    explicit WT_User_Hatch_Pattern(int16_t pattern_number = -1) : _pattern_number(pattern_number) {}
    WT_User_Hatch_Pattern(int16_t pattern_number, uint16_t first_size, uint16_t second_size);
    // Id and sizes; the lines are shared. A read in progress is not carried over.
    WT_User_Hatch_Pattern(const WT_User_Hatch_Pattern& other);
    WT_User_Hatch_Pattern& operator=(const WT_User_Hatch_Pattern& other);

    int16_t pattern_number() const { return _pattern_number; }
    uint16_t first_size() const { return _first_size; }
    uint16_t second_size() const { return _second_size; }
    void set(int16_t pattern_number, uint16_t first_size, uint16_t second_size);

    size_t line_count() const { return _lines.size(); }
    const WT_Hatch_Pattern_Line& line(size_t index) const { return *_lines[index]; }
    const Line& shared_line(size_t index) const { return _lines[index]; }
    // Shares the line; none is ignored.
    void add_line(const Line& line);
    // A new line with a copy of the dashes. Throws Out_Of_Memory.
    void add_line(double value_1, double value_2, double value_3, double value_4, double value_5,
                  uint32_t dash_count, const double* dashes);
    void clear_lines() { _lines.clear(); }

    int32_t object_id() const override { return Object_Id; }
    // Extended ASCII or binary. Counts beyond what a binary opcode's size
    // holds, more than Max_Lines lines or an id outside -32767 to 32767 in
    // ASCII are corrupt data.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Lines that a binary opcode's size cannot count take the ASCII form. A
    // line's fifth value goes with it in ASCII whenever it is not 0, and
    // sizes go with it also without lines.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    // Id, sizes and lines equal in value, in order.
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_User_Hatch_Pattern& user_hatch_pattern, WT_Stream& stream);

private:
    // Sizes without lines are written with a line count of 0, so that
    // they read back.
    bool has_body() const { return !_lines.empty() || _first_size != 0 || _second_size != 0; }
    WT_Result read(WT_Stream& stream, bool binary);
    WT_Result finish_line();
    WT_Result write_binary(WT_Stream& stream, int32_t size) const;
    WT_Result write_ascii(WT_Stream& stream) const;

    int16_t _pattern_number;
    uint16_t _first_size = 0;
    uint16_t _second_size = 0;
    std::vector<Line> _lines;

    // Reading: what is left of a binary operand, the lines to come, and
    // the line being read.
    int32_t _stage = 0;
    WT_Pattern_Head _head;
    int64_t _remaining = 0;
    uint32_t _line_total = 0;
    double _values[5] = {0, 0, 0, 0, 0};
    int32_t _value_index = 0;
    uint32_t _dash_total = 0;
    std::vector<double> _dashes;
};

#endif
