#ifndef IMAGING_THUMBNAILSCALER_H
#define IMAGING_THUMBNAILSCALER_H

#include <cstdint>
#include <vector>

namespace Pixlore {
namespace Imaging {

// The size a picture of width x height is shown at in a thumbnail: the
// longer side at most limit, the ratio kept, never enlarged, never 0.
void thumbnailSize(int32_t width, int32_t height, int32_t limit, int32_t& outWidth, int32_t& outHeight);

// Reduces rows of channels-byte pixels by area averaging: every source pixel
// adds to the output pixels it overlaps, in proportion to the overlap.
class BoxScaler {
public:
    BoxScaler(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight, int32_t channels);

    // Rows in order, top first, sourceWidth * channels bytes each.
    void addRow(const uint8_t* row);
    // The result, targetWidth * channels bytes per row.
    std::vector<uint8_t> result() const;

private:
    struct Span {
        int32_t first;
        float firstWeight;
        float secondWeight; // for first + 1
    };
    static std::vector<Span> spans(int32_t source, int32_t target);

    int32_t _channels;
    int32_t _row;
    std::vector<Span> _columns;
    std::vector<Span> _rows;
    std::vector<float> _line;
    std::vector<float> _sums;
};

} // namespace Imaging
} // namespace Pixlore

#endif
