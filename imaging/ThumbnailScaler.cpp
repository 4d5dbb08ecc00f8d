/*
 * Works out thumbnail sizes and shrinks pictures by area averaging. The constructor precomputes
 * how source columns and rows fall on the output, which must not be larger than the source. addRow
 * then reduces rows across into _line and adds that, weighted, to _sums. Rows lying wholly in one
 * output row are first summed as integers in _whole, and _flushWhole passes them on when the
 * output row changes or the last source row has come. Until then result would miss part of the
 * picture.
 */
#include "imaging/ThumbnailScaler.h"

#include <algorithm>
#include <cmath>

namespace Pixlore {
namespace Imaging {

namespace {

// A 32-bit sum has room for over 16 million rows of 255. __restrict promises that the arrays do
// not overlap.
void addBytes(const uint8_t* __restrict bytes, uint32_t* __restrict sums, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        sums[i] += bytes[i];
}

} // namespace

void thumbnailSize(int32_t width, int32_t height, int32_t limit, int32_t& outWidth, int32_t& outHeight)
{
    outWidth = width;
    outHeight = height;
    const int32_t longer = std::max(width, height);
    if (longer <= limit)
        return;
    // 4000 x 3000 at limit 256 has scale 0.064 and becomes 256 x 192. For 10000 x 10 the height
    // rounds to 0 and is raised to 1. The longer side is set to limit outright, so rounding cannot
    // move it.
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
        // Rounding in the product could push the last pixel onto an output pixel that does not
        // exist, hence the cap here and the test of first + 1 below.
        int32_t first = std::min(int32_t(std::floor(from)), target - 1);
        const double edge = first + 1.0;
        Span& span = out[size_t(i)];
        span.first = first;
        // Going from 5 pixels to 2, scale 0.4, pixel 2 covers 0.8 to 1.2 and gives 0.2 to each of
        // outputs 0 and 1.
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

std::vector<BoxScaler::Column> BoxScaler::columns(int32_t source, int32_t target)
{
    // A column's whole pixels follow one another.
    std::vector<Column> out(static_cast<size_t>(target));
    const std::vector<Span> each = spans(source, target);
    for (int32_t i = 0; i < source; ++i) {
        const Span& span = each[size_t(i)];
        Column& column = out[size_t(span.first)];
        // In the same 5 to 2 case, column 0 gets whole pixels 0 and 1 with pixel 2 on its right,
        // and column 1 gets pixel 2 on its left with whole pixels 3 and 4.
        if (span.secondWeight > 0) {
            column.right = i;
            column.rightWeight = span.firstWeight;
            out[size_t(span.first) + 1].left = i;
            out[size_t(span.first) + 1].leftWeight = span.secondWeight;
        } else {
            // Equal ends mean the column has no whole pixel yet, so this one opens the run.
            if (column.begin == column.end)
                column.begin = i;
            column.end = i + 1;
        }
    }
    return out;
}

BoxScaler::BoxScaler(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight,
                     int32_t channels, int32_t pixelBytes)
    : _channels(channels), _pixelBytes(pixelBytes > 0 ? pixelBytes : channels), _row(0),
      _columnScale(float(double(targetWidth) / double(sourceWidth))),
      _rowScale(float(double(targetHeight) / double(sourceHeight))), _columns(columns(sourceWidth, targetWidth)),
      _rows(spans(sourceHeight, targetHeight)), _line(size_t(targetWidth) * size_t(channels)),
      _sums(size_t(targetWidth) * size_t(targetHeight) * size_t(channels)),
      _whole(size_t(sourceWidth) * size_t(_pixelBytes)), _wholeTarget(0), _wholeRows(0)
{
}

template <int Channels, class Sample>
void BoxScaler::_reduce(const Sample* row)
{
    // Whole pixels add up exactly as integers and are weighed once; no
    // output pixel covers more than 2^29 pixels of at most 255.
    const size_t stride = size_t(_pixelBytes);
    float* out = _line.data();
    for (const Column& column : _columns) {
        uint64_t sum[Channels] = {};
        const Sample* pixel = row + size_t(column.begin) * stride;
        for (int32_t i = column.begin; i < column.end; ++i, pixel += stride)
            for (int c = 0; c < Channels; ++c)
                sum[c] += pixel[c];
        // A column without a shared neighbour has index 0 and weight 0: pixel 0 is read but adds
        // nothing.
        const Sample* left = row + size_t(column.left) * stride;
        const Sample* right = row + size_t(column.right) * stride;
        for (int c = 0; c < Channels; ++c)
            out[c] = float(sum[c]) * _columnScale + float(left[c]) * column.leftWeight +
                     float(right[c]) * column.rightWeight;
        out += Channels;
    }
}

template <class Sample>
void BoxScaler::_reduce(const Sample* row)
{
    // Turns the channel count into a template argument, so the inner loops have a fixed length.
    // Any count other than 1 or 3 is handled as 4.
    if (_channels == 1)
        _reduce<1>(row);
    else if (_channels == 3)
        _reduce<3>(row);
    else
        _reduce<4>(row);
}

void BoxScaler::_addLine(int32_t target, float weight)
{
    const size_t lineSize = _line.size();
    float* __restrict sums = &_sums[size_t(target) * lineSize];
    const float* __restrict line = _line.data();
    for (size_t i = 0; i < lineSize; ++i)
        sums[i] += line[i] * weight;
}

void BoxScaler::_flushWhole()
{
    if (_wholeRows == 0)
        return;
    // Each whole row weighs _rowScale, so their sum can be reduced once and weighted once.
    _reduce(_whole.data());
    _addLine(_wholeTarget, _rowScale);
    std::fill(_whole.begin(), _whole.end(), 0u);
    _wholeRows = 0;
}

void BoxScaler::addRow(const uint8_t* row)
{
    // Rows beyond the source height are ignored.
    if (_row >= int32_t(_rows.size()))
        return;
    const Span& span = _rows[size_t(_row++)];
    if (span.secondWeight > 0) {
        // A row shared by two output rows is reduced across on its own.
        _reduce(row);
        _addLine(span.first, span.firstWeight);
        _addLine(span.first + 1, span.secondWeight);
    } else {
        // The pending sum belongs to the previous output row and must leave before this row is
        // added.
        if (span.first != _wholeTarget)
            _flushWhole();
        _wholeTarget = span.first;
        addBytes(row, _whole.data(), _whole.size());
        ++_wholeRows;
    }
    if (_row == int32_t(_rows.size()))
        _flushWhole();
}

std::vector<uint8_t> BoxScaler::result() const
{
    // Each output pixel's weights add up to one.
    std::vector<uint8_t> out(_sums.size());
    // Clamped because float error may carry a sum slightly outside the range of a byte.
    for (size_t i = 0; i < _sums.size(); ++i)
        out[i] = uint8_t(std::clamp(std::lround(_sums[i]), 0L, 255L));
    return out;
}

} // namespace Imaging
} // namespace Pixlore
