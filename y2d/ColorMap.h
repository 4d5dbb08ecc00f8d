#ifndef Y2D_COLORMAP_H
#define Y2D_COLORMAP_H

#include "y2d/Object.h"
#include "y2d/Values.h"

#include <cstddef>
#include <vector>

// The table of colours that colours, backgrounds, images and pen patterns
// refer to by index. A default map has 256 entries and incarnation -1; the
// palette differs below stream version 38.
class WT_Color_Map : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 6;
    static constexpr int32_t Default_Incarnation = -1;
    static constexpr int32_t Reset_Incarnation = -2;

    // The default map of a stream version. Throws Out_Of_Memory.
    explicit WT_Color_Map(int32_t version = 600);
    WT_Color_Map(const WT_Color_Map& other);
    WT_Color_Map& operator=(const WT_Color_Map& other);

    int32_t size() const { return int32_t(_entries.size()); }
    int32_t incarnation() const { return _incarnation; }
    const WT_Color_Value& map(int32_t index) const { return _entries[size_t(index)]; }

    // No entries, incarnation -2.
    void reset();
    // Copies the entries and takes the stream's next incarnation number.
    void set(int32_t count, const WT_Color_Value* entries, WT_Stream& stream);

    int32_t object_id() const override { return Object_Id; }
    // Equal sizes and then equal incarnations or equal entries.
    bool operator==(const WT_Attribute& other) const override;
    WT_Result process(WT_Stream& stream) override;
    // The map's opcode forms come with the colour attributes.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;

private:
    int32_t _incarnation = Default_Incarnation;
    int32_t _stage = 0;
    std::vector<WT_Color_Value> _entries;
};

#endif
