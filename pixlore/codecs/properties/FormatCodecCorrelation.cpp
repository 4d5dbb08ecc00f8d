/*
 * Holds the values that place an image in model space and picks the usable ones out of a property
 * list. The plain correlation stores what it is given without checking it; the geo variant adds
 * coordinate system codes, with zero standing for absent. Both clone to their own full type, which
 * the two free functions at the end rely on when they copy correlations through one shared walk.
 */
#include "pixlore/codecs/properties/FormatCodecCorrelation.h"

#include "pixlore/codecs/properties/FormatCodecPropertySet.h"

namespace Pixlore {

// A neutral placement: unit scale and pixel size, no rotation. No setter here touches _valid, so
// marking the values unusable is left to derived classes.
FormatCodecCorrelation::FormatCodecCorrelation()
    : _scale(1, 1), _rotation(0), _pixelSize(1, 1), _units(0), _valid(1)
{
    _makeStructured(kCorrelation);
    // _makeStructured leaves the access mode unset, so it has to be given here.
    _accessMode = kReportedOnly;
}

FormatCodecPropertyInterface* FormatCodecCorrelation::clone() const
{
    return new FormatCodecCorrelation(*this);
}

void FormatCodecCorrelation::getOrigin(Point3d& origin) const
{
    origin = _origin;
}

void FormatCodecCorrelation::setOrigin(const Point3d& origin)
{
    _origin = origin;
}

void FormatCodecCorrelation::getScale(Vector2d& scale) const
{
    scale = _scale;
}

void FormatCodecCorrelation::setScale(const Vector2d& scale)
{
    _scale = scale;
}

void FormatCodecCorrelation::getRotation(double& rotation) const
{
    rotation = _rotation;
}

void FormatCodecCorrelation::setRotation(const double& rotation)
{
    _rotation = rotation;
}

void FormatCodecCorrelation::getPixelSize(Vector2d& pixelSize) const
{
    pixelSize = _pixelSize;
}

void FormatCodecCorrelation::setPixelSize(const Vector2d& pixelSize)
{
    _pixelSize = pixelSize;
}

void FormatCodecCorrelation::getUnits(int32_t& units) const
{
    units = _units;
}

void FormatCodecCorrelation::setUnits(int32_t units)
{
    _units = units;
}

bool FormatCodecCorrelation::isGeoreferenced() const
{
    return false;
}

void FormatCodecCorrelation::getCoordinateSystemName(StringBuffer& name) const
{
    static const char kEmpty = 0;
    name.set(1, &kEmpty, StringBuffer::kNarrow);
}

bool FormatCodecCorrelation::isValid() const
{
    return _valid != 0;
}

FormatCodecGeoCorrelation::FormatCodecGeoCorrelation()
    : _rasterType(1), _coordinateSystem(0), _verticalCoordinateSystem(0), _intPair{0, 0}, _verticalUnits(0)
{
}

// Lists copy their members through clone; with the inherited version a copy would be cut down to a
// plain correlation, losing the codes and the citation.
FormatCodecPropertyInterface* FormatCodecGeoCorrelation::clone() const
{
    return new FormatCodecGeoCorrelation(*this);
}

void FormatCodecGeoCorrelation::getRasterType(int32_t& type) const
{
    type = _rasterType;
}

void FormatCodecGeoCorrelation::setRasterType(int32_t type)
{
    _rasterType = type;
}

// Zero doubles as the absent mark, so storing 0 removes the coordinate system again. The getter
// hands out that 0 without a sign, so ask here first; the vertical system and units work alike.
bool FormatCodecGeoCorrelation::hasCoordinateSystem() const
{
    return _coordinateSystem != 0;
}

void FormatCodecGeoCorrelation::getCoordinateSystem(int32_t& code) const
{
    code = _coordinateSystem;
}

void FormatCodecGeoCorrelation::setCoordinateSystem(int32_t code)
{
    _coordinateSystem = code;
}

bool FormatCodecGeoCorrelation::hasVerticalCoordinateSystem() const
{
    return _verticalCoordinateSystem != 0;
}

void FormatCodecGeoCorrelation::getVerticalCoordinateSystem(int32_t& code) const
{
    code = _verticalCoordinateSystem;
}

void FormatCodecGeoCorrelation::setVerticalCoordinateSystem(int32_t code)
{
    _verticalCoordinateSystem = code;
}

void FormatCodecGeoCorrelation::getIntPair(int32_t pair[2]) const
{
    pair[0] = _intPair[0];
    pair[1] = _intPair[1];
}

void FormatCodecGeoCorrelation::setIntPair(const int32_t pair[2])
{
    _intPair[0] = pair[0];
    _intPair[1] = pair[1];
}

bool FormatCodecGeoCorrelation::hasVerticalUnits() const
{
    return _verticalUnits != 0;
}

void FormatCodecGeoCorrelation::getVerticalUnits(int32_t& units) const
{
    units = _verticalUnits;
}

void FormatCodecGeoCorrelation::setVerticalUnits(int32_t units)
{
    _verticalUnits = units;
}

bool FormatCodecGeoCorrelation::hasCitation() const
{
    return _citation.byteLength() != 0;
}

void FormatCodecGeoCorrelation::getCitation(StringBuffer& citation) const
{
    citation = _citation;
}

void FormatCodecGeoCorrelation::setCitation(const StringBuffer& citation)
{
    _citation = citation;
}

namespace {

// Calls visit for usable correlations in list order until it answers false. This moves the
// iterator's own position, so a caller in the middle of walking the same iterator loses its place.
template <class Visit>
void visitValidCorrelations(FormatCodecPropertySetIterator* correlations, Visit visit)
{
    if (!correlations)
        return;
    for (correlations->start(); !correlations->isDone(); correlations->next()) {
        // The cast gives null for properties of other classes and accepts the geo variant too. The
        // pointer is used after releaseCurrent, which is empty in FormatCodecPropertySetIterator
        // and leaves the member in the list.
        const FormatCodecCorrelation* correlation =
            dynamic_cast<const FormatCodecCorrelation*>(correlations->getCurrent());
        correlations->releaseCurrent();
        if (correlation && correlation->isValid() && !visit(*correlation))
            return;
    }
}

} // namespace

FormatCodecPropertyInterface* cloneFirstValidCorrelation(FormatCodecPropertySetIterator* correlations)
{
    FormatCodecPropertyInterface* found = nullptr;
    visitValidCorrelations(correlations, [&](const FormatCodecCorrelation& correlation) {
        found = correlation.clone();
        // Stops at the first hit; going on would overwrite found and leak the earlier clone.
        return false;
    });
    return found;
}

// into must not be the iterator being walked: each addition would push its end one further and the
// loop would not finish.
void addValidCorrelations(FormatCodecPropertySetIterator* correlations, FormatCodecPropertySetIterator& into)
{
    visitValidCorrelations(correlations, [&](const FormatCodecCorrelation& correlation) {
        into.addProperty(&correlation);
        return true;
    });
}

} // namespace Pixlore
