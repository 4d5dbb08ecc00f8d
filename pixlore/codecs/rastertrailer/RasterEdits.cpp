/*
 * Turns a block of fixed-size records into a property set of vector shapes, for both the IG4 and
 * the RLC family. readRasterEdits checks the directory entry against the file, reads the block
 * whole, then decodes each usable record into the shape class its first byte selects and adds it
 * to the set. The family supplies the kind numbers, text ids and status, so the decoding is
 * shared. A record that can't be used is passed over, while a bad block gives no set at all.
 */
#include "pixlore/codecs/rastertrailer/RasterEdits.h"

#include "pixlore/codecs/CodecText.h"
#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/CodecFile.h"

#include <cstring>
#include <vector>

namespace Pixlore {

namespace {

// 8 leading bytes and room for ten points of two doubles: 8 + 10 * 16 = 168.
const int32_t kRecordBytes = 168;

double doubleAt(const uint8_t* bytes)
{
    // Building the bits from two little-endian halves gives the same value on any host byte order,
    // and memcpy avoids an aliased read.
    const uint64_t bits = uint64_t(littleEndian32(bytes)) | (uint64_t(littleEndian32(bytes + 4)) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

template <class Edit>
std::unique_ptr<Edit> made(int32_t mode)
{
    return std::unique_ptr<Edit>(new Edit(mode));
}

} // namespace

template <class Family>
RasterEdit<Family>::RasterEdit(int32_t mode, int32_t shape)
    : RasterCodecProperty<Family>(Family::kFirstShapeKind + shape), _mode(mode), _shape(shape)
{
    _id = kCodecSpecific;
    _valueType = kNoValue;
    _accessMode = kReportedOnly;
    _status = Family::kShapeStatus;
    // Each shape has two consecutive ids after the pair of the set itself. An IG4 circle has shape
    // 2, so its name is 6108 + 2 * 3 = 6114 and its description 6115.
    const int32_t nameId = Family::kEditsNameId + 2 * (1 + shape);
    loadCodecString(nameId, _name);
    loadCodecString(nameId + 1, _description);
}

template <class Family>
bool PolygonEdit<Family>::setVertices(int32_t count, const Point2d* points)
{
    // A refusal comes before any change, and the limit keeps the copy inside the fixed array.
    // Slots past the count keep their old contents, so vertexCount tells how many are valid.
    if (!points || count < 1 || count > kMaxVertices)
        return false;
    vertexCount = count;
    std::copy(points, points + count, vertices);
    return true;
}

template <class Family>
RasterEdits<Family>::RasterEdits() : RasterCodecProperty<Family>(Family::kEditsKind)
{
    _id = kCodecSpecific;
    _accessMode = kReportedOnly;
    _status = kHasValue;
    loadCodecString(Family::kEditsNameId, _name);
    loadCodecString(Family::kEditsNameId + 1, _description);
}

template <class Family>
std::unique_ptr<RasterEdits<Family>> readRasterEdits(const CodecInputFile& file, const RasterTrailer::Entry& entry)
{
    // The block is bounded by the file before anything is allocated, and its
    // records by the block.
    const int64_t size = file.size();
    // The arithmetic is done in 64 bits so that large 32-bit fields can't wrap round. A block of
    // 336 bytes has room for two records; three need 504 and are refused.
    if (entry.offset < 0 || entry.sizeOrEnd < 0 || entry.recordCount < 0 ||
        int64_t(entry.offset) + entry.sizeOrEnd > size ||
        int64_t(entry.recordCount) * kRecordBytes > entry.sizeOrEnd)
        return nullptr;
    std::vector<uint8_t> block(static_cast<size_t>(entry.sizeOrEnd));
    if (file.readAt(entry.offset, block.data(), block.size()) != int64_t(block.size()))
        return nullptr;
    std::unique_ptr<RasterEdits<Family>> edits(new RasterEdits<Family>);
    for (int32_t index = 0; index < entry.recordCount; ++index) {
        const uint8_t* record = block.data() + size_t(index) * kRecordBytes;
        const int8_t shape = static_cast<int8_t>(record[0]);
        const uint8_t modeByte = record[1];
        if (modeByte != 0 && modeByte != 4)
            continue;
        const int32_t mode = modeByte == 4 ? 1 : 0;
        // Six doubles in bytes 8 to 55 serve every shape but the polygon, which decodes its own
        // points.
        double d[6];
        for (int at = 0; at < 6; ++at)
            d[at] = doubleAt(record + 8 + 8 * at);
        std::unique_ptr<FormatCodecPropertyInterface> edit;
        switch (shape) {
        case RasterEdit<Family>::kRectangle: {
            auto rectangle = made<RectangleEdit<Family>>(mode);
            rectangle->c1 = d[0];
            rectangle->c2 = d[3];
            rectangle->c3 = d[2];
            rectangle->c4 = d[1];
            edit = std::move(rectangle);
            break;
        }
        case RasterEdit<Family>::kPolygon: {
            // Read as signed, so 0xFFFF becomes -1 and setVertices refuses it. All ten slots are
            // decoded whatever the count, which stays inside the record because the last y fills
            // bytes 160 to 167.
            const int16_t count = static_cast<int16_t>(littleEndian16(record + 2));
            Point2d points[PolygonEdit<Family>::kMaxVertices];
            for (int at = 0; at < PolygonEdit<Family>::kMaxVertices; ++at)
                points[at] = Point2d(doubleAt(record + 8 + 16 * at), doubleAt(record + 16 + 16 * at));
            auto polygon = made<PolygonEdit<Family>>(mode);
            if (!polygon->setVertices(count, points))
                continue;
            edit = std::move(polygon);
            break;
        }
        case RasterEdit<Family>::kCircle: {
            auto circle = made<CircleEdit<Family>>(mode);
            circle->center = Point2d(d[0], d[1]);
            circle->radius = d[2];
            edit = std::move(circle);
            break;
        }
        case RasterEdit<Family>::kDonut: {
            auto donut = made<DonutEdit<Family>>(mode);
            donut->center = Point2d(d[0], d[1]);
            donut->radius1 = d[2];
            donut->radius2 = d[3];
            edit = std::move(donut);
            break;
        }
        case RasterEdit<Family>::kArc: {
            auto arc = made<ArcEdit<Family>>(mode);
            arc->center = Point2d(d[0], d[1]);
            arc->radius1 = d[2];
            arc->radius2 = d[3];
            arc->value3 = d[4];
            arc->value4 = d[5];
            edit = std::move(arc);
            break;
        }
        default:
            continue;
        }
        // The set keeps a clone, so edit still owns this object and frees it at the end of the
        // pass.
        edits->addProperty(edit.get());
    }
    return edits;
}

// The template bodies live in this source, so other sources can link only against families
// instantiated below; a new family needs its own line.
#define PIXLORE_RASTER_FAMILY(Family)                                                                                 \
    template class RasterEdit<Family>;                                                                                \
    template class PolygonEdit<Family>;                                                                               \
    template class RasterEdits<Family>;                                                                               \
    template std::unique_ptr<RasterEdits<Family>> readRasterEdits<Family>(const CodecInputFile&,                     \
                                                                          const RasterTrailer::Entry&);
PIXLORE_RASTER_FAMILY(Ig4Family)
PIXLORE_RASTER_FAMILY(RlcFamily)
#undef PIXLORE_RASTER_FAMILY

} // namespace Pixlore
