#ifndef Y2D_USERFILLPATTERN_H
#define Y2D_USERFILLPATTERN_H

#include "y2d/patterns/FillPattern.h"
#include "y2d/patterns/LineStyleOptions.h"
#include "y2d/patterns/PatternForms.h"
#include "y2d/patterns/SharedPatternData.h"
#include "y2d/stream/Object.h"

#include <cstdint>
#include <vector>

// A fill pattern the stream defines itself, named by a 16-bit id (-1 is
// none), alone or with its bitmap and scale. Extended binary opcode 382,
// or "(UserFillPattern id first,second [(FillPatternScale s)] (count hex))".
// Copies share the bitmap.
class WT_User_Fill_Pattern : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 113;
    static constexpr uint16_t Binary_Code = 382;
    using Data = WT_Shared_Pattern_Pointer<WT_Fill_Pattern_Data>;

    explicit WT_User_Fill_Pattern(int16_t pattern_number = -1) : _pattern_number(pattern_number) {}
    // Id and a bitmap of its own. Throws Out_Of_Memory.
    WT_User_Fill_Pattern(int16_t pattern_number, uint16_t first_size, uint16_t second_size, uint32_t byte_count,
                         const uint8_t* bytes);
    // Id, scale and its flag; the bitmap is shared. A read in progress is
    // not carried over.
    WT_User_Fill_Pattern(const WT_User_Fill_Pattern& other);
    WT_User_Fill_Pattern& operator=(const WT_User_Fill_Pattern& other);

    int16_t pattern_number() const { return _pattern_number; }
    void set_pattern_number(int16_t pattern_number) { _pattern_number = pattern_number; }
    double scale() const { return _scale.value(); }
    const WT_Line_Style_Pattern_Scale& scale_option() const { return _scale; }
    bool scale_present() const { return _scale_present; }
    // Sets the scale and marks it present.
    void set_scale(double scale);

    // None, or the bitmap.
    const WT_Fill_Pattern_Data* data() const { return _data.get(); }
    const Data& shared_data() const { return _data; }
    void set_data(const Data& data) { _data = data; }
    // A bitmap of its own. Throws Out_Of_Memory.
    void set_data(uint16_t first_size, uint16_t second_size, uint32_t byte_count, const uint8_t* bytes);
    void clear_data() { _data.reset(); }

    int32_t object_id() const override { return Object_Id; }
    // Extended ASCII or binary. A byte count beyond what a binary opcode's
    // size holds, or an id outside -32767 to 32767 in ASCII, is corrupt
    // data. The binary form leaves the scale's flag as it is.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // In ASCII the scale goes with the bitmap when it is present and
    // differs from the current one; in binary it always does. A bitmap that
    // a binary opcode's size cannot count takes the ASCII form.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    // Written against the current pattern as it was, then made current.
    WT_Result sync(WT_Stream& stream) const override;
    // Id, bitmaps equal or both none, and scales.
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_User_Fill_Pattern& user_fill_pattern, WT_Stream& stream);

private:
    WT_Result read(WT_Stream& stream, bool binary);
    WT_Result read_bytes(WT_Stream& stream, bool hex);
    WT_Result write_binary(WT_Stream& stream, int32_t size) const;
    WT_Result write_ascii(WT_Stream& stream) const;

    int16_t _pattern_number;
    WT_Line_Style_Pattern_Scale _scale;
    bool _scale_present = false;
    Data _data;
    WT_Fill_Pattern_Optioncode _optioncode;

    // Reading: what is left of a binary operand and the bitmap so far.
    int32_t _stage = 0;
    WT_Pattern_Head _head;
    int64_t _remaining = 0;
    uint32_t _byte_total = 0;
    // Bytes read of those the bitmap holds so far; a piece is read whole.
    size_t _bytes_read = 0;
    std::vector<uint8_t> _bytes;
};

#endif
