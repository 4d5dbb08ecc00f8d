#ifndef Y2D_EMBEDDEDFONT_H
#define Y2D_EMBEDDEDFONT_H

#include "y2d/stream/Object.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A font file carried through the stream unread, with two texts and three
// codes that describe it. Binary: "{", the size, code 318, the flags, the
// two codes, then the two texts and the font, each an int32 count and its
// bytes, "}". ASCII: "(Embedded_Font flags code code count text count text
// (count hexadecimal-font))", the texts' bytes as they are.
class WT_Embedded_Font : public WT_Object {
public:
    static constexpr int32_t Object_Id = 18;
    static constexpr uint16_t Binary_Code = 318;

    WT_Embedded_Font() = default;
    WT_Embedded_Font(int32_t flags, uint8_t first_code, uint8_t second_code, const std::vector<uint8_t>& first_text,
                     const std::vector<uint8_t>& second_text, const std::vector<uint8_t>& data)
        : _flags(flags), _first_code(first_code), _second_code(second_code), _first_text(first_text),
          _second_text(second_text), _data(data)
    {
    }

    // Only a font whose low 8 bits of flags are not all 0 is written.
    int32_t flags() const { return _flags; }
    // 1 to 4 in a font that can be written.
    uint8_t first_code() const { return _first_code; }
    // 1 to 3 in a font that can be written.
    uint8_t second_code() const { return _second_code; }
    const std::vector<uint8_t>& first_text() const { return _first_text; }
    const std::vector<uint8_t>& second_text() const { return _second_text; }
    // The font file.
    const std::vector<uint8_t>& data() const { return _data; }

    WT_Object_Type object_type() const override { return WT_Object_Type::Stream_Structure; }
    int32_t object_id() const override { return Object_Id; }
    // The codes are not checked. Counts are checked against what a binary
    // opcode holds before anything is kept, and the bytes are kept as they
    // arrive.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Internal_Error for a font that cannot be written, with nothing written.
    WT_Result serialize(WT_Stream& stream) const override;
    // By the operand's layout: the texts may hold any byte.
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;

private:
    WT_Result read_block(const WT_Opcode& opcode, WT_Stream& stream, std::vector<uint8_t>& block);
    WT_Result materialize_binary(const WT_Opcode& opcode, WT_Stream& stream);
    WT_Result materialize_ascii(const WT_Opcode& opcode, WT_Stream& stream);

    int32_t _flags = 0;
    uint8_t _first_code = 0;
    uint8_t _second_code = 0;
    std::vector<uint8_t> _first_text;
    std::vector<uint8_t> _second_text;
    std::vector<uint8_t> _data;

    int32_t _stage = 0;
    int32_t _count = 0;
    size_t _done = 0;
    int64_t _operand_start = 0;
    bool _skipping = false;
};

#endif
