#ifndef Y2D_COLORMAP_H
#define Y2D_COLORMAP_H

#include "y2d/stream/Object.h"
#include "y2d/stream/Values.h"

#include <cstddef>
#include <vector>

class WT_Color;

// The table of colours that colours, backgrounds, images and pen patterns
// refer to by index. A default map has 256 entries and incarnation -1; the
// palette differs below stream version 38. Written as extended binary
// opcode 1 (a count byte, 0 meaning 256, and red, green, blue, alpha per
// entry) or as "(ColorMap count r,g,b,a ...)".
class WT_Color_Map : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 6;
    static constexpr int32_t Default_Incarnation = -1;
    static constexpr int32_t Reset_Incarnation = -2;

    // The default map of a stream version; it shares the palette until it
    // is set or read.
    explicit WT_Color_Map(int32_t version = 600);
    WT_Color_Map(const WT_Color_Map& other);
    WT_Color_Map& operator=(const WT_Color_Map& other);

    // The ASCII form holds no larger count.
    static constexpr int32_t Max_Size = 65535;

    int32_t size() const { return _default ? 256 : int32_t(_entries.size()); }
    int32_t incarnation() const { return _incarnation; }
    const WT_Color_Value& map(int32_t index) const { return entries()[index]; }
    const WT_Color_Value* entries() const { return _default ? _default : _entries.data(); }

    // No entries, incarnation -2.
    void reset();
    // Copies the entries and takes the stream's next incarnation number.
    void set(int32_t count, const WT_Color_Value* entries, WT_Stream& stream);

    // -1 for an empty map; the colour's own index when the entry there is
    // the colour; else the entry nearest in alpha, red, green and blue (the
    // lowest index of equals).
    int32_t nearest_index(const WT_Color& color) const;

    // The body without the opcode. Binary: the count byte and the entries;
    // only 1 to 256 entries have this form. ASCII: the count and the
    // entries, four to a line.
    WT_Result serialize_table(WT_Stream& stream, bool binary) const;
    // Reads the body; with closing, also the "}" (binary) or the rest up to
    // the ")" of the innermost open parenthesis (ASCII). Resumable.
    WT_Result materialize_table(WT_Stream& stream, bool binary, bool closing);

    int32_t object_id() const override { return Object_Id; }
    // Equal sizes and then equal incarnations or equal entries.
    bool operator==(const WT_Attribute& other) const override;
    WT_Result process(WT_Stream& stream) override;
    // Below stream version 25 a map read also sets the background to its
    // first entry.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    // A map that the binary count cannot hold (none, or more than 256
    // entries) is written in its ASCII form, which binary streams read too.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result sync(WT_Stream& stream) const override;

    static WT_Result default_action(WT_Color_Map& map, WT_Stream& stream);

private:
    int32_t _incarnation = Default_Incarnation;
    int32_t _stage = 0;
    int32_t _closing_depth = 0;
    // The default palette in force, or none: then the entries are its own.
    const WT_Color_Value* _default = nullptr;
    std::vector<WT_Color_Value> _entries;
};

#endif
