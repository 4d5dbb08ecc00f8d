#ifndef Y2D_GUID_H
#define Y2D_GUID_H

#include "y2d/blocks/BlockProperty.h"

#include <array>
#include <cstdint>

// A 16-byte identifier of a block: Data1 (32 bits), Data2 and Data3 (16
// bits each) and eight bytes. Binary: code 330 and the 16 bytes, the
// numbers little-endian; ASCII: "(Guid data1 data2 data3" and the eight
// bytes in hexadecimal on a line of their own ")". It is a list item too,
// for the GUID list.
class WT_Guid : public WT_Item, public WT_Block_Property {
public:
    static constexpr int32_t Object_Id = 94;
    static constexpr uint16_t Binary_Code = 330;
    typedef std::array<uint8_t, 16> Bytes;

    WT_Guid() = default;
    WT_Guid(uint32_t data1, uint16_t data2, uint16_t data3, const uint8_t* data4);
    // The value only; a copy has no read under way and no list links.
    WT_Guid(const WT_Guid& other);
    WT_Guid& operator=(const WT_Guid& other);

    uint32_t data1() const { return _data1; }
    uint16_t data2() const { return _data2; }
    uint16_t data3() const { return _data3; }
    const uint8_t* data4() const { return _data4; }
    // The 16 bytes as the binary form holds them.
    Bytes guid() const;
    bool operator==(const WT_Guid& other) const { return guid() == other.guid(); }
    bool operator!=(const WT_Guid& other) const { return !(*this == other); }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result write_form(WT_Stream& stream) const override;
    bool same_value(const WT_Block_Property& other) const override;
    uint16_t binary_code() const override { return Binary_Code; }
    const char* ascii_token() const override { return "(Guid"; }

protected:
    int32_t payload_size() const override { return 16; }

private:
    uint32_t _data1 = 0;
    uint16_t _data2 = 0;
    uint16_t _data3 = 0;
    uint8_t _data4[8] = {};
    int32_t _stage = 0;
};

#endif
