/*
 * Changes the target version; given a stream, the colour map already set is overwritten.
 */
#include "y2d/stream/StreamOptions.h"

#include "y2d/stream/Stream.h"

void WT_Stream_Options::set_target_version(int32_t version, WT_Stream* stream)
{
    target_version = version;
    if (stream)
        stream->rendition().color_map() = WT_Color_Map(version);
}
