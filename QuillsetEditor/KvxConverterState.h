#ifndef QUILLSETEDITOR_KVXCONVERTERSTATE_H
#define QUILLSETEDITOR_KVXCONVERTERSTATE_H

// What a legacy drawing conversion gathers while it reads the drawing.
#include "kvx/package/resources/GraphicResource.h"
#include "kvx/package/resources/ImageResource.h"
#include "kvx/package/sections/SheetSection.h"

#include "y2d/stream/Stream.h"

#include <climits>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace KvxConverter {

struct Conversion_State {
    // 0 ASCII, 1 binary and compressed, 2 binary output.
    int32_t mode = 2;
    WT_Point min = WT_Point(INT32_MAX, INT32_MAX);
    WT_Point max = WT_Point(INT32_MIN, INT32_MIN);
    bool tracking = true;
    bool thumbnail = false;
    bool in_redline = false;
    bool plot_info_seen = false;
    bool old_draftmere = false;
    bool old_tesselkin = false;
    bool metric_paper = false;
    // 0 from the extents, 1 landscape, 2 portrait.
    int32_t orientation = 0;
    uint32_t background = 0x00FFFFFF;
    std::string product_name = "KvxConverter";

    // Held by the sheet once added; the graphics resource is added last.
    KVXToolkit::KVXEPlotSection* section = nullptr;
    KVXToolkit::KVXGraphicResource* graphics = nullptr;
    // Markup resources already held by the sheet, for placing.
    std::vector<KVXToolkit::KVXGraphicResource*> markups;
    // The preview block's resource until its image arrives.
    std::unique_ptr<KVXToolkit::KVXImageResource> preview;

    WT_Stream* reading = nullptr;
    std::unique_ptr<WT_Stream> output;
    std::unique_ptr<WT_Stream> main_output;
    std::string converted_path;
    std::string markup_path;
    // The bytes the sheet's markups and previews read while the package is
    // written.
    std::list<std::string> resource_bytes;

    double scale = 1;
    double translate_x = 0;
    double translate_y = 0;
};

// Reads the drawing at the path into the converted stream and the sheet.
void process_stream(Conversion_State& state, const std::string& source);
// Closes a markup stream still open when a conversion ends.
void finish_markup_streams(Conversion_State& state);

} // namespace KvxConverter

#endif
