#ifndef Y2D_SIGNDATA_H
#define Y2D_SIGNDATA_H

#include "y2d/blocks/GuidList.h"
#include "y2d/stream/Object.h"
#include "y2d/stream/Opcode.h"
#include "y2d/values/CountedData.h"

#include <cstdint>
#include <vector>

// Signature bytes and the GUIDs of the blocks they refer to, carried
// without being computed or checked; streams below version 6.00 only.
// Binary: "{", the size, code 358, '0' or '1' and the GUID list, the int32
// byte count, the bytes, "}"; ASCII: "(SignData 0" or "(SignData 1" and
// the GUID list, the count, the bytes in hexadecimal, ")".
class WT_Sign_Data : public WT_Object {
public:
    static constexpr int32_t Object_Id = 100;
    static constexpr uint16_t Binary_Code = 358;

    WT_Sign_Data() = default;
    WT_Sign_Data(const WT_Guid_List& guids, const std::vector<uint8_t>& data) : _guid_list(guids), _data(data) {}

    const WT_Guid_List& guid_list() const { return _guid_list; }
    WT_Guid_List& guid_list() { return _guid_list; }
    const std::vector<uint8_t>& data() const { return _data.bytes(); }
    void set_data(const std::vector<uint8_t>& data) { _data.set(data); }

    WT_Object_Type object_type() const override { return WT_Object_Type::Stream_Structure; }
    int32_t object_id() const override { return Object_Id; }
    // The byte count must fit what a binary opcode holds; the bytes are
    // kept as they arrive.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Not_Valid_Here for target versions of 6.00 and later.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;

private:
    WT_Guid_List _guid_list;
    WT_Counted_Data _data;
    int32_t _stage = 0;
    int64_t _operand_end = 0;
    WT_Opcode _nested_opcode;
    bool _nested_read = false;
};

#endif
