/*
 * Copies a TIFF's georeference into plain members and plays them back into a TIFF being written.
 * Construction presets metre units, and _read replaces the presets only if the file has a usable
 * georeference. Each direction uses its own GeoTIFFUtils for the length of one function, so the
 * getters and a later write do not need the source TIFF open.
 */
#include "pixlore/codecs/tiff/GeoTiffCorrelation.h"

#include "pixlore/codecs/CodecText.h"
#include "pixlore/codecs/tiff/GeoTIFFUtils.h"
#include "pixlore/codecs/tiff/GeoTiffUnits.h"

namespace Pixlore {

namespace {

const int32_t kNameText = 14177;
const int32_t kUnnamedSystemText = 14179;

} // namespace

GeoTiffCorrelation::GeoTiffCorrelation(TIFF* tiff, uint8_t valid) : GeoTiffCorrelation(tiff, StringBuffer(), valid)
{
}

GeoTiffCorrelation::GeoTiffCorrelation(TIFF* tiff, const StringBuffer& csvFolder, uint8_t valid)
    : _csvFolder(csvFolder), _hasGeoreference(0)
{
    _units = kUnitMetre;
    _verticalUnits = kUnitMetre;
    _valid = valid;
    _loadTexts(kNameText);
    _read(tiff);
}

void GeoTiffCorrelation::_read(TIFF* tiff)
{
    GeoTIFFUtils utility(tiff, _csvFolder, _valid != 0);
    if (!utility.hasGeoTags() || !utility.hasUsableGeoreference())
        return;
    if (!utility.getCorners(_upperLeft, _upperRight, _lowerLeft, _lowerRight))
        return;
    // Set only once the corners are known, so a file whose corners cannot be had counts as having
    // no georeference.
    _hasGeoreference = 1;
    // A flipped image takes its upper-left corner as origin, any other its lower-left; the corners
    // carry no height, so z is 0.
    const Point2d& origin = utility.isFlippedY() ? _upperLeft : _lowerLeft;
    _origin = Point3d{origin.x, origin.y, 0};
    utility.getRotation(_rotation);
    utility.getPixelSize(_pixelSize);
    int32_t value = 0;
    // A missing unit becomes none here, while a file that left at one of the returns above keeps
    // the metre preset.
    _units = utility.getUnits(value) ? value : kUnitNone;
    _verticalUnits = utility.getVerticalUnits(value) ? value : 0;
    _coordinateSystem = utility.getCoordinateSystem(value) ? value : 0;
    _verticalCoordinateSystem = utility.getVerticalCoordinateSystem(value) ? value : 0;
    if (utility.getRasterType(value))
        _rasterType = value;
    StringBuffer text;
    if (utility.getCitation(text) && !text.isEmpty())
        _citation = text;
    if (!utility.getCoordinateSystemName(_systemName))
        loadCodecString(kUnnamedSystemText, _systemName);
    _valid = 1;
}

FormatCodecPropertyInterface* GeoTiffCorrelation::clone() const
{
    return new GeoTiffCorrelation(*this);
}

bool GeoTiffCorrelation::isGeoreferenced() const
{
    return true;
}

void GeoTiffCorrelation::getCoordinateSystemName(StringBuffer& name) const
{
    name = _systemName;
}

void GeoTiffCorrelation::getUpperLeftCorner(Point2d& corner) const
{
    corner = _upperLeft;
}

void GeoTiffCorrelation::getUpperRightCorner(Point2d& corner) const
{
    corner = _upperRight;
}

void GeoTiffCorrelation::getLowerLeftCorner(Point2d& corner) const
{
    corner = _lowerLeft;
}

void GeoTiffCorrelation::getLowerRightCorner(Point2d& corner) const
{
    corner = _lowerRight;
}

void GeoTiffCorrelation::writeGeoTiff(TIFF* tiff) const
{
    // The values reach the TIFF when this helper is destroyed at the end of the function, after
    // the last setter.
    GeoTIFFUtils utility(tiff, _csvFolder, true);
    utility.setRasterType(_rasterType);
    // Zero stands for no code found, and the setter is then skipped.
    if (_coordinateSystem != 0)
        utility.setCoordinateSystem(_coordinateSystem);
    if (_verticalCoordinateSystem != 0)
        utility.setVerticalCoordinateSystem(_verticalCoordinateSystem);
    if (_verticalUnits != 0)
        utility.setVerticalUnits(_verticalUnits);
    if (!_citation.isEmpty())
        utility.setCitation(_citation);
    // A pixel size of 0.5 with a scale of 2 is passed on as 1.
    utility.setPixelScale(_pixelSize.x * _scale.x, _pixelSize.y * _scale.y);
    utility.setUnits(_units);
    utility.setRotation(_rotation);
    utility.setTiePoint(_origin.x, _origin.y, _origin.z);
}

} // namespace Pixlore
