#ifndef Y2D_GUIDLIST_H
#define Y2D_GUIDLIST_H

#include "y2d/blocks/Guid.h"
#include "y2d/blocks/NestedListReader.h"
#include "y2d/stream/Object.h"
#include "y2d/stream/Opcode.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// GUIDs in order, each a nested GUID opcode. Binary: "{", the size, code
// 360, the int32 count, the GUIDs, "}"; ASCII: "(GuidList count" and the
// GUIDs ")". A read that waits for data resumes at the GUID it stands at.
class WT_Guid_List : public WT_Object {
public:
    static constexpr int32_t Object_Id = 101;
    static constexpr uint16_t Binary_Code = 360;

    WT_Guid_List() = default;
    // The GUIDs only; a copy has no read under way.
    WT_Guid_List(const WT_Guid_List& other) : WT_Object(other), _guids(other._guids) {}
    WT_Guid_List& operator=(const WT_Guid_List& other);

    // Appends a copy. Throws Out_Of_Memory.
    void add(const WT_Guid& guid);
    int32_t count() const { return int32_t(_guids.size()); }
    const WT_Guid& guid(int32_t index) const { return _guids[size_t(index)]; }
    // The length of the whole binary form.
    int32_t binary_size() const { return 12 + 24 * count(); }

    WT_Object_Type object_type() const override { return WT_Object_Type::Stream_Structure; }
    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    // The opcode alone, as an enclosing opcode writes it.
    WT_Result write_form(WT_Stream& stream) const;
    // Binary by the opcode's size, ASCII up to the matching ")".
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    // Whether the opcode just read is a GUID list, in either form.
    static bool is_form_of(const WT_Opcode& opcode);

private:
    std::vector<WT_Guid> _guids;
    WT_Nested_List_Reader _reader;
    WT_Guid _nested;
};

#endif
