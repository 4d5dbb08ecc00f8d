#ifndef PIXLORE_CODECS_TIFF_GEOTIFFCORRELATION_H
#define PIXLORE_CODECS_TIFF_GEOTIFFCORRELATION_H

#include "pixlore/codecs/properties/FormatCodecCorrelation.h"

typedef struct tiff TIFF;

namespace Pixlore {

// The georeference a TIFF carries in its GeoTIFF tags and keys, read when
// the correlation is made and written into a TIFF being written. It keeps
// no TIFF handle.
class GeoTiffCorrelation : public FormatCodecGeoCorrelation {
public:
    GeoTiffCorrelation(TIFF* tiff, uint8_t valid);
    GeoTiffCorrelation(TIFF* tiff, const StringBuffer& csvFolder, uint8_t valid);
    GeoTiffCorrelation(const GeoTiffCorrelation& other) = default;

    FormatCodecPropertyInterface* clone() const override;
    bool isGeoreferenced() const override;
    void getCoordinateSystemName(StringBuffer& name) const override;

    virtual void getUpperLeftCorner(Point2d& corner) const;
    virtual void getUpperRightCorner(Point2d& corner) const;
    virtual void getLowerLeftCorner(Point2d& corner) const;
    virtual void getLowerRightCorner(Point2d& corner) const;

    // Writes the values into the TIFF, whose image length must be set.
    void writeGeoTiff(TIFF* tiff) const;
    // Whether the TIFF it was read from held a usable georeference.
    bool hasGeoreference() const { return _hasGeoreference != 0; }

private:
    void _read(TIFF* tiff);

    StringBuffer _systemName;
    StringBuffer _csvFolder;
    Point2d _upperLeft;
    Point2d _upperRight;
    Point2d _lowerLeft;
    Point2d _lowerRight;
    uint8_t _hasGeoreference;
};

} // namespace Pixlore

#endif
