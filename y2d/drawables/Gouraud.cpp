/*
 * Reads, skips and writes the shaded drawables. The opcode selects the form and the vertex list
 * does the coding, with each kind supplying its opcode bytes and name through forms(). A kind's
 * serialize flushes the pending drawable and checks the count, then write_vertices syncs the
 * attributes before the list goes out.
 */
#include "y2d/drawables/Gouraud.h"

#include "y2d/stream/Stream.h"

void WT_Gouraud_Drawable::update_bounds(WT_Stream*)
{
    extend_bounds_by_point_set(_vertices, nullptr);
}

WT_Result WT_Gouraud_Drawable::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    const Forms& forms = this->forms();
    WT_Result result;
    switch (opcode.type()) {
    case WT_Opcode::Extended_ASCII:
        // A wait during the search for the parenthesis returns with this flag still set, so the
        // next call resumes that search instead of reading a second vertex list.
        if (!_closing) {
            WT_RETURN_IF_FAILED(_vertices.materialize_ascii(stream));
            _closing = true;
        }
        result = opcode.skip_past_matching_paren(stream);
        if (result == WT_Result::Waiting_For_Data)
            return result;
        // Cleared on failure as well as on success, so the next ASCII read begins with the
        // vertices again.
        _closing = false;
        break;
    case WT_Opcode::Single_Byte:
        if (opcode.byte() == forms.bits_16)
            result = _vertices.materialize_16(stream);
        else if (opcode.byte() == forms.bits_32)
            result = _vertices.materialize_32(stream);
        else
            return WT_Result::Wrong_Opcode_Form;
        break;
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
    if (result == WT_Result::Success)
        set_materialized(true);
    return result;
}

WT_Result WT_Gouraud_Drawable::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    const Forms& forms = this->forms();
    switch (opcode.type()) {
    case WT_Opcode::Extended_ASCII:
        return opcode.skip_past_matching_paren(stream);
    case WT_Opcode::Single_Byte:
        if (opcode.byte() == forms.bits_16)
            return _vertices.skip_16(stream);
        if (opcode.byte() == forms.bits_32)
            return _vertices.skip_32(stream);
        return WT_Result::Wrong_Opcode_Form;
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
}

WT_Result WT_Gouraud_Drawable::write_vertices(WT_Stream& stream, uint32_t required, bool fill) const
{
    WT_Attribute_State& desired = stream.desired_rendition();
    // Fill joins the required attributes only when the current state differs from what the kind
    // needs.
    if (stream.rendition().fill().fill() != fill) {
        desired.fill() = WT_Fill(fill);
        required |= WT_Attribute_State::Fill_Bit;
    }
    WT_RETURN_IF_FAILED(desired.sync(stream, required));
    return _vertices.serialize(stream, forms().name, forms().bits_32, forms().bits_16);
}

WT_Result WT_Gouraud_Triangle_Strip::process(WT_Stream& stream)
{
    return stream.gouraud_polytriangle_action(*this, stream);
}

WT_Result WT_Gouraud_Triangle_Strip::serialize(WT_Stream& stream) const
{
    if (stream.options().target_version < 600)
        return WT_Result::Success;
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    // The flush comes first, so a strip of two vertices writes nothing itself yet still sends out
    // the pending drawable.
    if (count() < 3)
        return WT_Result::Success;
    return write_vertices(stream, Required_Attributes, true);
}

WT_Result WT_Gouraud_Polyline::process(WT_Stream& stream)
{
    return stream.gouraud_polyline_action(*this, stream);
}

WT_Result WT_Gouraud_Polyline::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
    // An empty line ends here with Success; the vertex list's serialize would answer
    // Internal_Error for it.
    if (count() < 1)
        return WT_Result::Success;
    return write_vertices(stream, Required_Attributes, false);
}
