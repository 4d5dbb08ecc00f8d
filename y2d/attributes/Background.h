#ifndef Y2D_BACKGROUND_H
#define Y2D_BACKGROUND_H

#include "y2d/attributes/Color.h"

// The background colour of the drawing, kept in the drawing settings. Only
// streams of target versions below 6.00 carry it: "(Background r,g,b,a)",
// or "(Background index)" when the stream writes colours by index.
class WT_Background : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 3;

    // Opaque black.
    WT_Background() : _color(0, 0, 0, 255) {}
    explicit WT_Background(const WT_Color& color) : _color(color) {}

    WT_Color color() const { return _color; }
    void set(const WT_Color& color) { _color = color; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    // Against the current rendition's drawing settings.
    WT_Result sync(WT_Stream& stream) const override;
    bool operator==(const WT_Attribute& other) const override;

    // Stores the background in the current rendition's drawing settings.
    static WT_Result default_action(WT_Background& background, WT_Stream& stream);

private:
    WT_Color _color;
    int32_t _stage = 0;
};

#endif
