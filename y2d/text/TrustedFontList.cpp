/*
 * Reads and writes a list of font names, which has only an ASCII form. Reading alternates between
 * white space, one byte that tells the end from a name, and the name itself, with the stage kept
 * in the object across waits. A new operand empties the list first, so names do not pile up over
 * several reads. Memory failures are thrown by add and turned back into a result by materialize.
 */
#include "y2d/text/TrustedFontList.h"

#include "y2d/stream/OperandProtocol.h"

#include <new>

namespace {

// Stages: 0 a new operand, 1 white space before a name or the end, 2 the
// byte that tells which, 3 a name.
enum Stage : int32_t { Start = 0, Next = 1, Peek = 2, Name = 3 };

} // namespace

void WT_Trusted_Font_List::add(const WT_Stream_String& name)
{
    try {
        _items.push_back(Item{name, 0});
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

// The ")" is looked for before each name, so that an empty list reads back
// empty and a quoted empty name is still a name.
WT_Result WT_Trusted_Font_List::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    try {
        for (;;) {
            switch (_stage) {
            case Start:
                _items.clear();
                _stage = Next;
                // fall through
            case Next:
                WT_RETURN_IF_FAILED(wt_reader_step(stream.skip_whitespace(), _stage));
                _stage = Peek;
                // fall through
            case Peek: {
                uint8_t byte;
                WT_RETURN_IF_FAILED(wt_reader_step(stream.read_byte(byte), _stage));
                if (byte == ')') {
                    // The ")" was taken as a plain byte, so the nesting depth has to be lowered by
                    // hand.
                    stream.decrement_paren_depth();
                    _stage = Start;
                    set_materialized(true);
                    return WT_Result::Success;
                }
                // The byte belongs to the name, perhaps as its opening quote, so it goes back for
                // the name reader to see.
                WT_RETURN_IF_FAILED(wt_reader_step(stream.put_back_byte(byte), _stage));
                _stage = Name;
            }
                // fall through
            case Name:
                // A wait inside a name keeps this stage, so the next call continues the name
                // instead of looking for a ")" in the middle of it.
                WT_RETURN_IF_FAILED(wt_reader_step(_name_read.materialize(stream), _stage));
                add(_name_read);
                _stage = Next;
                break;
            default:
                _stage = Start;
                return WT_Result::Internal_Error;
            }
        }
    } catch (WT_Result thrown) {
        // Without this reset the next read would resume in the middle of the abandoned list.
        _stage = Start;
        return thrown;
    }
}

WT_Result WT_Trusted_Font_List::process(WT_Stream& stream)
{
    return stream.trusted_font_list_action(*this, stream);
}

WT_Result WT_Trusted_Font_List::serialize(WT_Stream& stream) const
{
    // All names are checked before the first byte goes out, so a name that does not fit leaves no
    // half-written list behind.
    for (const auto& item : _items)
        if (!item.name.fits_one_operand(stream.options().allow_binary_data))
            return WT_Result::Not_Valid_Here;
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(TrustedFontList "));
    for (size_t i = 0; i < _items.size(); ++i) {
        if (i > 0)
            WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(_items[i].name.serialize(stream, true));
        // Extra blanks do no harm, since the reader skips white space before each name and before
        // the ")".
        WT_RETURN_IF_FAILED(stream.write_text(" "));
    }
    return stream.write_text(")");
}

WT_Result WT_Trusted_Font_List::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_ascii_operand(opcode, stream);
}
