#ifndef Y2D_MARKERGLYPH_H
#define Y2D_MARKERGLYPH_H

#include "y2d/attributes/IntegerAttribute.h"

// The glyph of the polymarkers that follow (streams up to version 6.00):
// "G " and the decimal value in every output; later targets are
// Not_Valid_Here.
class WT_Marker_Glyph : public WT_Integer_Attribute {
public:
    static constexpr int32_t Object_Id = 37;

    explicit WT_Marker_Glyph(int32_t glyph = 0) : WT_Integer_Attribute(glyph) {}

    int32_t glyph() const { return _value; }
    void set(int32_t glyph) { _value = glyph; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;

    static WT_Result default_action(WT_Marker_Glyph& marker_glyph, WT_Stream& stream);
};

#endif
