/*
 * Compares block references and passes them between a stream and its current rendition. Equality
 * rests on the format alone, so sync writes nothing when the formats match.
 */
#include "y2d/BlockRef.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Block_Ref::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Block_Ref::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Block_Ref::process(WT_Stream& stream)
{
    return stream.block_ref_action(*this, stream);
}

WT_Result WT_Block_Ref::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().block_ref(), stream);
}

bool WT_Block_Ref::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    // Must follow the id check; the cast also adjusts the address, as WT_Attribute is the second
    // base.
    const WT_Block_Ref& block = static_cast<const WT_Block_Ref&>(other);
    return block._format == _format;
}

WT_Result WT_Block_Ref::default_action(WT_Block_Ref& block_ref, WT_Stream& stream)
{
    stream.rendition().block_ref() = block_ref;
    return WT_Result::Success;
}
