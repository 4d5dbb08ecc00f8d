#ifndef Y2D_STREAMOPTIONS_H
#define Y2D_STREAMOPTIONS_H

#include "y2d/stream/Values.h"

#include <cstdint>

class WT_Stream;

// The stream's settings. Callers assign the members directly; the version is
// set through set_target_version so that the current rendition follows it.
class WT_Stream_Options {
public:
    bool compression_enabled = false;
    // Colours without a map index are written by index when the map holds them.
    bool map_colors_to_index = true;
    // Off: ASCII forms, and write streams are opened in text mode.
    bool allow_binary_data = true;
    bool allow_drawable_merging = true;
    bool apply_transform = false;
    // Consulted by the text writer together with the transform's rotation.
    bool allow_rotation = true;
    WT_Transform transform;
    // The units written are turned by the transform's rotation as well.
    bool transform_units = false;
    // major * 100 + minor; the version written and the one that
    // version-dependent forms follow when writing.
    int32_t target_version = 601;
    // The stream never deletes the objects it creates; the caller does.
    bool keep_objects = false;
    bool metadata_seen = false;
    // The header read was "(Y2D V" rather than "(KVX V".
    bool y2d_header_seen = false;

    // With a stream, its current rendition takes the default colour map of
    // the version.
    void set_target_version(int32_t version, WT_Stream* stream);
};

#endif
