#ifndef Y2D_VIEW_H
#define Y2D_VIEW_H

#include "y2d/stream/Object.h"
#include "y2d/stream/Values.h"
#include "y2d/values/StreamString.h"

// The initial view of the drawing: a box, or the name of a named view.
// Written as "(View x,y x,y)" or "(View 'name')", ASCII in every output.
class WT_View : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 65;

    WT_View() = default;
    explicit WT_View(const WT_Box& box) : _box(box) {}
    // Refers to the named view of that name.
    explicit WT_View(const WT_Stream_String& name) : _name(name), _is_named(true) {}

    const WT_Box& view() const { return _box; }
    void set_view(const WT_Box& box) { _box = box; }
    const WT_Stream_String& name() const { return _name; }
    bool is_named() const { return _is_named; }
    void set_name(const WT_Stream_String& name)
    {
        _name = name;
        _is_named = true;
    }

    int32_t object_id() const override { return Object_Id; }
    // A quoted name takes the box of the named view of that name that the
    // stream has read; an empty name keeps the box.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // The box normalised: lower left, then upper right.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    // A named view writes the named view's definition first; one that the
    // desired rendition does not know is Undefined_Named_View.
    WT_Result sync(WT_Stream& stream) const override;
    // The four corner values; the name takes no part.
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_View& view, WT_Stream& stream);

private:
    WT_Box _box;
    WT_Stream_String _name;
    bool _is_named = false;
    int32_t _stage = 0;
};

#endif
