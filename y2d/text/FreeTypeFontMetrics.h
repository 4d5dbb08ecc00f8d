#ifndef Y2D_FREETYPEFONTMETRICS_H
#define Y2D_FREETYPEFONTMETRICS_H

#include "y2d/text/FontMetrics.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

// Measures with the fonts of the system: fontconfig picks the face for a
// request, as the system would pick it for that name, and FreeType reads
// its metrics. Each provider loads its own fontconfig configuration, on
// first use, and frees it with itself. Without a match, one of the fonts the toolkit's packages
// install stands in. The same font file always measures the same: advances
// come from the design units, not from hinting. One stream's, used by one
// thread at a time.
class WT_FreeType_Font_Metrics : public WT_Font_Metrics {
public:
    WT_FreeType_Font_Metrics();
    ~WT_FreeType_Font_Metrics() override;
    WT_FreeType_Font_Metrics(const WT_FreeType_Font_Metrics&) = delete;
    WT_FreeType_Font_Metrics& operator=(const WT_FreeType_Font_Metrics&) = delete;

    bool available() override;
    bool em_square(const WT_Font_Request& request, int32_t& em) override;
    bool text_extent(const WT_Font_Request& request, const char16_t* text, int32_t length, int32_t& width,
                     int32_t& height) override;

    // The file and face index a request selects; false when there is none.
    bool face_file(const WT_Font_Request& request, std::string& file, int32_t& index);

private:
    struct Face;
    Face* face_for(const WT_Font_Request& request);

    void* _library = nullptr;
    void* _config = nullptr;
    bool _config_loaded = false;
    // By file and index: few, since many names share a file.
    std::map<std::pair<std::string, int32_t>, std::unique_ptr<Face>> _faces;
    // The face each request picked, so that fontconfig is asked once.
    std::map<std::u16string, Face*> _picked;
};

#endif
