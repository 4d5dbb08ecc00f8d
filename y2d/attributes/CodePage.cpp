/*
 * Reads and writes the code page number as text, whatever the stream's binary option says. Process
 * passes it to the stream's action, default_action stores it in the rendition, and sync writes it
 * when it differs from the stored one.
 */
#include "y2d/attributes/CodePage.h"

#include "y2d/attributes/AttributeProtocol.h"

WT_Result WT_Code_Page::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    // The number goes straight into the inherited value; a failed read returns here, before the
    // object is marked as materialized.
    WT_RETURN_IF_FAILED(wt_read_ascii_value(opcode, stream, _stage, [&] { return stream.read_ascii_integer(_value); }));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Code_Page::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(CodePage "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(_value));
    return stream.write_text(")");
}

WT_Result WT_Code_Page::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_ascii_operand(opcode, stream);
}

WT_Result WT_Code_Page::process(WT_Stream& stream)
{
    return stream.code_page_action(*this, stream);
}

WT_Result WT_Code_Page::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().code_page(), stream);
}

WT_Result WT_Code_Page::default_action(WT_Code_Page& code_page, WT_Stream& stream)
{
    stream.rendition().code_page() = code_page;
    return WT_Result::Success;
}
