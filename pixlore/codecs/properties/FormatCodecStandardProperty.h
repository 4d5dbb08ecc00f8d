#ifndef PIXLORE_CODECS_PROPERTIES_FORMATCODECSTANDARDPROPERTY_H
#define PIXLORE_CODECS_PROPERTIES_FORMATCODECSTANDARDPROPERTY_H

#include "pixlore/codecs/properties/FormatCodecPropertyInterface.h"
#include "pixlore/models/PixelValue.h"

#include <cstdint>

namespace Pixlore {

// Strips or tiles (id 4). Sizes below 1 are not set: the defaults answer.
class FormatCodecDataOrganization : public FormatCodecPropertyInterface {
public:
    explicit FormatCodecDataOrganization(int32_t organization);

    FormatCodecPropertyInterface* clone() const override;
    virtual int32_t getOrganization() const;
    virtual bool setOrganization(int32_t organization);
    virtual bool getTileSize(int32_t& width, int32_t& height) const;
    // False unless both are at least 1.
    virtual bool setTileSize(int32_t width, int32_t height);
    virtual bool getStripRows(int32_t& rows) const;
    // False below 1.
    virtual bool setStripRows(int32_t rows);

protected:
    int32_t _tileWidth;
    int32_t _defaultTileWidth;
    int32_t _tileHeight;
    int32_t _defaultTileHeight;
    int32_t _stripRows;
    int32_t _defaultStripRows;
    int32_t _defaultOrganization;
    int32_t _organization;
};

// Resolution (id 3). Each codec's density class says which kind it is and
// which units it takes.
class FormatCodecDensity : public FormatCodecPropertyInterface {
public:
    enum Unit : int32_t { kNoUnit = 0, kPerCentimetre = 1, kPerInch = 2 };

    // The current values start as the defaults.
    FormatCodecDensity(double defaultX, double defaultY, int32_t defaultUnit);

    virtual void getDefaultResolution(double& x, double& y) const;
    virtual bool setResolution(double x, double y);
    virtual void getResolution(double& x, double& y) const;
    virtual void getDefaultUnit(int32_t& unit) const;
    virtual void getUnit(int32_t& unit) const;
    virtual bool setUnit(int32_t unit);
    virtual int32_t getDensityKind() const = 0;

protected:
    double _defaultX;
    double _defaultY;
    double _x;
    double _y;
    int32_t _defaultUnit;
    int32_t _unit;
};

// How extra samples relate to the colour (id 5).
class FormatCodecAssociation : public FormatCodecPropertyInterface {
public:
    explicit FormatCodecAssociation(int32_t association);

    FormatCodecPropertyInterface* clone() const override;
    virtual int32_t getAssociation() const;
    virtual void setAssociation(int32_t association);
    virtual void* getAssociatedData() const;
    virtual void setAssociatedData(void* data);

protected:
    int32_t _association;
    void* _data; // not owned
};

// A colour with its role (id 8).
class FormatCodecColorProperty : public FormatCodecPropertyInterface {
public:
    enum Role : int32_t { kForeground = 1, kBackground = 2 };

    explicit FormatCodecColorProperty(int32_t role);

    FormatCodecPropertyInterface* clone() const override;
    virtual void getColor(PixelValue& color) const;
    virtual int32_t getRole() const;
    virtual bool setColor(PixelValue color, int32_t role);

protected:
    PixelValue _color;
    int32_t _role;
};

} // namespace Pixlore

#endif
