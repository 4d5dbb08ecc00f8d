#ifndef Y2D_VIEWPORT_H
#define Y2D_VIEWPORT_H

#include "y2d/attributes/Option.h"
#include "y2d/drawables/Contour.h"
#include "y2d/info/Units.h"
#include "y2d/stream/Object.h"
#include "y2d/stream/Opcode.h"
#include "y2d/values/StreamString.h"

#include <memory>
#include <vector>

// Maps "(Units" to 1, any other word to 0.
class WT_Viewport_Optioncode : public WT_Optioncode {
protected:
    int32_t option_id_from_token() const override;
};

// The units of a viewport, read and written as the units opcode inside it.
class WT_Viewport_Units_Option : public WT_Option {
public:
    static constexpr int32_t Object_Id = 67;

    WT_Viewport_Units_Option() = default;
    explicit WT_Viewport_Units_Option(const WT_Units& units) : _units(units) {}

    const WT_Units& units() const { return _units; }
    void set(const WT_Units& units) { _units = units; }
    // Equal names and transforms.
    bool operator==(const WT_Viewport_Units_Option& other) const { return _units == other._units; }
    bool operator!=(const WT_Viewport_Units_Option& other) const { return !(*this == other); }

    int32_t object_id() const override { return Object_Id; }
    using WT_Option::materialize;
    using WT_Option::serialize;
    WT_Result materialize(WT_Object& owner, WT_Optioncode& optioncode, WT_Stream& stream) override;
    WT_Result serialize(const WT_Object& owner, WT_Stream& stream) const override;

private:
    WT_Units _units;
};

// Clips the drawables that follow to a named set of contours; without
// contours nothing is clipped. Only in ASCII, also in binary output:
// "(Viewport name (Contour ...) (Units ...))"; streams before 0.42 hold
// a single polygon as an ASCII point set in place of the contour set.
class WT_Viewport : public WT_Attribute {
public:
    static constexpr int32_t Object_Id = 66;
    // Bit of the options set: the units were read or set.
    static constexpr int32_t Units_Bit = 0x1;
    // A viewport that has not been read has no identity.
    static constexpr int32_t No_Identity = -1;

    WT_Viewport() = default;
    // Throws Out_Of_Memory.
    WT_Viewport(const WT_Stream_String& name, const WT_Contour& contours);
    // A copy of everything, contours included. Throws Out_Of_Memory.
    WT_Viewport(const WT_Viewport& other);
    // Name, identity and contours; the units only when the other carries
    // them, and its options set is added. Throws Out_Of_Memory.
    WT_Viewport& operator=(const WT_Viewport& other);

    const WT_Stream_String& name() const { return _name; }
    // None: no clipping.
    const WT_Contour* contour() const { return _contours.get(); }
    // Name and contours, or no contours. Throws Out_Of_Memory.
    void set(const WT_Stream_String& name, const WT_Contour* contours);
    const WT_Viewport_Units_Option& units_option() const { return _units; }
    // Sets the units and marks them set.
    void set_units(const WT_Units& units);
    int32_t options_set() const { return _options_set; }
    int32_t identity() const { return _identity; }

    int32_t object_id() const override { return Object_Id; }
    // Takes a new identity from the stream on every call. An embedded
    // opcode that is not a contour set is corrupt data, as is an old
    // polygon of more points than a contour set holds.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Writes in ASCII whatever the output, and restores binary output
    // after. The units go with it when they differ from the current
    // viewport's. A target before 0.42 gets the first contour alone; an
    // empty first contour is Not_Valid_Here there.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result sync(WT_Stream& stream) const override;
    // The same identity read; otherwise equal names and units and equal
    // contours or none.
    bool operator==(const WT_Attribute& other) const override;

    static WT_Result default_action(WT_Viewport& viewport, WT_Stream& stream);

private:
    WT_Result write_contents(WT_Stream& stream, bool write_units) const;
    WT_Result write_polygon(WT_Stream& stream) const;
    WT_Result read_polygon(WT_Stream& stream);

    WT_Stream_String _name;
    std::unique_ptr<WT_Contour> _contours;
    WT_Viewport_Units_Option _units;
    int32_t _options_set = 0;
    int32_t _identity = No_Identity;

    // Reading.
    WT_Viewport_Optioncode _optioncode;
    WT_Opcode _contour_opcode;
    int32_t _polygon_count = 0;
    std::vector<WT_Point> _polygon;
    int32_t _stage = 0;
};

#endif
