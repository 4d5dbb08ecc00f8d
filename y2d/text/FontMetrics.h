#ifndef Y2D_FONTMETRICS_H
#define Y2D_FONTMETRICS_H

#include <cstdint>
#include <string>

// The font a text is measured in, as the rendition's font describes it.
struct WT_Font_Request {
    // At most Max_Face_Name characters.
    std::u16string face_name;
    // The height of the character cell, in pixels.
    int32_t height = 2048;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    uint8_t charset = 0;
    // Pitch in the low two bits, family in the high nibble.
    uint8_t pitch_and_family = 0;

    static constexpr size_t Max_Face_Name = 31;
};

// What measures the extent of texts. The stream's default measures with the
// system's fonts; a caller may give a stream its own.
class WT_Font_Metrics {
public:
    virtual ~WT_Font_Metrics();

    // Whether there is anything to measure with at all.
    virtual bool available() = 0;
    // The em square of the face the request selects, in its design units;
    // false when the face has no outline metrics.
    virtual bool em_square(const WT_Font_Request& request, int32_t& em) = 0;
    // The advance of the whole text and the height of its cell, in pixels of
    // a font whose cell is request.height high; false when it cannot be
    // measured.
    virtual bool text_extent(const WT_Font_Request& request, const char16_t* text, int32_t length, int32_t& width,
                             int32_t& height) = 0;
};

#endif
