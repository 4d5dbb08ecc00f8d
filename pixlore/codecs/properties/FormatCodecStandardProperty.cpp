/*
 * Implements the standard structured properties: data organization, density, association and
 * colour. Their constructors set id, value type and status through _makeStructured, and the access
 * mode stays unset. Setters answer whether the value was taken; only the tile and strip sizes are
 * checked, the rest is stored as given.
 */
#include "pixlore/codecs/properties/FormatCodecStandardProperty.h"

namespace Pixlore {

// The sizes start at -1, meaning not given; only the organization has a real default from the
// start.
FormatCodecDataOrganization::FormatCodecDataOrganization(int32_t organization)
    : _tileWidth(-1),
      _defaultTileWidth(-1),
      _tileHeight(-1),
      _defaultTileHeight(-1),
      _stripRows(-1),
      _defaultStripRows(-1),
      _defaultOrganization(organization),
      _organization(organization)
{
    _makeStructured(kDataOrganization);
}

FormatCodecPropertyInterface* FormatCodecDataOrganization::clone() const
{
    return new FormatCodecDataOrganization(*this);
}

int32_t FormatCodecDataOrganization::getOrganization() const
{
    return _organization;
}

bool FormatCodecDataOrganization::setOrganization(int32_t organization)
{
    _organization = organization;
    return true;
}

bool FormatCodecDataOrganization::getTileSize(int32_t& width, int32_t& height) const
{
    // Each side falls back to its default separately. The answer is true even when nothing was
    // set, and then both sides are -1, so callers must check for values below 1.
    width = _tileWidth >= 1 ? _tileWidth : _defaultTileWidth;
    height = _tileHeight >= 1 ? _tileHeight : _defaultTileHeight;
    return true;
}

bool FormatCodecDataOrganization::setTileSize(int32_t width, int32_t height)
{
    // Both sides are taken or neither: 256 by 0 is refused and an earlier 128 by 128 stays in
    // force.
    if (width < 1 || height < 1)
        return false;
    _tileWidth = width;
    _tileHeight = height;
    return true;
}

bool FormatCodecDataOrganization::getStripRows(int32_t& rows) const
{
    rows = _stripRows >= 1 ? _stripRows : _defaultStripRows;
    return true;
}

bool FormatCodecDataOrganization::setStripRows(int32_t rows)
{
    if (rows < 1)
        return false;
    _stripRows = rows;
    return true;
}

// The current values start as copies of the defaults, so reading them without a prior set gives
// the defaults.
FormatCodecDensity::FormatCodecDensity(double defaultX, double defaultY, int32_t defaultUnit)
    : _defaultX(defaultX), _defaultY(defaultY), _x(defaultX), _y(defaultY), _defaultUnit(defaultUnit),
      _unit(defaultUnit)
{
    _makeStructured(kDensity);
}

void FormatCodecDensity::getDefaultResolution(double& x, double& y) const
{
    x = _defaultX;
    y = _defaultY;
}

// Changes the numbers only; the unit is not converted or touched, so a caller switching units must
// set both.
bool FormatCodecDensity::setResolution(double x, double y)
{
    _x = x;
    _y = y;
    return true;
}

void FormatCodecDensity::getResolution(double& x, double& y) const
{
    x = _x;
    y = _y;
}

void FormatCodecDensity::getDefaultUnit(int32_t& unit) const
{
    unit = _defaultUnit;
}

void FormatCodecDensity::getUnit(int32_t& unit) const
{
    unit = _unit;
}

bool FormatCodecDensity::setUnit(int32_t unit)
{
    _unit = unit;
    return true;
}

FormatCodecAssociation::FormatCodecAssociation(int32_t association) : _association(association), _data(nullptr)
{
    _makeStructured(kAssociation);
}

FormatCodecPropertyInterface* FormatCodecAssociation::clone() const
{
    return new FormatCodecAssociation(*this);
}

int32_t FormatCodecAssociation::getAssociation() const
{
    return _association;
}

void FormatCodecAssociation::setAssociation(int32_t association)
{
    _association = association;
}

void* FormatCodecAssociation::getAssociatedData() const
{
    return _data;
}

// Keeps the bare pointer and does not free the one it replaces, so the data stays the caller's to
// manage.
void FormatCodecAssociation::setAssociatedData(void* data)
{
    _data = data;
}

FormatCodecColorProperty::FormatCodecColorProperty(int32_t role) : _color(0), _role(role)
{
    _makeStructured(kColor);
}

FormatCodecPropertyInterface* FormatCodecColorProperty::clone() const
{
    return new FormatCodecColorProperty(*this);
}

void FormatCodecColorProperty::getColor(PixelValue& color) const
{
    color = _color;
}

int32_t FormatCodecColorProperty::getRole() const
{
    return _role;
}

// Replaces colour and role together; to change just the colour, pass the result of getRole back
// in.
bool FormatCodecColorProperty::setColor(PixelValue color, int32_t role)
{
    _color = color;
    _role = role;
    return true;
}

} // namespace Pixlore
