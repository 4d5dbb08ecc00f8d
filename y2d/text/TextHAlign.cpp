/*
 * Reads, writes and applies the horizontal alignment of texts as one word or value byte from a
 * small table. The null offset pointer tells the shared reader and writer that nothing follows the
 * value.
 */
#include "y2d/text/TextHAlign.h"

#include "y2d/attributes/AttributeProtocol.h"
#include "y2d/text/TextWords.h"

namespace {

// Values are looked up, not taken from the position in the table: "Center" stands first but means
// 1.
const WT_Text_Word kWords[] = {{"Center", 1}, {"Left", 0}, {"Right", 2}};
const WT_Text_Words kTable = {kWords, sizeof kWords / sizeof kWords[0], 0};

} // namespace

WT_Result WT_Text_HAlign::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() == WT_Opcode::Single_Byte)
        set_materialized(false);
    // _stage lives in the object, so a read that ran out of data must be continued on the same
    // object.
    WT_RETURN_IF_FAILED(wt_read_text_words(opcode, stream, kTable, _stage, _value, nullptr));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Text_HAlign::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    return wt_write_text_words(stream, "TextHAlign", Binary_Code, kTable, _value, nullptr);
}

WT_Result WT_Text_HAlign::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_extended_operand(opcode, stream);
}

WT_Result WT_Text_HAlign::process(WT_Stream& stream)
{
    return stream.text_halign_action(*this, stream);
}

WT_Result WT_Text_HAlign::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().text_halign(), stream);
}

WT_Result WT_Text_HAlign::default_action(WT_Text_HAlign& text_halign, WT_Stream& stream)
{
    stream.rendition().text_halign() = text_halign;
    return WT_Result::Success;
}
