#ifndef Y2D_BLOCKREF_H
#define Y2D_BLOCKREF_H

#include "y2d/Object.h"

#include <cstdint>

// The block reference record that applies to what is written next; format
// 346 (Null) by default. It is a list item as well, for the block directory.
class WT_Block_Ref : public WT_Item, public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 96;

    explicit WT_Block_Ref(int32_t format = 346) : _format(format) {}

    int32_t format() const { return _format; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Block_Ref& block_ref, WT_Stream& stream);

private:
    int32_t _format;
};

#endif
