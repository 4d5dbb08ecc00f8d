#ifndef Y2D_GOURAUD_H
#define Y2D_GOURAUD_H

#include "y2d/drawables/Drawable.h"
#include "y2d/drawables/GouraudPointSet.h"

// The shaded drawables: a colour at every vertex, blended in between. They
// are written at once, never held back or merged, and bring no colour up
// to date since every vertex carries its own.
class WT_Gouraud_Drawable : public WT_Geometry {
public:
    // The ASCII name and the 32-bit and 16-bit opcode bytes of a kind.
    struct Forms {
        const char* name;
        uint8_t bits_32;
        uint8_t bits_16;
    };

    int32_t count() const { return _vertices.count(); }
    const WT_Point* points() const { return _vertices.points(); }
    const WT_Color_Value* colors() const { return _vertices.colors(); }
    const WT_Gouraud_Point_Set_Data& vertices() const { return _vertices; }

    // The kind's two single-byte forms and its ASCII form.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    // Every vertex, without regard to the line weight.
    void update_bounds(WT_Stream* stream) override;

    // The kinds take these constructors. Throws Out_Of_Memory.
    WT_Gouraud_Drawable() = default;
    WT_Gouraud_Drawable(int32_t count, const WT_Point* points, const WT_Color_Value* colors, bool copy)
        : _vertices(count, points, colors, copy)
    {
    }

protected:
    virtual const Forms& forms() const = 0;
    // Syncs the attributes, the fill switched as asked, and writes the list.
    WT_Result write_vertices(WT_Stream& stream, uint32_t required, bool fill) const;

    WT_Gouraud_Point_Set_Data _vertices;

private:
    // The vertices of an ASCII form are read; the rest up to ")" follows.
    bool _closing = false;
};

// Filled triangles: 'g' (32-bit), 0x07 (16-bit), "(Gouraud ...)". Streams
// before version 6.00 cannot hold one.
class WT_Gouraud_Triangle_Strip : public WT_Gouraud_Drawable {
public:
    static constexpr int32_t Object_Id = 24;
    static constexpr uint32_t Required_Attributes = 0x1E27210C;
    static constexpr Forms Opcodes = {"Gouraud", 'g', 0x07};

    using WT_Gouraud_Drawable::WT_Gouraud_Drawable;

    int32_t object_id() const override { return Object_Id; }
    WT_Result process(WT_Stream& stream) override;
    // Below target version 6.00 nothing at all is written, not even the
    // pending drawable; fewer than three vertices make no triangle.
    WT_Result serialize(WT_Stream& stream) const override;

protected:
    const Forms& forms() const override { return Opcodes; }
};

// A shaded line: 'q' (32-bit), 0x11 (16-bit), "(GourLine ...)".
class WT_Gouraud_Polyline : public WT_Gouraud_Drawable {
public:
    static constexpr int32_t Object_Id = 23;
    static constexpr uint32_t Required_Attributes = 0x002FA53C;
    static constexpr Forms Opcodes = {"GourLine", 'q', 0x11};

    using WT_Gouraud_Drawable::WT_Gouraud_Drawable;

    int32_t object_id() const override { return Object_Id; }
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;

protected:
    const Forms& forms() const override { return Opcodes; }
};

#endif
