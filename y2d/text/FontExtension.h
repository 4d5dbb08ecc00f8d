#ifndef Y2D_FONTEXTENSION_H
#define Y2D_FONTEXTENSION_H

#include "y2d/stream/Object.h"
#include "y2d/values/StreamString.h"

// Two further names that accompany the font. Only in ASCII:
// "(FontExtension 'first' 'second')".
class WT_Font_Extension : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 102;

    WT_Font_Extension() = default;
    WT_Font_Extension(const WT_Stream_String& first_name, const WT_Stream_String& second_name)
        : _first_name(first_name), _second_name(second_name)
    {
    }
    // The names; a read in progress is not carried over.
    WT_Font_Extension(const WT_Font_Extension& other);
    WT_Font_Extension& operator=(const WT_Font_Extension& other);

    const WT_Stream_String& first_name() const { return _first_name; }
    const WT_Stream_String& second_name() const { return _second_name; }
    void set(const WT_Stream_String& first_name, const WT_Stream_String& second_name);

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Both names are quoted, so that empty ones read back.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Font_Extension& font_extension, WT_Stream& stream);

private:
    WT_Stream_String _first_name;
    WT_Stream_String _second_name;
    int32_t _stage = 0;
};

#endif
