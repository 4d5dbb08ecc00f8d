/*
 * Describes the Group 4 and PNG image formats to the shared image base and writes such images
 * through it. kind supplies the opcode name and the per-format callbacks; serialize checks the
 * format before calling write.
 */
#include "y2d/Group4PNGImage.h"

#include "y2d/Stream.h"

namespace {

bool has_color_map(uint8_t format)
{
    return format == WT_Image_Base::Group4X;
}

const char* format_name(uint8_t format)
{
    switch (format) {
    case WT_Image_Base::Group4:
        return "Group4";
    case WT_Image_Base::PNG:
        return "PNG";
    case WT_Image_Base::Group4X:
        return "group 4X";
    default:
        return nullptr;
    }
}

} // namespace

const WT_Image_Base::Kind& WT_Group4_PNG_Image::kind()
{
    // Built on the first call and then shared, so the returned reference stays valid.
    static const Kind image = {"(Group4PNGImage", has_color_map, format_name, true};
    return image;
}

WT_Result WT_Group4_PNG_Image::process(WT_Stream& stream)
{
    return stream.group4_png_image_action(*this, stream);
}

WT_Result WT_Group4_PNG_Image::serialize(WT_Stream& stream) const
{
    // Flushed first so that a drawable held back earlier keeps its place before this image.
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    switch (format()) {
    case Group4X:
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
