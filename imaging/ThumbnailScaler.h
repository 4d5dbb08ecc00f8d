#ifndef IMAGING_THUMBNAILSCALER_H
#define IMAGING_THUMBNAILSCALER_H

#include <cstdint>
#include <vector>

namespace Pixlore {
namespace Imaging {

// The size a picture of width x height is shown at in a thumbnail: the
// longer side at most limit, the ratio kept, never enlarged, never 0.
void thumbnailSize(int32_t width, int32_t height, int32_t limit, int32_t& outWidth, int32_t& outHeight);

// Reduces rows of pixels by area averaging: every source pixel adds to the
// output pixels it overlaps, in proportion to the overlap. The first
// channels bytes of each pixelBytes-byte pixel are averaged (RGBX rows as
// RGB without a copy); pixelBytes is channels unless given.
class BoxScaler {
public:
    BoxScaler(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight, int32_t channels,
              int32_t pixelBytes = 0);

    // Rows in order, top first, sourceWidth * pixelBytes bytes each.
    void addRow(const uint8_t* row);
    // The result, targetWidth * channels bytes per row, once every row was added.
    std::vector<uint8_t> result() const;

private:
    struct Span {
        int32_t first;
        float firstWeight;
        float secondWeight; // for first + 1
    };
    // The source pixels of one output column: those wholly inside it, each
    // weighing the scale, and the two it shares with its neighbours.
    struct Column {
        int32_t begin = 0;
        int32_t end = 0;
        int32_t left = 0;
        int32_t right = 0;
        float leftWeight = 0;
        float rightWeight = 0;
    };
    static std::vector<Span> spans(int32_t source, int32_t target);
    static std::vector<Column> columns(int32_t source, int32_t target);
    // Reduces a row (bytes) or a sum of rows (32-bit sums) across into _line.
    template <int Channels, class Sample>
    void _reduce(const Sample* row);
    template <class Sample>
    void _reduce(const Sample* row);
    // Adds _line, weighted, to an output row.
    void _addLine(int32_t target, float weight);
    // Moves the whole rows summed so far into their output row.
    void _flushWhole();

    int32_t _channels;
    int32_t _pixelBytes;
    int32_t _row;
    float _columnScale;
    float _rowScale;
    std::vector<Column> _columns;
    std::vector<Span> _rows;
    std::vector<float> _line;
    std::vector<float> _sums;
    // Rows wholly inside one output row add up as integers, reduced across
    // once for all of them.
    std::vector<uint32_t> _whole;
    int32_t _wholeTarget;
    int32_t _wholeRows;
};

} // namespace Imaging
} // namespace Pixlore

#endif
