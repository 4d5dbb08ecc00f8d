/*
 * Writes the pending drawing metadata by walking a table of bit and member, so the table's row
 * order, not the bit values, decides the order in the stream.
 */
#include "y2d/info/DrawingMetadata.h"

#include "y2d/stream/Stream.h"

WT_Result WT_Drawing_Metadata::sync(WT_Stream& stream)
{
    const struct {
        uint32_t field;
        const WT_Object* member;
    } order[] = {
        {Author, &_author},
        {Comments, &_comments},
        {Creator, &_creator},
        {Created, &_created},
        {Description, &_description},
        {Modified, &_modified},
        {Source_Filename, &_source_filename},
        {Source_Created, &_source_created},
        {Source_Modified, &_source_modified},
        {Named_View_List, &_named_view_list},
        {Units, &_units},
        {Copyright, &_copyright},
        {Keywords, &_keywords},
        {Title, &_title},
        {Subject, &_subject},
    };
    for (const auto& entry : order)
        if (_fields_defined & entry.field)
            WT_RETURN_IF_FAILED(entry.member->serialize(stream));
    // Reached only when no write failed; after a failure the bits all stay set, and a repeated
    // call starts again from the first defined member.
    _fields_defined = 0;
    return WT_Result::Success;
}
