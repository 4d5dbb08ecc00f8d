#include "y2d/drawables/Macro.h"

#include "y2d/stream/OperandProtocol.h"
#include "y2d/values/Origin.h"

WT_Result WT_Macro::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    // A fill read inside changes how the opcodes after it are read, inside
    // only: the fill outside is put back on every return, and the one
    // inside is taken up again when a read resumes. A fill also switches
    // delineate off, which is put back with it.
    WT_Attribute_State& current = stream.rendition();
    WT_Fill outer_fill = current.fill();
    WT_Delineate outer_delineate = current.delineate();
    if (_stage == 0) {
        current.fill() = WT_Fill(false);
    } else {
        current.fill() = _inner_fill;
        current.delineate() = _inner_delineate;
    }
    WT_Result result = read(opcode, stream);
    _inner_fill = current.fill();
    _inner_delineate = current.delineate();
    current.fill() = outer_fill;
    current.delineate() = outer_delineate;
    if (result == WT_Result::Success)
        set_materialized(true);
    return result;
}

// Stages: 0 the index, 1 the scale, 2 the nested objects and ")".
WT_Result WT_Macro::read(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (_stage) {
    case 0:
        WT_RETURN_IF_FAILED(stream.read_ascii_uint16(_index));
        _stage = 1;
        // fall through
    case 1:
        WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_integer(_scale), _stage));
        _stage = 2;
        // fall through
    case 2:
        WT_RETURN_IF_FAILED(wt_reader_step(materialize_rest(opcode, stream), _stage));
        _stage = 0;
        return WT_Result::Success;
    default:
        _stage = 0;
        return WT_Result::Internal_Error;
    }
}

WT_Result WT_Macro::accept_object(WT_Object& object, WT_Stream& stream)
{
    if (object.object_id() == WT_Fill::Object_Id || object.object_id() == WT_Origin::Object_Id)
        object.process(stream);
    return WT_Result::Success;
}

WT_Result WT_Macro::serialize(WT_Stream& stream) const
{
    if (stream.options().target_version <= 600)
        return WT_Result::Not_Valid_Here;
    WT_Attribute_State& desired = stream.desired_rendition();
    desired.fill() = WT_Fill(false);
    WT_RETURN_IF_FAILED(desired.sync(stream, WT_Attribute_State::All_Bits));
    WT_Attribute_State& current = stream.rendition();
    WT_Fill fill_before = current.fill();
    WT_Result result = write_unmerged(stream, [&]() {
        WT_RETURN_IF_FAILED(stream.write_new_line());
        WT_RETURN_IF_FAILED(stream.write_text("(Macro "));
        WT_RETURN_IF_FAILED(stream.write_ascii_integer(_index));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(stream.write_ascii_integer(_scale));
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(serialize_objects(stream));
        return stream.write_text(")");
    });
    // A reader takes its fill back after the macro: so does the writer,
    // or the two would disagree about the fill the next drawable needs.
    current.fill() = fill_before;
    return result;
}
