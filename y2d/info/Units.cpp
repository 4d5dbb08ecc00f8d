/*
 * Reads and writes the name of the drawing's units with their matrix, and files them in the
 * drawing metadata. Reading fills the two members in place, one stage at a time, and can resume at
 * the stage it had reached. Writing works on a copy of the matrix, adjusted by the stream's
 * options, so the object itself stays as it was.
 */
#include "y2d/info/Units.h"

#include "y2d/stream/OperandProtocol.h"

WT_Units::WT_Units(const WT_Stream_String& name, const WT_Transform_4x4& transform)
    : _units_name(name), _transform(transform)
{
}

// The stage is left out, so a copy made in the middle of a read starts from the beginning.
WT_Units::WT_Units(const WT_Units& other)
    : WT_Object(other), _units_name(other._units_name), _transform(other._transform)
{
}

WT_Units& WT_Units::operator=(const WT_Units& other)
{
    WT_Object::operator=(other);
    _units_name = other._units_name;
    _transform = other._transform;
    _stage = 0;
    return *this;
}

bool WT_Units::operator==(const WT_Units& other) const
{
    return _units_name == other._units_name && _transform == other._transform;
}

// Stages: 0 white space, 1 the name, 2 the matrix, 3 the rest up to ")".
WT_Result WT_Units::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    WT_RETURN_IF_FAILED(wt_read_in_stages(_stage, 4, [&](int32_t stage) {
        switch (stage) {
        case 0:
            return stream.skip_whitespace();
        case 1:
            return _units_name.materialize(stream);
        case 2:
            return _transform.materialize(stream);
        default:
            return opcode.skip_past_matching_paren(stream);
        }
    }));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Units::process(WT_Stream& stream)
{
    return stream.units_action(*this, stream);
}

WT_Result WT_Units::serialize(WT_Stream& stream) const
{
    // The matrix is made before the opcode is begun, so that one that
    // cannot be written leaves nothing of it behind.
    const WT_Stream_Options& options = stream.options();
    WT_Transform_4x4 written(_transform);
    // The two options are tested separately: this one adds the stream transform, and the rotation
    // below depends on transform_units alone. The rotation acts on the matrix after the addition.
    if (options.apply_transform)
        written.add_transform(options.transform);
    if (options.transform.rotation != 0 && options.transform_units) {
        try {
            written = written.rotate(options.transform.rotation);
        } catch (WT_Result thrown) {
            // rotate reports failure by throwing, while callers of serialize expect a returned
            // result.
            return thrown;
        }
    }
    if (!written.writable())
        return WT_Result::Internal_Error;
    // Tested before the preamble too, so a name that does not fit causes no attribute output
    // either.
    if (!_units_name.fits_one_operand(options.allow_binary_data))
        return WT_Result::Not_Valid_Here;
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(Units "));
    WT_RETURN_IF_FAILED(_units_name.serialize(stream));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(written.serialize(stream));
    return stream.write_text(")");
}

WT_Result WT_Units::default_action(WT_Units& units, WT_Stream& stream)
{
    WT_Drawing_Metadata& metadata = stream.rendition().drawing_metadata();
    // The bit is added to those already set, so other defined fields stay marked.
    metadata.set_fields_defined(metadata.fields_defined() | WT_Drawing_Metadata::Units);
    metadata.units() = units;
    return WT_Result::Success;
}
