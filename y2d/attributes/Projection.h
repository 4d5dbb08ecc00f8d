#ifndef Y2D_PROJECTION_H
#define Y2D_PROJECTION_H

#include "y2d/attributes/IntegerAttribute.h"

// How the drawing is fitted to a view: 0 normal, 1 stretch, 2 chop.
// "(Projection stretch)"; a reader does not keep it in the rendition.
class WT_Projection : public WT_Integer_Attribute {
public:
    static constexpr int32_t Object_Id = 55;
    enum Kind : int32_t { Normal = 0, Stretch = 1, Chop = 2 };

    explicit WT_Projection(int32_t projection = 0) : WT_Integer_Attribute(projection) {}

    int32_t projection() const { return _value; }
    void set(int32_t projection) { _value = projection; }

    int32_t object_id() const override { return Object_Id; }
    // A word other than the three is corrupt data; a single byte is
    // followed by the value as 16 bits.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // A value outside 0 to 2 answers Internal_Error.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;

    static WT_Result default_action(WT_Projection& projection, WT_Stream& stream);

private:
    int32_t _stage = 0;
};

#endif
