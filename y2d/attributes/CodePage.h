/*
 * Wraps the integer of WT_Integer_Attribute as a code page number, adding the text form and the
 * link to the rendition.
 */
#ifndef Y2D_CODEPAGE_H
#define Y2D_CODEPAGE_H

#include "y2d/attributes/IntegerAttribute.h"

// The code page of the narrow texts that follow: "(CodePage 1252)" in
// every output.
class WT_Code_Page : public WT_Integer_Attribute {
public:
    static constexpr int32_t Object_Id = 4;

    explicit WT_Code_Page(int32_t number = 1252) : WT_Integer_Attribute(number) {}

    int32_t number() const { return _value; }
    // Changes this object alone; the stream learns of the new number when it is synced.
    void set(int32_t number) { _value = number; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;

    static WT_Result default_action(WT_Code_Page& code_page, WT_Stream& stream);

private:
    // Handed to wt_read_ascii_value by reference, so it outlasts a single materialize call.
    int32_t _stage = 0;
};

#endif
