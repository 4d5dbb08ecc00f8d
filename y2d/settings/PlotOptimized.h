/*
 * Holds one on/off value as a drawing attribute, together with the place a partial read has
 * reached. Setting and construction both reduce the value to one of two bytes, which lets equality
 * compare the stored byte directly.
 */
#ifndef Y2D_PLOTOPTIMIZED_H
#define Y2D_PLOTOPTIMIZED_H

#include "y2d/stream/Object.h"

// Whether the drawing has been optimised for plotting: "(PlotOptimized 1)",
// ASCII in every output.
class WT_Plot_Optimized : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 86;

    explicit WT_Plot_Optimized(bool optimized = false) : _optimized(optimized ? 0xFF : 0) {}

    bool plot_optimized() const { return _optimized != 0; }
    void set(bool optimized) { _optimized = optimized ? 0xFF : 0; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Plot_Optimized& optimized, WT_Stream& stream);

private:
    // Either 0 or 0xFF; storing another nonzero byte would make two values that are both on
    // compare unequal.
    uint8_t _optimized;
    int32_t _stage = 0;
};

#endif
