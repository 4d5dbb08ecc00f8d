#ifndef Y2D_VIEWPORT_H
#define Y2D_VIEWPORT_H

#include "y2d/Contour.h"
#include "y2d/Object.h"
#include "y2d/StreamString.h"

#include <memory>

// Clips the drawables that follow to a named set of contours; without
// contours nothing is clipped.
class WT_Viewport : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 66;

    WT_Viewport() = default;
    WT_Viewport(const WT_Stream_String& name, const WT_Contour& contours);
    // Its own copy of the contours. Throws Out_Of_Memory.
    WT_Viewport(const WT_Viewport& other);
    WT_Viewport& operator=(const WT_Viewport& other);

    const WT_Stream_String& name() const { return _name; }
    // None: no clipping.
    const WT_Contour* contour() const { return _contours.get(); }
    int32_t identity() const { return _identity; }

    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;
    // Equal identities; else equal names and equal contours or none.
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Viewport& viewport, WT_Stream& stream);

private:
    WT_Stream_String _name;
    std::unique_ptr<WT_Contour> _contours;
    int32_t _identity = -1;
};

#endif
