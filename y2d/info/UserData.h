#ifndef Y2D_USERDATA_H
#define Y2D_USERDATA_H

#include "y2d/stream/Object.h"
#include "y2d/values/CountedData.h"
#include "y2d/values/StreamString.h"

#include <cstdint>
#include <vector>

// An application's own bytes with a description of what they are.
// Binary: "{", the size, code 354, the description, the int32 count, the
// bytes, "}"; ASCII: "(UserData 'description' count hexadecimal-bytes )".
class WT_User_Data : public WT_Object {
public:
    static constexpr int32_t Object_Id = 98;
    static constexpr uint16_t Binary_Code = 354;
    // What precedes the data: visibility, URL, layer, viewport, block
    // reference, pen pattern and node.
    static constexpr uint32_t Required_Attributes = 0x2C210C;

    WT_User_Data() = default;
    WT_User_Data(const WT_Stream_String& description, const std::vector<uint8_t>& data)
        : _description(description), _data(data)
    {
    }

    const WT_Stream_String& description() const { return _description; }
    void set_description(const WT_Stream_String& description) { _description = description; }
    const std::vector<uint8_t>& data() const { return _data.bytes(); }
    void set_data(const std::vector<uint8_t>& data) { _data.set(data); }

    WT_Object_Type object_type() const override { return WT_Object_Type::Stream_Structure; }
    int32_t object_id() const override { return Object_Id; }
    // Counts are checked against what the opcode holds before anything is
    // kept, and the bytes are kept as they arrive.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;

private:
    WT_Stream_String _description;
    WT_Counted_Data _data;
    int32_t _stage = 0;
    int64_t _operand_start = 0;
};

#endif
