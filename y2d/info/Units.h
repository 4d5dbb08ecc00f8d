#ifndef Y2D_UNITS_H
#define Y2D_UNITS_H

#include "y2d/stream/Object.h"
#include "y2d/values/Matrices.h"
#include "y2d/values/StreamString.h"

// The drawing's units: their name and the transform from drawing
// coordinates to them. Written as "(Units name ((...)...))", ASCII in every
// output; read into the current rendition's drawing metadata.
class WT_Units : public WT_Object {
public:
    static constexpr int32_t Object_Id = 62;

    WT_Units() = default;
    WT_Units(const WT_Stream_String& name, const WT_Transform_4x4& transform);
    WT_Units(const WT_Units& other);
    WT_Units& operator=(const WT_Units& other);
    // Equal names and equal transforms.
    bool operator==(const WT_Units& other) const;
    bool operator!=(const WT_Units& other) const { return !(*this == other); }

    const WT_Stream_String& units_name() const { return _units_name; }
    void set_units_name(const WT_Stream_String& name) { _units_name = name; }
    const WT_Transform_4x4& transform() const { return _transform; }
    void set_transform(const WT_Transform_4x4& transform) { _transform = transform; }

    WT_Object_Type object_type() const override { return WT_Object_Type::Drawing_Info; }
    int32_t object_id() const override { return Object_Id; }
    // Any opcode form: white space, the name, the matrix, the closing ")".
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // With the stream transform applied, its translation and scales go into
    // the matrix written, and its rotation too when units are transformed.
    WT_Result serialize(WT_Stream& stream) const override;

    // Marks the units defined in the current rendition's metadata and
    // stores them there.
    static WT_Result default_action(WT_Units& units, WT_Stream& stream);

private:
    WT_Stream_String _units_name;
    WT_Transform_4x4 _transform;
    int32_t _stage = 0;
};

#endif
