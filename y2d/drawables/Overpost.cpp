/*
 * Reads and writes the Overpost opcode: a mode word, two option words and a group of drawables.
 * Materialize steps through the three words with a stage of its own, then hands over to the base
 * class's materialize_rest, which calls accept_object for each nested object. Serialize brings the
 * attributes up to date first and then writes the whole opcode through write_unmerged.
 */
#include "y2d/drawables/Overpost.h"

#include "y2d/stream/OperandProtocol.h"

#include <string>

namespace {

// Indexed by Mode, for reading and writing alike, so the order must follow the enum.
const char* const kModeWords[3] = {"All", "AllFit", "FirstFit"};

// "True" or "False" sets the option; another word leaves it.
void read_option(const std::string& word, bool& option)
{
    if (word == "True")
        option = true;
    else if (word == "False")
        option = false;
}

} // namespace

// Stages: 0 the mode word, 1 and 2 the options, 3 the nested objects and
// ")".
WT_Result WT_Overpost::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII) {
        set_materialized(false);
        return WT_Result::Wrong_Opcode_Form;
    }
    std::string word;
    switch (_stage) {
    case 0:
        WT_RETURN_IF_FAILED(stream.read_ascii_token(word, 256));
        for (int32_t mode = All; mode <= FirstFit; ++mode)
            if (word == kModeWords[mode])
                _mode = Mode(mode);
        _stage = 1;
        // fall through
    case 1:
        WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_token(word, 256), _stage));
        read_option(word, _first_option);
        _stage = 2;
        // fall through
    case 2:
        WT_RETURN_IF_FAILED(wt_reader_step(stream.read_ascii_token(word, 256), _stage));
        read_option(word, _second_option);
        _stage = 3;
        // fall through
    case 3:
        WT_RETURN_IF_FAILED(wt_reader_step(materialize_rest(opcode, stream), _stage));
        _stage = 0;
        set_materialized(true);
        return WT_Result::Success;
    default:
        _stage = 0;
        return WT_Result::Internal_Error;
    }
}

WT_Result WT_Overpost::accept_object(WT_Object& object, WT_Stream& stream)
{
    return object.process(stream);
}

WT_Result WT_Overpost::serialize(WT_Stream& stream) const
{
    if (stream.options().target_version <= 600)
        return WT_Result::Not_Valid_Here;
    // Done ahead of write_unmerged, so these attributes stand before the group and are not among
    // those taken back if it fails.
    WT_RETURN_IF_FAILED(stream.desired_rendition().sync(stream, WT_Attribute_State::All_Bits));
    return write_unmerged(stream, [&]() {
        WT_RETURN_IF_FAILED(stream.write_new_line());
        WT_RETURN_IF_FAILED(stream.write_text("(Overpost "));
        // A mode outside the enum's range, which set_mode does not reject, is written as "All" and
        // never indexes past the table.
        WT_RETURN_IF_FAILED(stream.write_text(kModeWords[_mode >= All && _mode <= FirstFit ? _mode : All]));
        WT_RETURN_IF_FAILED(stream.write_text(_first_option ? " True " : " False "));
        WT_RETURN_IF_FAILED(stream.write_text(_second_option ? "True " : "False "));
        // With no objects this adds nothing, giving for example "(Overpost All True False )".
        WT_RETURN_IF_FAILED(serialize_objects(stream));
        return stream.write_text(")");
    });
}
