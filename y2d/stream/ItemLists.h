#ifndef Y2D_ITEMLISTS_H
#define Y2D_ITEMLISTS_H

#include "y2d/stream/Object.h"

// The writers' first steps, from OperandProtocol.h: declared here because
// the stream holds these lists, and that header includes the stream.
WT_Result wt_write_attribute_preamble(WT_Stream& stream);

// The definitions a stream has met in the file being read or written, so
// that a definition goes into the stream once and is later referred to by
// number. The layer and object node lists are also objects that are never
// read or written as such.
template <int32_t Id>
class WT_Definition_List : public WT_Object, public WT_Item_List {
public:
    static constexpr int32_t Object_Id = Id;

    WT_Object_Type object_type() const override { return WT_Object_Type::Drawing_Info; }
    int32_t object_id() const override { return Id; }
    WT_Result materialize(const WT_Opcode&, WT_Stream&) override { return WT_Result::Internal_Error; }
    WT_Result process(WT_Stream&) override { return WT_Result::Internal_Error; }
    // A list is never written; what precedes any writer still goes out.
    WT_Result serialize(WT_Stream& stream) const override
    {
        WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
        return WT_Result::Internal_Error;
    }
};

#endif
