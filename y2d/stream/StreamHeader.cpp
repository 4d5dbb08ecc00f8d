#include "y2d/stream/StreamHeader.h"

#include "y2d/stream/Stream.h"

namespace {

bool is_digit(uint8_t byte)
{
    return byte >= '0' && byte <= '9';
}

} // namespace

WT_Result WT_Stream_Header::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    uint8_t version[6];
    WT_RETURN_IF_FAILED(stream.read(6, version));
    if (!is_digit(version[0]) || !is_digit(version[1]) || version[2] != '.' || !is_digit(version[3]) ||
        !is_digit(version[4]) || version[5] != ')')
        return WT_Result::Not_A_Stream;
    int32_t major = (version[0] - '0') * 10 + (version[1] - '0');
    int32_t minor = (version[3] - '0') * 10 + (version[4] - '0');
    WT_Drawing_Metadata& metadata = stream.rendition().drawing_metadata();
    metadata.set_revision(major, minor);
    metadata.set_fields_defined(0xFFFFFFFFu);
    // The ")" closes the "(" that the opcode reader counted.
    stream.decrement_paren_depth();

    int32_t decimal = major * 100 + minor;
    if (decimal < 38)
        stream.rendition().color_map() = WT_Color_Map(decimal);
    // A "(KVX V" file of 6.00 or later is a package, not a stream.
    if (opcode.token_is("(KVX V") && decimal >= 600)
        return WT_Result::Package_Header;
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Stream_Header::process(WT_Stream& stream)
{
    return stream.header_action(*this, stream);
}

WT_Result WT_Stream_Header::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    int32_t version = stream.options().target_version;
    // Twelve bytes hold no other version.
    if (version < 0 || version > 9999)
        return WT_Result::Not_Valid_Here;
    if (version < 42) {
        // Streams before 0.42 name no font: readers start from an undefined
        // one, and what is written starts from courier.
        auto plain_font = [](const char* name) {
            return WT_Font(WT_Stream_String(name), false, false, false, 0, 0, 0, 1024, 0, 1024, 1024, 0, 0);
        };
        stream.rendition().font() = plain_font("undefined_font");
        stream.desired_rendition().font() = plain_font("courier");
    }
    WT_RETURN_IF_FAILED(stream.write_text(version >= 600 ? "(Y2D V" : "(KVX V"));
    char digits[6] = {char('0' + version / 1000),      char('0' + version / 100 % 10), '.',
                      char('0' + version / 10 % 10), char('0' + version % 10),       ')'};
    return stream.write(6, digits);
}

WT_Result WT_Stream_Header::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return opcode.skip_past_matching_paren(stream);
}
