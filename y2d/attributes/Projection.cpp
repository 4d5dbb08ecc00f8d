/*
 * Reads and writes the fitting mode as a word in ASCII, and also reads it as a 16-bit number after
 * a single-byte opcode. serialize writes the word form whatever the stream's options are. _stage
 * keeps the place in the ASCII form between calls, while the single-byte form needs none.
 */
#include "y2d/attributes/Projection.h"

#include "y2d/attributes/AttributeProtocol.h"

#include <string>

namespace {

// The index of a word is its value, so the order has to follow the Kind enumeration.
const char* const kWords[3] = {"normal", "stretch", "chop"};

// The longest word and the delimiter after it.
const size_t kMaxWord = 8;

} // namespace

// ASCII stages: 0 white space, 1 the word, 2 the rest up to ")".
WT_Result WT_Projection::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (opcode.type()) {
    case WT_Opcode::Single_Byte: {
        // The signed 16-bit local is widened on assignment, and a failed read leaves _value alone.
        int16_t value = 0;
        WT_RETURN_IF_FAILED(stream.read_int16(value));
        _value = value;
        break;
    }
    case WT_Opcode::Extended_ASCII:
        WT_RETURN_IF_FAILED(wt_read_spaced_value(opcode, stream, _stage, [&] {
            std::string word;
            WT_RETURN_IF_FAILED(stream.read_ascii_token(word, kMaxWord));
            // The comparison is exact, case included: "chop" gives 2, "Chop" is corrupt data.
            for (int32_t i = 0; i < 3; ++i) {
                if (word == kWords[i]) {
                    _value = i;
                    return WT_Result::Success;
                }
            }
            return WT_Result::Corrupt_Data;
        }));
        break;
    default:
        return WT_Result::Wrong_Opcode_Form;
    }
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Projection::serialize(WT_Stream& stream) const
{
    // Tested before any output, since _value is about to index kWords.
    if (_value < Normal || _value > Chop)
        return WT_Result::Internal_Error;
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_RETURN_IF_FAILED(stream.write_text("(Projection "));
    WT_RETURN_IF_FAILED(stream.write_quoted_text(kWords[_value], false));
    return stream.write_text(")");
}

WT_Result WT_Projection::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    // The 2 bytes are the int16 that materialize would read.
    if (opcode.type() == WT_Opcode::Single_Byte)
        return stream.skip(2);
    return wt_skip_extended_operand(opcode, stream);
}

WT_Result WT_Projection::process(WT_Stream& stream)
{
    return stream.projection_action(*this, stream);
}

WT_Result WT_Projection::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().projection(), stream);
}

// A projection read is not kept in the rendition.
WT_Result WT_Projection::default_action(WT_Projection&, WT_Stream&)
{
    return WT_Result::Success;
}
