#ifndef PIXLORE_CODECS_RASTERTRAILER_RASTEREDITS_H
#define PIXLORE_CODECS_RASTERTRAILER_RASTEREDITS_H

#include "pixlore/codecs/properties/FormatCodecPropertyInterface.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/rastertrailer/RasterTrailer.h"
#include "pixlore/models/Vector2d.h"

#include <cstdint>
#include <memory>

namespace Pixlore {

class CodecInputFile;

// What tells the IG4 and the RLC families of properties apart.
struct Ig4Family {
    static constexpr int32_t kEditsKind = 2;
    static constexpr int32_t kFirstShapeKind = 3;
    static constexpr int32_t kEditsNameId = 6108; // then a description, then each shape's two texts
    static constexpr int32_t kShapeStatus = -1;
};
struct RlcFamily {
    static constexpr int32_t kEditsKind = 3;
    static constexpr int32_t kFirstShapeKind = 4;
    static constexpr int32_t kEditsNameId = 12110;
    static constexpr int32_t kShapeStatus = 1;
};

// The marker every codec-specific property of a family carries: which of
// the codec's own properties it is.
template <class Family>
class RasterCodecProperty {
public:
    virtual ~RasterCodecProperty() = default;
    virtual int32_t getKind() const { return _kind; }

protected:
    explicit RasterCodecProperty(int32_t kind) : _kind(kind) {}

    int32_t _kind;
};

using Ig4Property = RasterCodecProperty<Ig4Family>;
using RlcProperty = RasterCodecProperty<RlcFamily>;

// A vector shape stored beside the pixels; carried as data only.
template <class Family>
class RasterEdit : public FormatCodecPropertyInterface, public RasterCodecProperty<Family> {
public:
    enum Shape : int32_t { kRectangle, kPolygon, kCircle, kDonut, kArc };

    int32_t mode() const { return _mode; }
    int32_t shape() const { return _shape; }

protected:
    RasterEdit(int32_t mode, int32_t shape);

    int32_t _mode;
    int32_t _shape;
};

template <class Family>
class RectangleEdit : public RasterEdit<Family> {
public:
    explicit RectangleEdit(int32_t mode) : RasterEdit<Family>(mode, RasterEdit<Family>::kRectangle) {}
    FormatCodecPropertyInterface* clone() const override { return new RectangleEdit(*this); }

    double c1 = 0, c2 = 0, c3 = 0, c4 = 0;
};

template <class Family>
class PolygonEdit : public RasterEdit<Family> {
public:
    static constexpr int32_t kMaxVertices = 10;

    explicit PolygonEdit(int32_t mode) : RasterEdit<Family>(mode, RasterEdit<Family>::kPolygon) {}
    FormatCodecPropertyInterface* clone() const override { return new PolygonEdit(*this); }
    // False for no points or a count outside 1 to 10.
    bool setVertices(int32_t count, const Point2d* points);

    Point2d vertices[kMaxVertices];
    int32_t vertexCount = 0;
};

template <class Family>
class CircleEdit : public RasterEdit<Family> {
public:
    explicit CircleEdit(int32_t mode) : RasterEdit<Family>(mode, RasterEdit<Family>::kCircle) {}
    FormatCodecPropertyInterface* clone() const override { return new CircleEdit(*this); }

    Point2d center;
    double radius = 0;
};

template <class Family>
class DonutEdit : public RasterEdit<Family> {
public:
    explicit DonutEdit(int32_t mode) : RasterEdit<Family>(mode, RasterEdit<Family>::kDonut) {}
    FormatCodecPropertyInterface* clone() const override { return new DonutEdit(*this); }

    Point2d center;
    double radius1 = 0, radius2 = 0;
};

template <class Family>
class ArcEdit : public RasterEdit<Family> {
public:
    explicit ArcEdit(int32_t mode) : RasterEdit<Family>(mode, RasterEdit<Family>::kArc) {}
    FormatCodecPropertyInterface* clone() const override { return new ArcEdit(*this); }

    Point2d center;
    double radius1 = 0, radius2 = 0, value3 = 0, value4 = 0;
};

// The edits of one block of the file, clones in file order.
template <class Family>
class RasterEdits : public FormatCodecInclusivePropertySetInterface, public RasterCodecProperty<Family> {
public:
    RasterEdits();
    FormatCodecPropertyInterface* clone() const override { return new RasterEdits(*this); }
};

using Ig4RasterEdit = RasterEdit<Ig4Family>;
using Ig4RectangleEdit = RectangleEdit<Ig4Family>;
using Ig4PolygonEdit = PolygonEdit<Ig4Family>;
using Ig4CircleEdit = CircleEdit<Ig4Family>;
using Ig4DonutEdit = DonutEdit<Ig4Family>;
using Ig4ArcEdit = ArcEdit<Ig4Family>;
using Ig4RasterEdits = RasterEdits<Ig4Family>;
using RlcRasterEdit = RasterEdit<RlcFamily>;
using RlcRectangleEdit = RectangleEdit<RlcFamily>;
using RlcPolygonEdit = PolygonEdit<RlcFamily>;
using RlcCircleEdit = CircleEdit<RlcFamily>;
using RlcDonutEdit = DonutEdit<RlcFamily>;
using RlcArcEdit = ArcEdit<RlcFamily>;
using RlcRasterEdits = RasterEdits<RlcFamily>;

// The edits of the block a directory entry of type 5 names; null when the
// block lies outside the file, cannot be read whole or holds fewer bytes
// than its records need. Records of unknown shape or mode are skipped.
template <class Family>
std::unique_ptr<RasterEdits<Family>> readRasterEdits(const CodecInputFile& file, const RasterTrailer::Entry& entry);

} // namespace Pixlore

#endif
