/*
 * Hands out the stream's font measurer, creating the FreeType one only when none is set.
 */
#include "y2d/text/FontMetrics.h"

#include "y2d/stream/Stream.h"
#include "y2d/text/FreeTypeFontMetrics.h"

WT_Font_Metrics::~WT_Font_Metrics() = default;

WT_Font_Metrics& WT_Stream::font_metrics()
{
    if (!_font_metrics)
        _font_metrics = std::make_shared<WT_FreeType_Font_Metrics>();
    return *_font_metrics;
}
