#ifndef Y2D_PLOTINFO_H
#define Y2D_PLOTINFO_H

#include "y2d/stream/Object.h"
#include "y2d/values/Matrices.h"
#include "y2d/values/StreamString.h"

// The paper the drawing was plotted on: its size, the printable area and
// the transform from drawing to paper. Written as "(PlotInfo ...)", ASCII
// in every output; read into the current rendition.
class WT_Plot_Info : public WT_Object {
public:
    static constexpr int32_t Object_Id = 50;
    enum Paper_Units : int32_t { Millimeters = 0, Inches = 1 };

    WT_Plot_Info() = default;
    WT_Plot_Info(const WT_Plot_Info& other);
    WT_Plot_Info& operator=(const WT_Plot_Info& other);

    double paper_width = 11.0;
    double paper_height = 8.5;
    double printable_min_x = 0.25;
    double printable_min_y = 0.25;
    double printable_max_x = 8.25;
    double printable_max_y = 10.75;
    WT_Transform_3x3 paper_transform;
    int32_t paper_units = Inches;
    bool show = false;
    // Degrees, a multiple of 90; the writer writes the stream's rotation.
    int32_t rotation = 0;

    WT_Object_Type object_type() const override { return WT_Object_Type::Drawing_Info; }
    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;

    // Stores the plot info in the current rendition; with legacy plot units,
    // a plot info not in inches is then turned into millimetres itself.
    static WT_Result default_action(WT_Plot_Info& plot_info, WT_Stream& stream);

private:
    void convert_legacy_units();

    int32_t _stage = 0;
    // The word being read, kept across calls that wait for data.
    WT_Stream_String _word;
};

#endif
