#ifndef Y2D_PENPATOPTIONS_H
#define Y2D_PENPATOPTIONS_H

#include "y2d/stream/Object.h"

// Four flags that the pen patterns of a drawing follow; their meaning is
// the drawing application's. "(PenPat_Options 1 1 1 0 )", ASCII in every
// output.
class WT_PenPat_Options : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 103;

    WT_PenPat_Options(bool first = true, bool second = true, bool third = true, bool fourth = false);

    bool option(int number) const { return _options[number] != 0; }
    void set_option(int number, bool on) { _options[number] = on ? 0xFF : 0; }

    int32_t object_id() const override { return Object_Id; }
    // Once complete, another read answers Internal_Error.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_PenPat_Options& options, WT_Stream& stream);

private:
    uint8_t _options[4];
    int32_t _stage = 0;
};

#endif
