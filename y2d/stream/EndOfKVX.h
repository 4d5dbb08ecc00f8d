#ifndef Y2D_ENDOFKVX_H
#define Y2D_ENDOFKVX_H

#include "y2d/stream/Object.h"

// The trailer "(EndOfKVX)" that ends every stream. Its default action
// answers End_Of_Stream, which ends a reading loop.
class WT_End_Of_KVX : public WT_Object {
public:
    static constexpr int32_t Object_Id = 19;

    WT_Object_Type object_type() const override { return WT_Object_Type::Stream_Structure; }
    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // The pending drawable and the block reference go first; then, in ASCII
    // output, a new line; then "(EndOfKVX)" and CR LF.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
};

#endif
