/*
 * Routes a code page to the stream's action on process and records it in the current rendition.
 */
#include "y2d/CodePage.h"

#include "y2d/AttributeProtocol.h"

// The opcode's forms are read and written with the attributes of its kind.
WT_Result WT_Code_Page::materialize(const WT_Opcode&, WT_Stream&)
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Code_Page::serialize(WT_Stream&) const
{
    return WT_Result::Internal_Error;
}

WT_Result WT_Code_Page::process(WT_Stream& stream)
{
    return stream.code_page_action(*this, stream);
}

WT_Result WT_Code_Page::sync(WT_Stream& stream) const
{
    // The current value is replaced before the write, so a repeated sync with an equal code page
    // writes nothing.
    return wt_sync_attribute(*this, stream.rendition().code_page(), stream);
}

WT_Result WT_Code_Page::default_action(WT_Code_Page& code_page, WT_Stream& stream)
{
    stream.rendition().code_page() = code_page;
    return WT_Result::Success;
}
