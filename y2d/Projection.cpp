#include "y2d/Projection.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Projection::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Projection::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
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
