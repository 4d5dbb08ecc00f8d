#include "imaging/ThumbnailScaler.h"

#include <algorithm>
#include <cmath>

namespace Pixlore {
namespace Imaging {

void thumbnailSize(int32_t width, int32_t height, int32_t limit, int32_t& outWidth, int32_t& outHeight)
{
    outWidth = width;
    outHeight = height;
    const int32_t longer = std::max(width, height);
    if (longer <= limit)
        return;
    const double scale = double(limit) / double(longer);
    outWidth = std::max<int32_t>(1, int32_t(std::lround(width * scale)));
    outHeight = std::max<int32_t>(1, int32_t(std::lround(height * scale)));
    (width >= height ? outWidth : outHeight) = limit;
}

std::vector<BoxScaler::Span> BoxScaler::spans(int32_t source, int32_t target)
{
    // Source pixel i covers [i * scale, (i + 1) * scale) of the output; with
    // scale at most 1 that touches one output pixel or two neighbours.
    std::vector<Span> out(static_cast<size_t>(source));
    const double scale = double(target) / double(source);
    for (int32_t i = 0; i < source; ++i) {
        const double from = i * scale, to = (i + 1) * scale;
        int32_t first = std::min(int32_t(std::floor(from)), target - 1);
        const double edge = first + 1.0;
        Span& span = out[size_t(i)];
        span.first = first;
        if (to > edge && first + 1 < target) {
            span.firstWeight = float(edge - from);
            span.secondWeight = float(to - edge);
        } else {
            span.firstWeight = float(std::min(to, double(target)) - from);
            span.secondWeight = 0;
        }
    }
    return out;
}

BoxScaler::BoxScaler(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight,
                     int32_t channels)
    : _channels(channels), _row(0),
      _columns(spans(sourceWidth, targetWidth)), _rows(spans(sourceHeight, targetHeight)),
      _line(size_t(targetWidth) * size_t(channels)), _sums(size_t(targetWidth) * size_t(targetHeight) * size_t(channels))
{
}

void BoxScaler::addRow(const uint8_t* row)
{
    if (_row >= int32_t(_rows.size()))
        return;
    std::fill(_line.begin(), _line.end(), 0.0f);
    const size_t channels = size_t(_channels);
    for (size_t x = 0; x < _columns.size(); ++x) {
        const Span& span = _columns[x];
        float* first = &_line[size_t(span.first) * channels];
        const uint8_t* pixel = row + x * channels;
        for (size_t c = 0; c < channels; ++c)
            first[c] += pixel[c] * span.firstWeight;
        if (span.secondWeight > 0)
            for (size_t c = 0; c < channels; ++c)
                first[channels + c] += pixel[c] * span.secondWeight;
    }
    const Span& span = _rows[size_t(_row++)];
    const size_t lineSize = _line.size();
    float* first = &_sums[size_t(span.first) * lineSize];
    for (size_t i = 0; i < lineSize; ++i)
        first[i] += _line[i] * span.firstWeight;
    if (span.secondWeight > 0)
        for (size_t i = 0; i < lineSize; ++i)
            first[lineSize + i] += _line[i] * span.secondWeight;
}

std::vector<uint8_t> BoxScaler::result() const
{
    // Each output pixel's weights add up to one.
    std::vector<uint8_t> out(_sums.size());
    for (size_t i = 0; i < _sums.size(); ++i)
        out[i] = uint8_t(std::clamp(std::lround(_sums[i]), 0L, 255L));
    return out;
}

} // namespace Imaging
} // namespace Pixlore
