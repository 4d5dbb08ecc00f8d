#ifndef Y2D_TRUSTEDFONTLIST_H
#define Y2D_TRUSTEDFONTLIST_H

#include "y2d/stream/Object.h"
#include "y2d/values/StreamString.h"

#include <cstdint>
#include <vector>

// The fonts a reader may use without asking, in order:
// "(TrustedFontList 'Courier'  'Helvetica' )". ASCII only.
class WT_Trusted_Font_List : public WT_Object {
public:
    static constexpr int32_t Object_Id = 44;

    struct Item {
        WT_Stream_String name;
        int32_t value = 0;
    };

    WT_Trusted_Font_List() = default;

    const std::vector<Item>& items() const { return _items; }
    int32_t count() const { return int32_t(_items.size()); }
    // Appends a font at the end. Throws Out_Of_Memory.
    void add(const WT_Stream_String& name);
    void clear() { _items.clear(); }

    WT_Object_Type object_type() const override { return WT_Object_Type::Drawing_Info; }
    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;

private:
    std::vector<Item> _items;
    WT_Stream_String _name_read;
    int32_t _stage = 0;
};

#endif
