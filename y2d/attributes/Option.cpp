#include "y2d/attributes/Option.h"

#include "y2d/stream/Opcode.h"

WT_Result WT_Option::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Not_Valid_Here;
}

WT_Result WT_Option::process(WT_Stream&)
{
    return WT_Result::Success;
}

WT_Result WT_Option::serialize(WT_Stream&) const
{
    return WT_Result::Not_Valid_Here;
}

WT_Result WT_Option::skip(WT_Optioncode& optioncode, WT_Stream& stream)
{
    if (optioncode.token()[0] != '(')
        return WT_Result::Success;
    return optioncode.skip_past_matching_paren(stream);
}
