/*
 * Reads, writes and applies what is drawn behind texts, using the word-table reader and writer
 * that the two text alignments also use. Unlike them it passes a pointer to its offset, so both
 * forms carry that number after the word or value byte. process hands the attribute to the
 * stream's action, and default_action copies it into the rendition.
 */
#include "y2d/text/TextBackground.h"

#include "y2d/attributes/AttributeProtocol.h"
#include "y2d/text/TextWords.h"

namespace {

const WT_Text_Word kWords[] = {{"Ghosted", 1}, {"None", 0}, {"Solid", 2}};
const WT_Text_Words kTable = {kWords, sizeof kWords / sizeof kWords[0], 0};

} // namespace

WT_Result WT_Text_Background::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    // This form gets its mark cleared and is then refused by the reader with Wrong_Opcode_Form.
    if (opcode.type() == WT_Opcode::Single_Byte)
        set_materialized(false);
    WT_RETURN_IF_FAILED(wt_read_text_words(opcode, stream, kTable, _stage, _background, &_offset));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Text_Background::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    return wt_write_text_words(stream, "TextBackground", Binary_Code, kTable, _background, &_offset);
}

WT_Result WT_Text_Background::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_extended_operand(opcode, stream);
}

WT_Result WT_Text_Background::process(WT_Stream& stream)
{
    return stream.text_background_action(*this, stream);
}

WT_Result WT_Text_Background::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().text_background(), stream);
}

bool WT_Text_Background::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    // The id check above makes this cast valid. _stage is left out of the comparison because it is
    // reading progress, not value.
    const WT_Text_Background& text = static_cast<const WT_Text_Background&>(other);
    return text._background == _background && text._offset == _offset;
}

WT_Result WT_Text_Background::default_action(WT_Text_Background& text_background, WT_Stream& stream)
{
    stream.rendition().text_background() = text_background;
    return WT_Result::Success;
}
