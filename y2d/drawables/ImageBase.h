#ifndef Y2D_IMAGEBASE_H
#define Y2D_IMAGEBASE_H

#include "y2d/attributes/ColorMap.h"
#include "y2d/drawables/Drawable.h"
#include "y2d/stream/Opcode.h"

#include <cstdint>
#include <memory>
#include <vector>

// What the two image kinds share: a rectangle of drawing coordinates, a
// size in pixels, a format, an identifier the toolkit carries without
// reading it, an optional colour map and the pixel data.
//
// Binary: "{", the int32 size (data + colour map + 31), the uint16 format,
// columns, rows, the corners (relative: the minimum to the current point,
// the maximum to the minimum), the identifier, the colour map's count byte
// and entries where the format has one, the int32 data size, the data,
// "}". ASCII: "(name 'format' id columns,rows min max [map] (size hex))"
// with absolute corners.
class WT_Image_Base : public WT_Geometry {
public:
    enum Format : uint8_t {
        Bitonal = 2,
        Group3X = 3,
        Indexed = 4,
        Mapped = 5,
        RGB = 6,
        RGBA = 7,
        JPEG = 8,
        Group4 = 9,
        PNG = 12,
        Group4X = 13,
    };
    // Visibility, URL, layer, viewport, block reference and node.
    static constexpr uint32_t Required_Attributes = 0x0024210C;

    WT_Image_Base(const WT_Image_Base&) = delete;
    WT_Image_Base& operator=(const WT_Image_Base&) = delete;

    uint16_t rows() const { return _rows; }
    uint16_t columns() const { return _columns; }
    uint8_t format() const { return _format; }
    int32_t identifier() const { return _identifier; }
    const WT_Color_Map* color_map() const { return _color_map.get(); }
    int32_t data_size() const { return _data_size; }
    // RGBA pixels are held as colour values: blue, green, red, alpha bytes.
    const uint8_t* data() const { return _data; }
    const WT_Point& min_corner() const { return _min; }
    const WT_Point& max_corner() const { return _max; }

    // The name of a format in the ASCII form, or none.
    static const char* format_name(uint8_t format);

    // The stream transform, once; the corners are paired again so that the
    // minimum stays the lower corner. Throws Internal_Error for a rotation
    // that is not a multiple of 90 degrees.
    void transform(const WT_Transform& transform);

    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
    // Both corners, without regard to the line weight.
    void update_bounds(WT_Stream* stream) override;

protected:
    // What tells the kinds apart on the stream.
    struct Kind {
        const char* opcode_name;
        // The formats of the kind, and those of them that carry a colour
        // map in the opcode.
        bool (*carries)(uint8_t format);
        bool (*has_color_map)(uint8_t format);
        // The ASCII form holds the colour map's size before the map.
        bool writes_map_size;
    };

    WT_Image_Base(const Kind& kind, uint8_t format) : _kind(kind), _format(format) {}
    // Without copy the image refers to the caller's data, which must
    // outlive it. The colour map is copied. Throws Internal_Error for a
    // negative size or a size without data, Out_Of_Memory.
    WT_Image_Base(const Kind& kind, uint16_t rows, uint16_t columns, uint8_t format, int32_t identifier,
                  const WT_Color_Map* color_map, int32_t data_size, const uint8_t* data, const WT_Point& min,
                  const WT_Point& max, bool copy);

    // Syncs the attributes of the mask and writes the opcode with the data
    // given, in the format given.
    WT_Result write(WT_Stream& stream, uint8_t format, int32_t data_size, const uint8_t* data,
                    uint32_t required) const;

private:
    const char* kind_format_name(uint8_t format) const
    {
        return _kind.carries(format) ? format_name(format) : nullptr;
    }
    // A fresh colour map to read into. Throws Out_Of_Memory.
    static std::unique_ptr<WT_Color_Map> empty_color_map();
    // The rotation turns the rectangle: the corners are paired again so
    // that the minimum stays the lower one.
    static void transform_corners(WT_Point& min, WT_Point& max, const WT_Transform& transform);
    WT_Result read_binary(const WT_Opcode& opcode, WT_Stream& stream);
    WT_Result read_ascii(const WT_Opcode& opcode, WT_Stream& stream);
    // The data, in pieces, so that memory follows what arrives.
    WT_Result read_data(WT_Stream& stream, bool hex);
    WT_Result check_data_size() const;
    void finish_read(WT_Stream& stream);
    WT_Result write_binary(WT_Stream& stream, uint8_t format, int32_t data_size, const uint8_t* data,
                           const WT_Point& min, const WT_Point& max) const;
    WT_Result write_ascii(WT_Stream& stream, uint8_t format, int32_t data_size, const uint8_t* data,
                          const WT_Point& min, const WT_Point& max) const;

    const Kind& _kind;
    uint16_t _rows = 0;
    uint16_t _columns = 0;
    uint8_t _format;
    int32_t _identifier = 0;
    std::unique_ptr<WT_Color_Map> _color_map;
    int32_t _data_size = 0;
    const uint8_t* _data = nullptr;
    std::vector<uint8_t> _owned_data;
    WT_Point _min;
    WT_Point _max;
    bool _transformed = false;

    // A read in progress.
    int32_t _stage = 0;
    int64_t _budget = 0;
    int32_t _claimed_size = 0;
    int32_t _map_size_field = 0;
    WT_Opcode _map_opcode;
};

#endif
