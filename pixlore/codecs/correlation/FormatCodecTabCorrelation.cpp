/*
 * Turns control points from a text file beside the image into a lower-left origin and a pixel
 * size. The constructor looks for the side file and load() does the rest: it reads the whole text,
 * collects the points line by line, derives the pixels per model unit of each axis from them and
 * only then fills the inherited fields. load() works only while _valid is set, clears it first and
 * sets it again as its last step, so an early return leaves the object invalid.
 */
#include "pixlore/codecs/correlation/FormatCodecTabCorrelation.h"

#include "pixlore/codecs/correlation/SideFileText.h"

#include <cmath>
#include <vector>

namespace Pixlore {

namespace {

const int32_t kNameText = 15119;

struct ControlPoint {
    double x;
    double y;
    double column;
    double row;
};

// The word must be given in small letters: setting bit 0x20 folds only the character of the text,
// so 'T' (0x54) becomes 't' (0x74).
bool startsWithAnyCase(const std::string& line, size_t at, const char* word)
{
    for (; *word; ++word, ++at)
        if (at >= line.size() || (line[at] | 0x20) != *word)
            return false;
    return true;
}

// "( X , Y ) ( column , row )" at the start of the line, blanks anywhere
// between; what follows (a label) does not matter.
bool readControlPoint(const std::string& line, ControlPoint& point)
{
    SideFileText reader(line);
    int64_t column = 0, row = 0;
    // Pixel positions are read as integers: in "(12.7, 3)" the reader stops at the point, finds no
    // comma there and the line is no control point.
    if (!(reader.take('(') && reader.readDouble(point.x) && reader.take(',') && reader.readDouble(point.y) &&
          reader.take(')') && reader.take('(') && reader.readInteger(column) && reader.take(',') &&
          reader.readInteger(row) && reader.take(')')))
        return false;
    point.column = static_cast<double>(column);
    point.row = static_cast<double>(row);
    // The number reader also accepts "inf" and "nan", which would spoil the arithmetic on the
    // points.
    return std::isfinite(point.x) && std::isfinite(point.y);
}

std::vector<ControlPoint> readControlPoints(const std::string& text)
{
    std::vector<ControlPoint> points;
    size_t start = 0;
    while (start < text.size() && points.size() < size_t(FormatCodecTabCorrelation::kMaxPoints)) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line;
        for (size_t at = start; at < end; ++at)
            if (text[at] != '\r')
                line += text[at];
        // For a last line without a line feed this is one past the size of the text, which ends
        // the loop.
        start = end + 1;
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '!' || startsWithAnyCase(line, first, "type"))
            continue;
        ControlPoint point;
        if (readControlPoint(line.substr(first), point))
            points.push_back(point);
    }
    return points;
}

// Pixels per model unit along one axis: the last pair of points, each
// against the first, that differs both in pixels and in the model; 0 when
// no pair does.
template <class Pixel, class Model>
double densityOf(const std::vector<ControlPoint>& points, Pixel pixel, Model model)
{
    double density = 0;
    for (size_t k = 1; k < points.size(); ++k) {
        // Columns 0 and 400 at x 1000 and 1200 give 400 / 200 = 2 pixels per unit. The sign stays,
        // so rows that grow while y falls give a negative density.
        double pixels = pixel(points[k]) - pixel(points[0]);
        double units = model(points[k]) - model(points[0]);
        if (pixels != 0 && units != 0)
            density = pixels / units;
    }
    return density;
}

} // namespace

FormatCodecTabCorrelation::FormatCodecTabCorrelation(ImageFormatCodec* codec, const FileSpecifier& image,
                                                     SideFileResolver* resolver)
    : FormatCodecExternalCorrelationBase(false)
{
    _loadTexts(kNameText);
    _findBeside(codec, image, resolver, u".tab");
}

FormatCodecPropertyInterface* FormatCodecTabCorrelation::clone() const
{
    return new FormatCodecTabCorrelation(*this);
}

void FormatCodecTabCorrelation::load()
{
    if (!_valid)
        return;
    _valid = 0;
    std::string text;
    if (_imageHeight <= 0 || !_readWhole(kMaxFileBytes, text))
        return;
    std::vector<ControlPoint> points = readControlPoints(text);
    double densityX = densityOf(points, [](const ControlPoint& p) { return p.column; },
                                [](const ControlPoint& p) { return p.x; });
    double densityY = densityOf(points, [](const ControlPoint& p) { return p.row; },
                                [](const ControlPoint& p) { return p.y; });
    // Without points that span both axes the image has no size in the model.
    if (densityX == 0 || densityY == 0 || !std::isfinite(densityX) || !std::isfinite(densityY))
        return;
    // Pixel positions are image coordinates: (0, 0) is the outer upper-left
    // corner of the image, (width, height) its outer lower-right one.
    double originX = points[0].x - points[0].column / densityX;
    // The first point at column 0 lies on the edge itself, so its x replaces the value
    // extrapolated from the first point.
    for (const ControlPoint& point : points)
        if (point.column == 0) {
            originX = point.x;
            break;
        }
    double originY = points[0].y - points[0].row / densityY;
    for (const ControlPoint& point : points)
        if (point.row == 0) {
            originY = point.y;
            break;
        }
    // Up to here this is the y of the upper edge, but the origin is the lower-left corner. With an
    // upper edge at 5000, 300 rows and a density of -2 it becomes 5000 - 150 = 4850.
    originY += _imageHeight / densityY;
    Vector2d pixelSize(1 / std::fabs(densityX), 1 / std::fabs(densityY));
    if (!std::isfinite(originX) || !std::isfinite(originY) || !std::isfinite(pixelSize.x) ||
        !std::isfinite(pixelSize.y) || !(pixelSize.x > 0) || !(pixelSize.y > 0))
        return;
    _origin.x = originX;
    _origin.y = originY;
    _pixelSize = pixelSize;
    // Each axis is worked out on its own, so the points cannot yield a rotation.
    _rotation = 0;
    _scale = Vector2d(1, 1);
    _units = 0;
    _valid = 1;
}

} // namespace Pixlore
