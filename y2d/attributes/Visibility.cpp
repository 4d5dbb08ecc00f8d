/*
 * Hands the on or off state to the stream's visibility action, the rendition and
 * wt_sync_attribute, while the base class reads and writes the byte.
 */
#include "y2d/attributes/Visibility.h"

#include "y2d/attributes/AttributeProtocol.h"

WT_Result WT_Visibility::process(WT_Stream& stream)
{
    return stream.visibility_action(*this, stream);
}

WT_Result WT_Visibility::sync(WT_Stream& stream) const
{
    return wt_sync_attribute(*this, stream.rendition().visibility(), stream);
}

WT_Result WT_Visibility::default_action(WT_Visibility& visibility, WT_Stream& stream)
{
    stream.rendition().visibility() = visibility;
    return WT_Result::Success;
}
