/*
 * Reads the georeference of a TIFF through libgeotiff and writes a new one. The constructor takes
 * the tags and keys into members; the getters answer from these and work out corners, rotation,
 * pixel size and flip on first use, then keep them. The setters only stage values: the destructor
 * writes them, and only if the object was made for writing and has a tie point. The TIFF handle
 * therefore has to stay open longer than this object, and the directory should be written after it
 * is gone.
 */
#include "pixlore/codecs/tiff/GeoTIFFUtils.h"

#include "pixlore/codecs/tiff/EpsgUnitTables.h"
#include "pixlore/codecs/tiff/GeoTiffUnits.h"

#include <geotiff/geo_normalize.h>
#include <geotiff/geotiff.h>
#include <geotiff/geovalues.h>
#include <geotiff/xtiffio.h>
#include <proj.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

namespace Pixlore {

namespace {

const int kCitationCharacters = 1024;

// libgeotiff's complaints about a file are not ours to print: a file that
// does not give a georeference simply has none.
void quietly(GTIF*, int, const char*, ...) {}

// The doubles of a tag, when it holds exactly `wanted` of them (any count
// that is a multiple of `multiple` when wanted is 0).
bool readDoubles(TIFF* tiff, uint32_t tag, size_t wanted, size_t multiple, std::vector<double>& values)
{
    // TIFFGetField is variadic, so the field's type and count style have to be known before the
    // call; a wrong pointer type would corrupt memory.
    const TIFFField* field = TIFFFieldWithTag(tiff, tag);
    if (!field || TIFFFieldDataType(field) != TIFF_DOUBLE || !TIFFFieldPassCount(field))
        return false;
    uint32_t count = 0;
    double* data = nullptr;
    int got;
    // Fields declared with TIFF_VARIABLE2 deliver a 32-bit count, the others a 16-bit one.
    if (TIFFFieldReadCount(field) == TIFF_VARIABLE2) {
        got = TIFFGetField(tiff, tag, &count, &data);
    } else {
        uint16_t shortCount = 0;
        got = TIFFGetField(tiff, tag, &shortCount, &data);
        count = shortCount;
    }
    // With a fixed count, multiple may be 0, because the remainder is then not evaluated. For tie
    // points, 12 doubles pass as two points and 7 are refused.
    if (!got || !data || count == 0 || (wanted && count != wanted) || (!wanted && count % multiple != 0))
        return false;
    // The array belongs to libtiff, so the values are copied before another call can replace it.
    values.assign(data, data + count);
    return true;
}

// A value name from the key tables, without the prefix up to its first
// underscore and with blanks for the other underscores.
std::string displayName(const char* valueName)
{
    // PCS_WGS84_UTM_zone_32N becomes "WGS84 UTM zone 32N"; a null name becomes empty text.
    std::string name = valueName ? valueName : "";
    size_t underscore = name.find('_');
    if (underscore != std::string::npos)
        name = name.substr(underscore + 1);
    for (char& c : name)
        if (c == '_')
            c = ' ';
    return name;
}

StringBuffer narrowText(const std::string& text)
{
    // The count includes the terminating null that c_str supplies.
    return StringBuffer(static_cast<int32_t>(text.size() + 1), text.c_str(), StringBuffer::kNarrow);
}

bool fitsShortKey(int32_t value)
{
    return value >= 0 && value <= 65535;
}

} // namespace

// Has to run before a TIFF is opened, since libtiff adds the GeoTIFF tags to handles opened after
// the registration.
void registerGeoTiffTags()
{
    static std::once_flag once;
    std::call_once(once, [] { XTIFFInitialize(); });
}

GeoTIFFUtils::GeoTIFFUtils(TIFF* tiff, bool write) : GeoTIFFUtils(tiff, StringBuffer(), write) {}

GeoTIFFUtils::GeoTIFFUtils(TIFF* tiff, const StringBuffer& csvFolder, bool write)
    : _tiff(tiff), _geoTiff(nullptr), _write_(write), _hasCsvFolder(!csvFolder.isEmpty()), _geocentric(false),
      _hasKeyDirectory(false), _width(0), _height(0), _definitionUnitLength(0), _definitionUnitAngle(0),
      _definitionProjected(0), _definitionGeographic(0), _cornersDone(false), _cornersKnown(false)
{
    _rotation.value = 0;
    _pixelSize.value = Vector2d(1, 1);
    _pixelScaleToWrite[0] = _pixelScaleToWrite[1] = 0;
    // Without a handle the object stays empty: it reports no geo tags, and the destructor writes
    // nothing.
    if (!tiff)
        return;
    _geoTiff = GTIFNewEx(tiff, quietly, nullptr);
    if (!_geoTiff)
        return;
    // Lookups of codes PROJ does not know are answered by their absence.
    if (void* context = GTIFGetPROJContext(_geoTiff, 1, nullptr))
        proj_log_level(static_cast<PJ_CONTEXT*>(context), PJ_LOG_NONE);
    // The tags come first because they set _hasKeyDirectory, and the definition comes before the
    // keys because _readKeys takes the system codes and fallback units from it.
    _readTags();
    GTIFDefn definition;
    if (GTIFGetDefn(_geoTiff, &definition)) {
        _definitionUnitLength = definition.UOMLength;
        _definitionUnitAngle = definition.UOMAngle;
        _definitionProjected = definition.PCS;
        _definitionGeographic = definition.GCS;
    }
    if (_hasKeyDirectory)
        _readKeys();
}

GeoTIFFUtils::~GeoTIFFUtils()
{
    if (_geoTiff) {
        // The tie point is what triggers writing; staging other values without one leaves the
        // file's tags alone. GTIFFree comes last because _write still uses the handle.
        if (_write_ && !_tiePoints.empty())
            _write();
        GTIFFree(_geoTiff);
    }
}

void GeoTIFFUtils::_readTags()
{
    readDoubles(_tiff, TIFFTAG_GEOPIXELSCALE, 3, 0, _pixelScale);
    std::vector<double> ties;
    if (readDoubles(_tiff, TIFFTAG_GEOTIEPOINTS, 0, 6, ties))
        for (size_t at = 0; at < ties.size(); at += 6)
            _tiePoints.push_back({{ties[at], ties[at + 1], ties[at + 2]}, {ties[at + 3], ties[at + 4], ties[at + 5]}});
    readDoubles(_tiff, TIFFTAG_GEOTRANSMATRIX, 16, 0, _transformation);
    const TIFFField* directory = TIFFFieldWithTag(_tiff, TIFFTAG_GEOKEYDIRECTORY);
    if (directory && TIFFFieldPassCount(directory)) {
        uint32_t count = 0;
        uint16_t shortCount = 0;
        void* keys = nullptr;
        bool wide = TIFFFieldReadCount(directory) == TIFF_VARIABLE2;
        int got = wide ? TIFFGetField(_tiff, TIFFTAG_GEOKEYDIRECTORY, &count, &keys)
                       : TIFFGetField(_tiff, TIFFTAG_GEOKEYDIRECTORY, &shortCount, &keys);
        // An empty key directory counts as none, so its keys are not looked at.
        _hasKeyDirectory = got && keys && (wide ? count : shortCount) > 0;
    }
    // A missing size tag leaves 0, which getPixelSize tests before dividing.
    TIFFGetField(_tiff, TIFFTAG_IMAGEWIDTH, &_width);
    TIFFGetField(_tiff, TIFFTAG_IMAGELENGTH, &_height);
}

// Leaves value untouched when the key is missing, so callers can preset a default.
bool GeoTIFFUtils::_shortKey(int key, int32_t& value) const
{
    unsigned short got = 0;
    if (GTIFKeyGet(_geoTiff, geokey_t(key), &got, 0, 1) != 1)
        return false;
    value = got;
    return true;
}

// The model type decides which of the definition's codes is taken as the coordinate system. A
// geocentric file is marked as such, with or without a code, and hasUsableGeoreference then turns
// it down.
void GeoTIFFUtils::_readKeys()
{
    int32_t modelType = 0;
    _shortKey(GTModelTypeGeoKey, modelType);
    std::string tableName;
    const char* valueName = nullptr;
    void* context = GTIFGetPROJContext(_geoTiff, 1, nullptr);
    char* found = nullptr;
    short ignored[3];
    if (modelType == ModelTypeProjected && _definitionProjected != 0) {
        _coordinateSystem.value = _definitionProjected;
        _coordinateSystem.known = true;
        valueName = GTIFValueNameEx(_geoTiff, ProjectedCSTypeGeoKey, _definitionProjected);
        // User-defined systems have no table entry, so the lookup is skipped. The three shorts
        // receive details that are not needed here.
        if (context && _definitionProjected != KvUserDefined)
            GTIFGetPCSInfoEx(context, _definitionProjected, &found, &ignored[0], &ignored[1], &ignored[2]);
    } else if ((modelType == ModelTypeGeographic || modelType == ModelTypeGeocentric) &&
               _definitionGeographic != 0) {
        _geocentric = modelType == ModelTypeGeocentric;
        _coordinateSystem.value = _definitionGeographic;
        _coordinateSystem.known = true;
        valueName = GTIFValueNameEx(_geoTiff, GeographicTypeGeoKey, _definitionGeographic);
        if (context && _definitionGeographic != KvUserDefined)
            GTIFGetGCSInfoEx(context, _definitionGeographic, &found, &ignored[0], &ignored[1], &ignored[2]);
    } else if (modelType == ModelTypeGeocentric) {
        _geocentric = true;
    }
    if (found) {
        tableName = found;
        // The name was allocated by libgeotiff and has to be released by it, after the copy is
        // taken.
        GTIFFreeMemory(found);
    }
    // The table's full name is preferred, with the tidied key name as the substitute.
    _name = narrowText(!tableName.empty() ? tableName : displayName(valueName));
    // Has to follow the choice of the coordinate system, which decides where units are looked for.
    _readUnits();

    int32_t value = 0;
    if (_shortKey(VerticalCSTypeGeoKey, value))
        _verticalSystem.value = value, _verticalSystem.known = true;
    // Values other than area or point are treated as if the key were absent.
    if (_shortKey(GTRasterTypeGeoKey, value) && (value == RasterPixelIsArea || value == RasterPixelIsPoint))
        _rasterType.value = value, _rasterType.known = true;
    char citation[kCitationCharacters + 1] = {};
    if (GTIFKeyGetASCII(_geoTiff, GTCitationGeoKey, citation, sizeof citation) > 0) {
        _citation.value = narrowText(citation);
        _citation.known = true;
    }
}

// For a known geographic or projected code, the file's own unit key wins. If it is missing, the
// definition's unit is used when a CSV folder was given, otherwise the built-in table. With no
// system or a user-defined one, the definition's length unit is taken.
void GeoTIFFUtils::_readUnits()
{
    int32_t unit = 0;
    if (!_coordinateSystem.known) {
        unit = _definitionUnitLength;
    } else if (int32_t code = _coordinateSystem.value; isGeographicSystemCode(code)) {
        if (!_shortKey(GeogAngularUnitsGeoKey, unit))
            unit = _hasCsvFolder ? _definitionUnitAngle : epsgGeographicUnit(code);
    } else if (code == KvUserDefined) {
        unit = _definitionUnitLength;
    } else if (isProjectedSystemCode(code)) {
        if (!_shortKey(ProjLinearUnitsGeoKey, unit))
            unit = _hasCsvFolder ? _definitionUnitLength : epsgProjectedUnit(code);
    }
    // A unit of 0 leaves the units unknown. That includes a unit key that is present but holds 0,
    // as the fallbacks apply only to a missing key.
    if (unit > 0) {
        _units.value = unitCodeOfGeoTiffUnit(unit);
        _units.known = true;
    }
    int32_t vertical = 0;
    if (_shortKey(VerticalUnitsGeoKey, vertical) && vertical != 0) {
        _verticalUnits.value = unitCodeOfGeoTiffUnit(vertical);
        _verticalUnits.known = true;
    }
}

// A pixel scale needs exactly one tie point to place the picture; a transformation is enough
// alone. Either way a key directory has to be present.
bool GeoTIFFUtils::hasUsableGeoreference() const
{
    return _geoTiff && !_geocentric && _hasKeyDirectory &&
           ((!_pixelScale.empty() && _tiePoints.size() == 1) || !_transformation.empty());
}

bool GeoTIFFUtils::hasGeoTags() const
{
    return _geoTiff && (_hasKeyDirectory || !_pixelScale.empty() || !_tiePoints.empty() || !_transformation.empty());
}

// Judged by the pixel scale alone; a picture placed by a transformation answers false here.
bool GeoTIFFUtils::isMirroredX()
{
    if (!_mirroredX.known) {
        _mirroredX.value = !_pixelScale.empty() && _pixelScale[0] < 0;
        _mirroredX.known = true;
    }
    return _mirroredX.value;
}

bool GeoTIFFUtils::isFlippedY()
{
    if (!_flippedY.known) {
        Point2d corners[4];
        if (!_pixelScale.empty()) {
            _flippedY.value = _pixelScale[1] < 0;
        } else if (!_transformation.empty() && _modelCorners(corners)) {
            Vector2d top = corners[1] - corners[0], left = corners[2] - corners[0];
            // The sign of the cross product tells which way the rows run. With corners at (0,100),
            // (100,100) and (0,0), top is (100,0) and left is (0,-100), giving 10000: not flipped.
            // With the third corner at (0,200) it is -10000: flipped. A transformation mirrored in
            // x changes the sign as well.
            _flippedY.value = top.y * left.x - top.x * left.y < 0;
        } else {
            _flippedY.value = false;
        }
        _flippedY.known = true;
    }
    return _flippedY.value;
}

// Maps the outer edges of the picture, from 0 to the full width and height, in the order upper
// left, upper right, lower left, lower right. One corner that fails or is not finite fails them
// all, and the array may then be partly filled.
bool GeoTIFFUtils::_modelCorners(Point2d corners[4]) const
{
    if (!_geoTiff)
        return false;
    const double pixels[4][2] = {{0, 0}, {double(_width), 0}, {0, double(_height)}, {double(_width), double(_height)}};
    for (int corner = 0; corner < 4; ++corner) {
        double x = pixels[corner][0], y = pixels[corner][1];
        if (!GTIFImageToPCS(_geoTiff, &x, &y) || !std::isfinite(x) || !std::isfinite(y))
            return false;
        corners[corner] = Point2d(x, y);
    }
    return true;
}

void GeoTIFFUtils::_computeCorners()
{
    // Set before the work, so a failure is remembered too and not tried again.
    _cornersDone = true;
    if (!_pixelScale.empty()) {
        _cornersKnown = _modelCorners(_corners);
    } else if (!_transformation.empty()) {
        // A flipped image is placed as if its rows ran the other way: the
        // row column of the transformation is negated while the corners are
        // taken, then put back.
        bool flipped = isFlippedY();
        // The flip has to be settled before the tag changes, as isFlippedY takes its corners from
        // the same tag.
        std::vector<double> matrix = _transformation;
        if (flipped) {
            for (int at : {1, 5, 9, 13})
                matrix[at] = -matrix[at];
            // GTIFImageToPCS takes the matrix from the TIFF itself, so changing a copy would have
            // no effect. With y origin 100, row step 2 and height 10, the lower edge moves from
            // 120 to 80.
            TIFFSetField(_tiff, TIFFTAG_GEOTRANSMATRIX, 16, matrix.data());
        }
        _cornersKnown = _modelCorners(_corners);
        if (flipped)
            TIFFSetField(_tiff, TIFFTAG_GEOTRANSMATRIX, 16, _transformation.data());
    }
}

bool GeoTIFFUtils::getCorners(Point2d& upperLeft, Point2d& upperRight, Point2d& lowerLeft, Point2d& lowerRight)
{
    if (!_cornersDone)
        _computeCorners();
    // The four outputs are left untouched when the corners are not known.
    if (!_cornersKnown)
        return false;
    upperLeft = _corners[0];
    upperRight = _corners[1];
    lowerLeft = _corners[2];
    lowerRight = _corners[3];
    return true;
}

bool GeoTIFFUtils::getRotation(double& rotation)
{
    if (!_rotation.known) {
        Point2d ul, ur, ll, lr;
        // A pixel scale cannot express rotation, so the angle is a known 0, and likewise when
        // there is no transformation at all.
        if (!_pixelScale.empty() || _transformation.empty()) {
            _rotation.value = 0;
            _rotation.known = true;
        } else if (getCorners(ul, ur, ll, lr)) {
            // The angle is that of the upper edge, from the upper left to the upper right corner.
            _rotation.value = (ur - ul).angle();
            _rotation.known = true;
        }
    }
    rotation = _rotation.value;
    return _rotation.known;
}

// The output is set in either case; false means that it is the stand-by size of 1 by 1.
bool GeoTIFFUtils::getPixelSize(Vector2d& pixelSize)
{
    if (!_pixelSize.known) {
        Point2d ul, ur, ll, lr;
        if (!_pixelScale.empty()) {
            // The sign is dropped here, since isMirroredX and isFlippedY report it.
            _pixelSize.value = Vector2d(std::fabs(_pixelScale[0]), std::fabs(_pixelScale[1]));
            _pixelSize.known = true;
        } else if (!_transformation.empty() && _width > 0 && _height > 0 && getCorners(ul, ur, ll, lr)) {
            // Edge length divided by pixel count also holds for a rotated picture: an upper edge
            // of (30,40) is 50 long, and over 100 pixels gives 0.5.
            _pixelSize.value = Vector2d((ur - ul).length() / _width, (ll - ul).length() / _height);
            _pixelSize.known = true;
        } else {
            _pixelSize.value = Vector2d(1, 1);
        }
    }
    pixelSize = _pixelSize.value;
    return _pixelSize.known;
}

namespace {

// Shared by the plain getters: an unknown value answers false and leaves the caller's variable as
// it was.
template <class T, class Answer>
bool answer(const Answer& held, T& out)
{
    if (held.known)
        out = held.value;
    return held.known;
}

} // namespace

bool GeoTIFFUtils::getUnits(int32_t& units)
{
    return answer(_units, units);
}

bool GeoTIFFUtils::getVerticalUnits(int32_t& units)
{
    return answer(_verticalUnits, units);
}

bool GeoTIFFUtils::getVerticalCoordinateSystem(int32_t& code)
{
    return answer(_verticalSystem, code);
}

bool GeoTIFFUtils::getRasterType(int32_t& type)
{
    return answer(_rasterType, type);
}

bool GeoTIFFUtils::getCitation(StringBuffer& citation)
{
    return answer(_citation, citation);
}

bool GeoTIFFUtils::getCoordinateSystem(int32_t& code)
{
    return answer(_coordinateSystem, code);
}

bool GeoTIFFUtils::getCoordinateSystemName(StringBuffer& name)
{
    // Unlike the getters above, this overwrites the output even when it answers false.
    name = _name;
    return !_name.isEmpty();
}

void GeoTIFFUtils::setRasterType(int32_t type)
{
    _rasterType.set(type);
}

void GeoTIFFUtils::setCoordinateSystem(int32_t code)
{
    _coordinateSystem.set(code);
}

void GeoTIFFUtils::setVerticalCoordinateSystem(int32_t code)
{
    _verticalSystem.set(code);
}

void GeoTIFFUtils::setVerticalUnits(int32_t units)
{
    _verticalUnits.set(units);
}

void GeoTIFFUtils::setCitation(const StringBuffer& citation)
{
    _citation.set(citation);
}

void GeoTIFFUtils::setPixelScale(double x, double y)
{
    _pixelScaleToWrite[0] = x;
    _pixelScaleToWrite[1] = y;
}

void GeoTIFFUtils::setUnits(int32_t units)
{
    _units.set(units);
}

void GeoTIFFUtils::setRotation(double rotation)
{
    _rotation.set(rotation);
}

void GeoTIFFUtils::setTiePoint(double x, double y, double z)
{
    // Ties the model point to the lower left corner of the picture and replaces any points read
    // from the file. _height was taken in the constructor, so the image length has to be set on
    // the TIFF before this object is made.
    _tiePoints.assign(1, TiePoint{{0, double(_height), 0}, {x, y, z}});
}

// Staged coordinates belong to the lower left corner, while the tags written here count rows from
// the top, so both branches shift the origin by the picture's height.
void GeoTIFFUtils::_write()
{
    double sx = _pixelScaleToWrite[0], sy = _pixelScaleToWrite[1];
    double theta = _rotation.value, height = _height;
    const double* origin = _tiePoints.front().model;
    if (theta != 0) {
        double c = std::cos(theta), s = std::sin(theta);
        // The constant terms cancel the row terms at column 0, row height, so that pixel lands
        // exactly on the origin, whatever the angle.
        double matrix[16] = {c * sx, s * sy, 0, origin[0] - height * sy * s,
                             s * sx, -c * sy, 0, origin[1] + height * sy * c,
                             0, 0, 1, origin[2],
                             0, 0, 0, 1};
        TIFFSetField(_tiff, TIFFTAG_GEOTRANSMATRIX, 16, matrix);
    } else if (_tiePoints.size() == 1) {
        // With origin y 100, height 10 and a y scale of 2, the upper left pixel is tied to y 120.
        double tiePoint[6] = {0, 0, 0, origin[0], origin[1] + height * sy, origin[2]};
        double scale[3] = {sx, sy, 0};
        TIFFSetField(_tiff, TIFFTAG_GEOTIEPOINTS, 6, tiePoint);
        TIFFSetField(_tiff, TIFFTAG_GEOPIXELSCALE, 3, scale);
    }
    _writeKeys();
    // _writeKeys only sets keys in libgeotiff's memory; this call puts them into the TIFF's tags.
    GTIFWriteKeys(_geoTiff);
}

void GeoTIFFUtils::_writeKeys()
{
    auto setShort = [this](int key, int32_t value) {
        // Keys of this type hold 16 bits, so a value outside 0 to 65535 is left out instead of
        // being cut.
        if (fitsShortKey(value))
            GTIFKeySet(_geoTiff, geokey_t(key), TYPE_SHORT, 1, int(value));
    };
    if (_rasterType.toWrite)
        setShort(GTRasterTypeGeoKey, _rasterType.value == RasterPixelIsPoint ? RasterPixelIsPoint : RasterPixelIsArea);
    // The code is needed again for the units below; 0 stands for no staged system.
    int32_t code = _coordinateSystem.toWrite ? _coordinateSystem.value : 0;
    // The model type and the system's code are written as a pair, because _readKeys uses a code
    // only under its matching model type. A code of neither kind writes no key here.
    if (_coordinateSystem.toWrite && isGeographicSystemCode(code)) {
        setShort(GTModelTypeGeoKey, ModelTypeGeographic);
        setShort(GeographicTypeGeoKey, code);
    } else if (_coordinateSystem.toWrite && isProjectedSystemCode(code)) {
        setShort(GTModelTypeGeoKey, ModelTypeProjected);
        setShort(ProjectedCSTypeGeoKey, code);
    }
    if (_verticalSystem.toWrite)
        setShort(VerticalCSTypeGeoKey, _verticalSystem.value);
    if (_citation.toWrite) {
        StringBuffer narrow;
        convertString(_citation.value, narrow, StringBuffer::kNarrow);
        std::string text(narrow.data() ? narrow.data() : "", narrow.data() ? size_t(narrow.byteLength()) : 0);
        // The byte length may count a terminating null, so the text ends at the first one. Empty
        // text writes no key.
        text = text.substr(0, text.find('\0'));
        if (!text.empty())
            GTIFKeySet(_geoTiff, GTCitationGeoKey, TYPE_ASCII, 0, text.c_str());
    }
    if (_units.toWrite) {
        // Without a system, the unit's own kind says which key holds it.
        bool angular = isGeographicSystemCode(code) ||
                       (!isProjectedSystemCode(code) && isAngularUnitCode(_units.value));
        setShort(angular ? GeogAngularUnitsGeoKey : ProjLinearUnitsGeoKey, geoTiffUnitOfUnitCode(_units.value));
    }
    // Vertical units have a key of their own, so no choice between angular and linear is needed.
    if (_verticalUnits.toWrite)
        setShort(VerticalUnitsGeoKey, geoTiffUnitOfUnitCode(_verticalUnits.value));
}

} // namespace Pixlore
