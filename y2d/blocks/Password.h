#ifndef Y2D_PASSWORD_H
#define Y2D_PASSWORD_H

#include "y2d/blocks/BlockProperty.h"

#include <cstdint>

// A block's 32-byte password, carried as the stream holds it: raw bytes in
// both forms, "(Psswd '" the 32 bytes "')" in ASCII. Its bytes may hold
// quotes and parentheses, so it is read and skipped by its own layout.
// The toolkit never shows or logs them; a password goes from memory when
// the object does.
class WT_Password : public WT_Block_Property {
public:
    static constexpr int32_t Object_Id = 93;
    static constexpr uint16_t Binary_Code = 331;
    static constexpr int32_t Size = 32;

    WT_Password();
    // Takes Size bytes.
    explicit WT_Password(const uint8_t* bytes);
    WT_Password(const WT_Password& other);
    WT_Password& operator=(const WT_Password& other);
    ~WT_Password() override;

    const uint8_t* bytes() const { return _bytes; }
    void set(const uint8_t* bytes);
    bool operator==(const WT_Password& other) const;
    bool operator!=(const WT_Password& other) const { return !(*this == other); }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // A password whose first byte is 0 is empty and written as 32 zeros.
    WT_Result write_form(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    bool same_value(const WT_Block_Property& other) const override;
    uint16_t binary_code() const override { return Binary_Code; }
    const char* ascii_token() const override { return "(Psswd"; }

protected:
    int32_t payload_size() const override { return Size; }

private:
    uint8_t _bytes[Size];
    int32_t _stage = 0;
};

#endif
