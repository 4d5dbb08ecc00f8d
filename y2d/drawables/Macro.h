#ifndef Y2D_MACRO_H
#define Y2D_MACRO_H

#include "y2d/attributes/Delineate.h"
#include "y2d/attributes/Fill.h"
#include "y2d/drawables/ObjectList.h"

// The definition of a macro, drawn later by macro draws: "(Macro index
// scale (objects))". The nested objects are kept, not processed, except
// fills and origins, which act while the macro is read: the fill decides
// how the opcodes after it are read, the origin moves the current point.
// The fill in force outside the macro is back when reading stops, however
// it stops. ASCII only, version 6.01 on.
class WT_Macro : public WT_Object_List {
public:
    static constexpr int32_t Object_Id = 104;

    WT_Macro() = default;
    WT_Macro(uint16_t index, int32_t scale) : _index(index), _scale(scale) {}

    uint16_t index() const { return _index; }
    int32_t scale() const { return _scale; }
    void set_index(uint16_t index) { _index = index; }
    void set_scale(int32_t scale) { _scale = scale; }

    WT_Object_Type object_type() const override { return WT_Object_Type::Drawing_Info; }
    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream&) override { return WT_Result::Success; }
    // Not_Valid_Here for target versions up to 6.00. A macro is written
    // with the fill off, and the nested drawables unmerged.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result accept_object(WT_Object& object, WT_Stream& stream) override;

private:
    WT_Result read(const WT_Opcode& opcode, WT_Stream& stream);

    uint16_t _index = 0;
    int32_t _scale = 0;
    int32_t _stage = 0;
    // The fill inside the macro while a read waits for data.
    WT_Fill _inner_fill;
    WT_Delineate _inner_delineate;
};

#endif
