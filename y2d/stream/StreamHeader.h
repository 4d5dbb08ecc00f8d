#ifndef Y2D_STREAMHEADER_H
#define Y2D_STREAMHEADER_H

#include "y2d/stream/Object.h"

// The twelve-byte header that begins every stream: "(Y2D V" from version
// 6.00 on, "(KVX V" before, then the version as "dd.dd)". Reading it records
// the version in the current rendition's drawing metadata.
class WT_Stream_Header : public WT_Object {
public:
    static constexpr int32_t Object_Id = 16;

    WT_Object_Type object_type() const override { return WT_Object_Type::Stream_Structure; }
    int32_t object_id() const override { return Object_Id; }
    // The six version bytes after the prefix that the opcode reader took.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // The header of the stream's target version (0 to 9999).
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
};

#endif
