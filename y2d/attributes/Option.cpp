/*
 * Refuses to read or write an option as an object by itself and lets process succeed without
 * effect; skip passes the work to wt_skip_option.
 */
#include "y2d/attributes/Option.h"

#include "y2d/stream/OperandProtocol.h"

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
    return wt_skip_option(optioncode, stream);
}
