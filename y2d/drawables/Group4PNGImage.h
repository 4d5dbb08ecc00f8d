#ifndef Y2D_GROUP4PNGIMAGE_H
#define Y2D_GROUP4PNGIMAGE_H

#include "y2d/drawables/ImageBase.h"

// An image of group 4 or PNG data, carried as it is: extended binary codes
// 9 ("Group4"), 12 ("PNG") and 13 ("group 4X", with a colour map),
// "(Group4PNGImage".
class WT_Group4_PNG_Image : public WT_Image_Base {
public:
    static constexpr int32_t Object_Id = 85;

    WT_Group4_PNG_Image() : WT_Image_Base(kind(), PNG) {}
    explicit WT_Group4_PNG_Image(uint8_t format) : WT_Image_Base(kind(), format) {}
    WT_Group4_PNG_Image(uint16_t rows, uint16_t columns, uint8_t format, int32_t identifier,
                        const WT_Color_Map* color_map, int32_t data_size, const uint8_t* data, const WT_Point& min,
                        const WT_Point& max, bool copy)
        : WT_Image_Base(kind(), rows, columns, format, identifier, color_map, data_size, data, min, max, copy)
    {
    }

    int32_t object_id() const override { return Object_Id; }
    WT_Result process(WT_Stream& stream) override;
    // Write_Failed for group 4X without its colour map; Internal_Error for
    // another format.
    WT_Result serialize(WT_Stream& stream) const override;

private:
    static const Kind& kind();
};

#endif
