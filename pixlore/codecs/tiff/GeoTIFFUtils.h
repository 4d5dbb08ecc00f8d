#ifndef PIXLORE_CODECS_TIFF_GEOTIFFUTILS_H
#define PIXLORE_CODECS_TIFF_GEOTIFFUTILS_H

#include "pixlore/models/Vector2d.h"
#include "pixlore/runtime/StringBuffer.h"

#include <cstdint>
#include <vector>

typedef struct tiff TIFF;
typedef struct gtiff GTIF;

namespace Pixlore {

// Makes libtiff know the GeoTIFF tags, process-wide, so that they are read
// and written with their proper types. Call before a TIFF is opened.
void registerGeoTiffTags();

// The georeference of one open TIFF, read through libgeotiff and derived
// once on request; with the write flag it writes what was set back into the
// TIFF when it is destroyed. Used for one operation on one TIFF from one
// thread. The coordinate-system folder is kept only to choose where units
// come from: PROJ's database serves every coordinate-system lookup.
class GeoTIFFUtils {
public:
    GeoTIFFUtils(TIFF* tiff, bool write);
    GeoTIFFUtils(TIFF* tiff, const StringBuffer& csvFolder, bool write);
    virtual ~GeoTIFFUtils();
    GeoTIFFUtils(const GeoTIFFUtils&) = delete;
    GeoTIFFUtils& operator=(const GeoTIFFUtils&) = delete;

    // Not geocentric, with a key directory and either a pixel scale beside
    // exactly one tie point or a transformation.
    bool hasUsableGeoreference() const;
    bool hasGeoTags() const;
    bool isMirroredX();
    bool isFlippedY();
    // The model positions of the pixel corners (0, 0), (W, 0), (0, H) and (W, H).
    bool getCorners(Point2d& upperLeft, Point2d& upperRight, Point2d& lowerLeft, Point2d& lowerRight);

    bool getRotation(double& rotation);
    bool getPixelSize(Vector2d& pixelSize);
    bool getUnits(int32_t& units);
    bool getVerticalUnits(int32_t& units);
    bool getVerticalCoordinateSystem(int32_t& code);
    bool getRasterType(int32_t& type);
    bool getCitation(StringBuffer& citation);
    bool getCoordinateSystem(int32_t& code);
    bool getCoordinateSystemName(StringBuffer& name);

    void setRasterType(int32_t type);
    void setCoordinateSystem(int32_t code);
    void setVerticalCoordinateSystem(int32_t code);
    void setVerticalUnits(int32_t units);
    void setCitation(const StringBuffer& citation);
    void setPixelScale(double x, double y);
    void setUnits(int32_t units);
    void setRotation(double rotation);
    // One tie point pairing the outer lower-left corner (0, H) with the origin.
    void setTiePoint(double x, double y, double z);

private:
    // A value read on first request or set to be written.
    template <class T>
    struct Answer {
        T value{};
        bool known = false;
        bool toWrite = false;
        void set(const T& v)
        {
            value = v;
            known = toWrite = true;
        }
    };
    struct TiePoint {
        double pixel[3];
        double model[3];
    };

    void _readTags();
    void _readKeys();
    void _readUnits();
    bool _shortKey(int key, int32_t& value) const;
    bool _modelCorners(Point2d corners[4]) const;
    void _computeCorners();
    void _write();
    void _writeKeys();

    TIFF* _tiff;
    GTIF* _geoTiff;
    bool _write_;
    bool _hasCsvFolder;

    std::vector<double> _pixelScale;
    std::vector<TiePoint> _tiePoints;
    std::vector<double> _transformation;
    bool _geocentric;
    bool _hasKeyDirectory;
    uint32_t _width;
    uint32_t _height;

    short _definitionUnitLength;
    short _definitionUnitAngle;
    short _definitionProjected;
    short _definitionGeographic;

    Answer<bool> _mirroredX;
    Answer<bool> _flippedY;
    bool _cornersDone;
    bool _cornersKnown;
    Point2d _corners[4];
    Answer<double> _rotation;
    Answer<Vector2d> _pixelSize;
    Answer<int32_t> _rasterType;
    Answer<int32_t> _coordinateSystem;
    Answer<int32_t> _verticalSystem;
    Answer<int32_t> _units;
    Answer<int32_t> _verticalUnits;
    Answer<StringBuffer> _citation;
    StringBuffer _name;
    double _pixelScaleToWrite[2];
};

} // namespace Pixlore

#endif
