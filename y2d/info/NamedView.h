#ifndef Y2D_NAMEDVIEW_H
#define Y2D_NAMEDVIEW_H

#include "y2d/stream/Object.h"
#include "y2d/stream/Values.h"
#include "y2d/values/StreamString.h"

#include <memory>

// A rectangle of the drawing with a name, which a view can refer to:
// "(NamedView min-corner max-corner name)", ASCII only. Reading one adds a
// copy to the named-view list of the current rendition.
class WT_Named_View : public WT_Item, public WT_Object {
public:
    static constexpr int32_t Object_Id = 42;

    WT_Named_View() = default;
    WT_Named_View(const WT_Box& box, const WT_Stream_String& name);
    // Copies the box and the name.
    WT_Named_View(const WT_Named_View& other);
    WT_Named_View& operator=(const WT_Named_View& other);
    // Both boxes present and equal, and equal names.
    bool operator==(const WT_Named_View& other) const;

    // None until one is set.
    const WT_Box* box() const { return _box.get(); }
    void set_box(const WT_Box& box);
    const WT_Stream_String& name() const { return _name; }
    void set_name(const WT_Stream_String& name) { _name = name; }

    WT_Object_Type object_type() const override { return WT_Object_Type::Drawing_Info; }
    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Written once; a view without a box is Not_Valid_Here.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;

    static WT_Result default_action(WT_Named_View& view, WT_Stream& stream);

private:
    std::unique_ptr<WT_Box> _box;
    WT_Stream_String _name;
    mutable bool _written = false;
    int32_t _stage = 0;
    WT_Box _read_box;
};

#endif
