#ifndef Y2D_IMAGE_H
#define Y2D_IMAGE_H

#include "y2d/drawables/ImageBase.h"

// An image of uncompressed, palette, JPEG or group 3X data: extended binary
// codes 2 to 8, "(Image". A bitonal image is never written as such: the
// writer codes it into group 3X first.
class WT_Image : public WT_Image_Base {
public:
    static constexpr int32_t Object_Id = 25;

    WT_Image() : WT_Image_Base(kind(), RGBA) {}
    explicit WT_Image(uint8_t format) : WT_Image_Base(kind(), format) {}
    // See the image base; RGBA data is held as colour values.
    WT_Image(uint16_t rows, uint16_t columns, uint8_t format, int32_t identifier, const WT_Color_Map* color_map,
             int32_t data_size, const uint8_t* data, const WT_Point& min, const WT_Point& max, bool copy)
        : WT_Image_Base(kind(), rows, columns, format, identifier, color_map, data_size, data, min, max, copy)
    {
    }

    int32_t object_id() const override { return Object_Id; }
    WT_Result process(WT_Stream& stream) override;
    // Not_Valid_Here without rows, columns or data, or for a bitonal image
    // without a map of two colours; Write_Failed for a palette format
    // without its colour map; Internal_Error for another format, or data
    // that does not hold the pixels.
    WT_Result serialize(WT_Stream& stream) const override;

private:
    static const Kind& kind();
};

#endif
