/*
 * Supplies the image base with the kind record for group 4 and PNG data, and checks an image's
 * format before handing its bytes unchanged to the base's write.
 */
#include "y2d/drawables/Group4PNGImage.h"

#include "y2d/stream/Stream.h"

namespace {

bool carries(uint8_t format)
{
    return format == WT_Image_Base::Group4 || format == WT_Image_Base::PNG || format == WT_Image_Base::Group4X;
}

bool has_color_map(uint8_t format)
{
    return format == WT_Image_Base::Group4X;
}

} // namespace

const WT_Image_Base::Kind& WT_Group4_PNG_Image::kind()
{
    static const Kind image = {"(Group4PNGImage", carries, has_color_map, true};
    return image;
}

WT_Result WT_Group4_PNG_Image::process(WT_Stream& stream)
{
    return stream.group4_png_image_action(*this, stream);
}

WT_Result WT_Group4_PNG_Image::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    switch (format()) {
    case Group4X:
        // The base's writers leave out a null map without an error, while its binary reader
        // expects one for this format.
        if (!color_map())
            return WT_Result::Write_Failed;
        break;
    case Group4:
    case PNG:
        break;
    default:
        return WT_Result::Internal_Error;
    }
    return write(stream, format(), data_size(), data(), Required_Attributes);
}
