/*
 * Reads and writes the ASCII Embed opcode, whose MIME text is kept in memory as three parts but
 * travels as one quoted text. Reading walks through _stage, which alternates white space and
 * texts, so that a repeated call goes on from the stage reached. The MIME text lands in _mime_read
 * and is split once it is whole; writing joins the parts again and tests every text before the
 * opcode's first byte goes out.
 */
#include "y2d/text/Embed.h"

#include "y2d/stream/OperandProtocol.h"
#include "y2d/values/TextCharacters.h"

#include <string>

namespace {

// Stages: white space before each text (0, 2, 4, 6), the MIME text (1),
// the three further texts (3, 5, 7), the rest up to ")" (8).
enum Stage : int32_t { Mime = 1, Extra_1 = 3, Extra_2 = 5, Extra_3 = 7, Closing = 8 };

WT_Stream_String from_characters(const std::u16string& text, size_t start, size_t end)
{
    WT_Stream_String part;
    // A start beyond the end would wrap round in the unsigned subtraction. split_mime passes such
    // a range, one past the size, when the text has no ";", and gets an empty part.
    if (end > start)
        part.set(text.data() + start, int32_t(end - start));
    return part;
}

} // namespace

void WT_Embed::split_mime()
{
    std::u16string text = wt_characters(_mime_read);
    size_t slash = text.find(u'/');
    // Without a "/" the whole text is the type; the other two parts are emptied so that nothing
    // from an earlier read stays in them.
    if (slash == std::u16string::npos) {
        _mime_type = _mime_read;
        _mime_subtype = WT_Stream_String();
        _mime_options = WT_Stream_String();
        return;
    }
    // In "image/png;a=b" the slash is at 5 and the semicolon at 9, which gives "image", "png" and
    // "a=b". A ";" ahead of the slash stays in the type.
    size_t semicolon = text.find(u';', slash + 1);
    if (semicolon == std::u16string::npos)
        semicolon = text.size();
    _mime_type = from_characters(text, 0, slash);
    _mime_subtype = from_characters(text, slash + 1, semicolon);
    _mime_options = from_characters(text, semicolon + 1, text.size());
}

WT_Result WT_Embed::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    // Indexed by stage: the odd stages have a text, and the even ones take the white space branch,
    // so their null is not used.
    WT_Stream_String* texts[8] = {nullptr, &_mime_read, nullptr, &_extra_1, nullptr, &_extra_2, nullptr, &_extra_3};
    try {
        while (_stage < Closing) {
            if (_stage % 2 == 0) {
                WT_RETURN_IF_FAILED(wt_reader_step(stream.skip_whitespace(), _stage));
            } else {
                WT_RETURN_IF_FAILED(wt_reader_step(texts[_stage]->materialize(stream), _stage));
                if (_stage == Mime)
                    split_mime();
            }
            ++_stage;
        }
        if (_stage == Closing)
            WT_RETURN_IF_FAILED(wt_reader_step(opcode.skip_past_matching_paren(stream), _stage));
    } catch (WT_Result thrown) {
        _stage = 0;
        return thrown;
    }
    _stage = 0;
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Embed::process(WT_Stream& stream)
{
    return stream.embed_action(*this, stream);
}

WT_Result WT_Embed::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_Stream_String mime;
    const WT_Stream_String* first_texts[3] = {&mime, &_extra_1, &_extra_2};
    try {
        // Both separators are written even beside empty parts: "image", "png" and no options give
        // "image/png;", which split_mime takes apart into the same three.
        std::u16string text = wt_characters(_mime_type) + u'/' + wt_characters(_mime_subtype) + u';' +
                              wt_characters(_mime_options);
        mime = from_characters(text, 0, text.size());
    } catch (WT_Result thrown) {
        return thrown;
    } catch (...) {
        return WT_Result::Out_Of_Memory;
    }
    const bool binary_data = stream.options().allow_binary_data;
    for (const WT_Stream_String* text : first_texts)
        if (!text->fits_one_operand(binary_data))
            return WT_Result::Not_Valid_Here;
    if (!_extra_3.fits_one_operand(binary_data))
        return WT_Result::Not_Valid_Here;
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(Embed "));
    for (const WT_Stream_String* text : first_texts) {
        WT_RETURN_IF_FAILED(text->serialize(stream, true));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
    }
    WT_RETURN_IF_FAILED(_extra_3.serialize(stream, true));
    if (_extra_3.length() > 0)
        WT_RETURN_IF_FAILED(stream.write_text(" "));
    return stream.write_text(")");
}

WT_Result WT_Embed::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_ascii_operand(opcode, stream);
}
