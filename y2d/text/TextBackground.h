#ifndef Y2D_TEXTBACKGROUND_H
#define Y2D_TEXTBACKGROUND_H

#include "y2d/stream/Object.h"

#include <cstdint>

// What stands behind the texts that follow: 0 none, 1 ghosted, 2 solid,
// with an offset. Extended binary opcode 375 or "(TextBackground Solid 12)".
class WT_Text_Background : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 108;
    static constexpr uint16_t Binary_Code = 375;
    enum Background : int32_t { None = 0, Ghosted = 1, Solid = 2 };

    explicit WT_Text_Background(int32_t background = None, int32_t offset = 0)
        : _background(background), _offset(offset)
    {
    }

    int32_t background() const { return _background; }
    int32_t offset() const { return _offset; }
    void set(int32_t background, int32_t offset)
    {
        _background = background;
        _offset = offset;
    }

    int32_t object_id() const override { return Object_Id; }
    // A word that begins with none of the words, or a byte above 2, reads
    // as none.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Text_Background& text_background, WT_Stream& stream);

private:
    int32_t _background;
    int32_t _offset;
    int32_t _stage = 0;
};

#endif
