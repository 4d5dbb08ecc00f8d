/*
 * Reads and writes the lines overwrite mode as a quoted word, converting between the word's place
 * in kWords and the mode numbers that start at Opaque. A mode read is held in the object until
 * default_action puts it into the stream's rendition, the same entry that sync hands on with this
 * object.
 */
#include "y2d/patterns/LinesOverwrite.h"

#include "y2d/attributes/AttributeProtocol.h"

#include <string>

namespace {

// Must keep the order of the Mode enum, whose values are consecutive: "merge" is at 1, so it reads
// as 309 + 1 = 310, and 310 is written from index 310 - 309 = 1.
const char* const kWords[3] = {"opaque", "merge", "transparent"};

// A word of 40 characters and the delimiter after it.
const size_t kMaxWord = 41;

} // namespace

WT_Result WT_Lines_Overwrite::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    WT_RETURN_IF_FAILED(wt_read_ascii_value(opcode, stream, _stage, [&] {
        std::string word;
        WT_RETURN_IF_FAILED(stream.read_ascii_token(word, kMaxWord));
        for (int32_t i = 0; i < 3; ++i)
            if (word == kWords[i])
                _value = Opaque + i;
        return WT_Result::Success;
    }));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Lines_Overwrite::process(WT_Stream& stream)
{
    return stream.lines_overwrite_action(*this, stream);
}

WT_Result WT_Lines_Overwrite::serialize(WT_Stream& stream) const
{
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_RETURN_IF_FAILED(stream.write_new_line());
    WT_RETURN_IF_FAILED(stream.write_text("(LinesOverwrite "));
    // The range test guards the table index; a mode such as 5 gives "(LinesOverwrite )".
    if (_value >= Opaque && _value <= Transparent)
        WT_RETURN_IF_FAILED(stream.write_quoted_text(kWords[_value - Opaque], true));
    return stream.write_text(")");
}

WT_Result WT_Lines_Overwrite::skip_operand(const WT_Opcode& opcode, WT_Stream& stream)
{
    return wt_skip_ascii_operand(opcode, stream);
}

WT_Result WT_Lines_Overwrite::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().lines_overwrite(), stream);
}

WT_Result WT_Lines_Overwrite::default_action(WT_Lines_Overwrite& lines_overwrite, WT_Stream& stream)
{
    stream.rendition().lines_overwrite() = lines_overwrite;
    return WT_Result::Success;
}
