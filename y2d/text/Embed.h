#ifndef Y2D_EMBED_H
#define Y2D_EMBED_H

#include "y2d/stream/Object.h"
#include "y2d/values/StreamString.h"

// A resource the drawing refers to, described by a MIME type with subtype
// and options and three further texts:
// "(Embed 'image/png;options' 'first' 'second' 'third' )". ASCII only.
class WT_Embed : public WT_Object {
public:
    static constexpr int32_t Object_Id = 17;

    WT_Embed() = default;

    WT_Stream_String& mime_type() { return _mime_type; }
    const WT_Stream_String& mime_type() const { return _mime_type; }
    WT_Stream_String& mime_subtype() { return _mime_subtype; }
    const WT_Stream_String& mime_subtype() const { return _mime_subtype; }
    WT_Stream_String& mime_options() { return _mime_options; }
    const WT_Stream_String& mime_options() const { return _mime_options; }
    WT_Stream_String& extra_1() { return _extra_1; }
    const WT_Stream_String& extra_1() const { return _extra_1; }
    WT_Stream_String& extra_2() { return _extra_2; }
    const WT_Stream_String& extra_2() const { return _extra_2; }
    WT_Stream_String& extra_3() { return _extra_3; }
    const WT_Stream_String& extra_3() const { return _extra_3; }

    WT_Object_Type object_type() const override { return WT_Object_Type::Drawing_Info; }
    int32_t object_id() const override { return Object_Id; }
    // The first text is split at its first "/" and the first ";" after it.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Every text is quoted, so that whatever it holds reads back as it was.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;

private:
    void split_mime();

    WT_Stream_String _mime_type;
    WT_Stream_String _mime_subtype;
    WT_Stream_String _mime_options;
    WT_Stream_String _extra_1;
    WT_Stream_String _extra_2;
    WT_Stream_String _extra_3;
    WT_Stream_String _mime_read;
    int32_t _stage = 0;
};

#endif
