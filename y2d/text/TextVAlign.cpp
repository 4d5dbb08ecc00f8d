/*
 * Reads, writes and applies the vertical alignment of texts as one word or value byte from a small
 * table. Its fallback is 1, the base line, which is also the constructor's default, so an unknown
 * word or byte gives the same alignment as a fresh object.
 */
#include "y2d/text/TextVAlign.h"

#include "y2d/attributes/AttributeProtocol.h"
#include "y2d/text/TextWords.h"

namespace {

// The words are in alphabetical order while the values rise from the descent line to the ascent
// line, so the index must not be used as a value.
const WT_Text_Word kWords[] = {{"Ascentline", 4}, {"Baseline", 1}, {"Capline", 3}, {"Descentline", 0}, {"Halfline", 2}};
const WT_Text_Words kTable = {kWords, sizeof kWords / sizeof kWords[0], 1};

} // namespace

WT_Result WT_Text_VAlign::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() == WT_Opcode::Single_Byte)
        set_materialized(false);
    // A wait or a failure returns here, before the object is marked as materialized.
    WT_RETURN_IF_FAILED(wt_read_text_words(opcode, stream, kTable, _stage, _value, nullptr));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Text_VAlign::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    return wt_write_text_words(stream, "TextVAlign", Binary_Code, kTable, _value, nullptr);
}

WT_Result WT_Text_VAlign::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_extended_operand(opcode, stream);
}

WT_Result WT_Text_VAlign::process(WT_Stream& stream)
{
    return stream.text_valign_action(*this, stream);
}

WT_Result WT_Text_VAlign::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().text_valign(), stream);
}

WT_Result WT_Text_VAlign::default_action(WT_Text_VAlign& text_valign, WT_Stream& stream)
{
    stream.rendition().text_valign() = text_valign;
    return WT_Result::Success;
}
