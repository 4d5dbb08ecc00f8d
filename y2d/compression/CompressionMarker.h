#ifndef Y2D_COMPRESSIONMARKER_H
#define Y2D_COMPRESSIONMARKER_H

#include "y2d/stream/Object.h"

#include <cstdint>

// The opening of a compressed section: "{", a size of 0 and the method's
// code (17 zlib, 16 or 291 the LZ method); the compressed bytes follow, and
// "}" after them. Reading one opens the section through the stream's
// action; a writer opens sections by setting the compression option.
class WT_Compression_Marker : public WT_Object {
public:
    static constexpr int32_t Object_Id = 8;

    explicit WT_Compression_Marker(int32_t code = 17) : _code(code) {}

    int32_t code() const { return _code; }

    WT_Object_Type object_type() const override { return WT_Object_Type::Compression; }
    int32_t object_id() const override { return Object_Id; }
    // Nothing is read: the compressed data follow.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // The moniker of the target version's method.
    WT_Result serialize(WT_Stream& stream) const override;
    // A section cannot be passed over.
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;

    // A marker inside an open section is corrupt data.
    static WT_Result default_action(WT_Compression_Marker& marker, WT_Stream& stream);

private:
    int32_t _code;
};

#endif
