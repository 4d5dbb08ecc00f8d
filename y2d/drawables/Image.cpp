/*
 * Checks an image of formats 2 to 8 before the image base writes it, and gives the base the kind
 * record that steers reading and writing. Bitonal pixels are coded into a temporary buffer that
 * leaves as group 3X, while the other formats pass on their held data unchanged. A failed check
 * returns before any of the opcode is written.
 */
#include "y2d/drawables/Image.h"

#include "y2d/compression/Group3XCoder.h"
#include "y2d/stream/Stream.h"

namespace {

bool carries(uint8_t format)
{
    return format >= WT_Image_Base::Bitonal && format <= WT_Image_Base::JPEG;
}

bool has_color_map(uint8_t format)
{
    return format == WT_Image_Base::Bitonal || format == WT_Image_Base::Group3X || format == WT_Image_Base::Mapped;
}

} // namespace

const WT_Image_Base::Kind& WT_Image::kind()
{
    static const Kind image = {"(Image", carries, has_color_map, false};
    return image;
}

WT_Result WT_Image::process(WT_Stream& stream)
{
    return stream.image_action(*this, stream);
}

WT_Result WT_Image::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    if (rows() == 0 || columns() == 0 || !data())
        return WT_Result::Not_Valid_Here;
    uint32_t required = Required_Attributes;
    switch (format()) {
    case Bitonal: {
        if (!color_map() || color_map()->size() != 2)
            return WT_Result::Not_Valid_Here;
        std::vector<uint8_t> coded;
        WT_RETURN_IF_FAILED(WT_Group3X_Coder::encode(rows(), columns(), data(), size_t(data_size()), coded));
        if (coded.size() > size_t(INT32_MAX))
            return WT_Result::Internal_Error;
        return write(stream, Group3X, int32_t(coded.size()), coded.data(), required);
    }
    case Group3X:
    case Mapped:
        if (!color_map())
            return WT_Result::Write_Failed;
        break;
    case Indexed:
        // The opcode of an indexed image holds no map, so the stream's colour map has to be synced
        // ahead of it.
        required |= WT_Attribute_State::Color_Map_Bit;
        break;
    case RGBA:
        // Counted in 64 bits, as 65535 rows of 65535 columns would overflow 32. An image of 2 rows
        // and 3 columns needs 24 bytes.
        if (int64_t(data_size()) != int64_t(rows()) * columns() * 4)
            return WT_Result::Internal_Error;
        break;
    case RGB:
    case JPEG:
        break;
    default:
        return WT_Result::Internal_Error;
    }
    return write(stream, format(), data_size(), data(), required);
}
