/*
 * Keeps two stream strings together as a single attribute, so both are stored, compared and
 * replaced in the rendition as a unit. The names have no setters here.
 */
#ifndef Y2D_FONTEXTENSION_H
#define Y2D_FONTEXTENSION_H

#include "y2d/Object.h"
#include "y2d/StreamString.h"

// Two further names that accompany the font.
class WT_Font_Extension : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 102;

    WT_Font_Extension() = default;

    // Both getters return references into this object, which must outlive their use.
    const WT_Stream_String& first_name() const { return _first_name; }
    const WT_Stream_String& second_name() const { return _second_name; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Font_Extension& font_extension, WT_Stream& stream);

private:
    WT_Stream_String _first_name;
    WT_Stream_String _second_name;
};

#endif
