#ifndef Y2D_NAMEDVIEWLIST_H
#define Y2D_NAMEDVIEWLIST_H

#include "y2d/info/NamedView.h"
#include "y2d/stream/Object.h"

// The named views of a drawing, in the order added; the list owns copies.
// It is written view by view and never read as one opcode.
class WT_Named_View_List : public WT_Object, public WT_Item_List {
public:
    static constexpr int32_t Object_Id = 43;

    WT_Named_View_List() = default;
    WT_Named_View_List(const WT_Named_View_List& other);
    // Empties the list, then appends copies of the other's views in order.
    WT_Named_View_List& operator=(const WT_Named_View_List& other);

    // Appends a copy. Throws Out_Of_Memory.
    void add(const WT_Named_View& view);
    // The first view of that name (case-sensitive), or none.
    WT_Named_View* find(const WT_Stream_String& name) const;

    WT_Object_Type object_type() const override { return WT_Object_Type::Drawing_Info; }
    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Every view in order; nothing for an empty list.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
};

#endif
