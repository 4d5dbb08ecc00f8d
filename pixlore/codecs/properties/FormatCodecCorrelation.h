#ifndef PIXLORE_CODECS_PROPERTIES_FORMATCODECCORRELATION_H
#define PIXLORE_CODECS_PROPERTIES_FORMATCODECCORRELATION_H

#include "pixlore/codecs/properties/FormatCodecPropertyInterface.h"
#include "pixlore/models/Vector2d.h"

#include <cstdint>

namespace Pixlore {

// Where the image lies in model space (id 7): the model point of its
// reference corner, a scale on the pixel size, the rotation in radians, the
// model units per pixel and their unit code. Only reported by frames.
class FormatCodecCorrelation : public FormatCodecPropertyInterface {
public:
    FormatCodecCorrelation();

    FormatCodecPropertyInterface* clone() const override;
    virtual void getOrigin(Point3d& origin) const;
    virtual void setOrigin(const Point3d& origin);
    virtual void getScale(Vector2d& scale) const;
    virtual void setScale(const Vector2d& scale);
    virtual void getRotation(double& rotation) const;
    virtual void setRotation(const double& rotation);
    virtual void getPixelSize(Vector2d& pixelSize) const;
    virtual void setPixelSize(const Vector2d& pixelSize);
    virtual void getUnits(int32_t& units) const;
    virtual void setUnits(int32_t units);
    virtual bool isGeoreferenced() const;
    // The empty narrow text here.
    virtual void getCoordinateSystemName(StringBuffer& name) const;
    virtual bool isValid() const;

protected:
    Point3d _origin;
    Vector2d _scale;
    double _rotation;
    Vector2d _pixelSize;
    int32_t _units;
    uint8_t _valid;
};

// A correlation with the coordinate systems of a georeferenced file.
class FormatCodecGeoCorrelation : public FormatCodecCorrelation {
public:
    FormatCodecGeoCorrelation();

    FormatCodecPropertyInterface* clone() const override;
    virtual void getRasterType(int32_t& type) const;
    virtual void setRasterType(int32_t type);
    virtual bool hasCoordinateSystem() const;
    virtual void getCoordinateSystem(int32_t& code) const;
    virtual void setCoordinateSystem(int32_t code);
    virtual bool hasVerticalCoordinateSystem() const;
    virtual void getVerticalCoordinateSystem(int32_t& code) const;
    virtual void setVerticalCoordinateSystem(int32_t code);
    virtual void getIntPair(int32_t pair[2]) const;
    virtual void setIntPair(const int32_t pair[2]);
    virtual bool hasVerticalUnits() const;
    virtual void getVerticalUnits(int32_t& units) const;
    virtual void setVerticalUnits(int32_t units);
    virtual bool hasCitation() const;
    virtual void getCitation(StringBuffer& citation) const;
    virtual void setCitation(const StringBuffer& citation);

protected:
    int32_t _rasterType;
    int32_t _coordinateSystem;
    int32_t _verticalCoordinateSystem;
    int32_t _intPair[2];
    int32_t _verticalUnits;
    StringBuffer _citation;
};

class FormatCodecPropertySetIterator;

// A new copy of the first correlation of the list whose values are usable;
// null without one or without a list.
FormatCodecPropertyInterface* cloneFirstValidCorrelation(FormatCodecPropertySetIterator* correlations);
// Adds a copy of every correlation of the list whose values are usable.
void addValidCorrelations(FormatCodecPropertySetIterator* correlations, FormatCodecPropertySetIterator& into);

} // namespace Pixlore

#endif
