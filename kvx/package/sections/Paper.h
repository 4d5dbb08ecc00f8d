/*
 * Declares a plain value object for paper settings that can be filled from XML attributes and
 * written back as an element. Constructors and setColor keep the colour within 24 bits, while
 * sizes, units and show are stored as given.
 */
#ifndef KVX_PACKAGE_PAPER_H
#define KVX_PACKAGE_PAPER_H

#include "kvx/package/xml/XML.h"

namespace KVXToolkit {

// The paper of a sheet section.
class KVXPaper : public KVXXMLBuildable, public KVXXMLSerializable {
public:
    enum Units : int32_t { kMillimetres = 0, kInches = 1, kUnspecified = 2 };

    KVXPaper();
    // A null clip means all four 0.
    KVXPaper(double width, double height, int32_t units, uint32_t color, const double* clip, int32_t show);
    // A memberwise copy is enough, as the clip array is held inside the object and nothing is
    // shared.
    KVXPaper(const KVXPaper& other) = default;
    KVXPaper& operator=(const KVXPaper& other) = default;
    ~KVXPaper() override = default;

    using KVXXMLBuildable::parseAttributeList;
    void parseAttributeList(KVXXMLAttributes attributes) override;
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    int32_t show() const { return _show; }
    double width() const { return _width; }
    double height() const { return _height; }
    // Red in bits 16 to 23, green in 8 to 15, blue in 0 to 7.
    uint32_t color() const { return _color; }
    // Points at the four values inside this object, so it is valid only while the paper lives, and
    // it shows later changes by setClip.
    const double* clip() const { return _clip; }
    int32_t units() const { return _units; }

    void setShow(int32_t show) { _show = show; }
    void setSize(double width, double height)
    {
        _width = width;
        _height = height;
    }
    void setColor(uint32_t color) { _color = color & 0xFFFFFFu; }
    void setClip(const double* clip);
    void setUnits(int32_t units) { _units = units; }

private:
    int32_t _show;
    double _width;
    double _height;
    uint32_t _color;
    double _clip[4];
    int32_t _units;
};

} // namespace KVXToolkit

#endif
