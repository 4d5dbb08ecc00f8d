/*
 * Reads, writes, copies and compares a named clipping region with optional units. Reading is a
 * state machine that takes a name, then a contour set or, in older streams, a plain polygon, then
 * option words up to the closing parenthesis; partial results stay in members between calls.
 * Writing chooses between the same two forms by target version, turns binary output off meanwhile,
 * and adds the units only when they differ from those of the rendition's viewport. Contours are
 * owned by each viewport and copied deeply, and memory failures inside are thrown as results,
 * which the reading and default actions turn back into return values.
 */
#include "y2d/settings/Viewport.h"

#include "y2d/attributes/AttributeProtocol.h"

#include <algorithm>
#include <new>

namespace {

// Reading stages: 0 white space, 1 an empty viewport, 2 the name, 3 the
// contours or none, 8 the contour set's opcode, 4 the contour set, 9 the
// polygon of an old stream, 5 the next option word, 6 an option, 7 the
// closing ")".
enum Stage : int32_t {
    // The numbers are labels, not an order: a contour set runs through 3, 8, 4, 5 and an old
    // polygon through 3, 9, 5. Start must stay 0, the value a new viewport's stage has.
    Start = 0,
    Peek_Name = 1,
    Name = 2,
    Peek_Contours = 3,
    Contour_Set = 4,
    Next_Option = 5,
    Reading_Option = 6,
    Closing = 7,
    Contour_Opcode = 8,
    Polygon = 9,
};

// The first version whose viewports hold contour sets.
const int32_t kContourSetVersion = 42;

// None gives none. A failed allocation leaves as a WT_Result, so callers need to catch only that
// type.
std::unique_ptr<WT_Contour> copy_of(const WT_Contour* contours)
{
    if (!contours)
        return nullptr;
    try {
        return std::unique_ptr<WT_Contour>(new WT_Contour(*contours));
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

// The opcodes that make a contour set.
bool is_contour_set(const WT_Opcode& opcode)
{
    switch (opcode.type()) {
    case WT_Opcode::Extended_ASCII:
        return opcode.token_is("(Contour");
    case WT_Opcode::Single_Byte:
        return opcode.byte() == 0x0B || opcode.byte() == 'k';
    default:
        return false;
    }
}

// Everything inside a viewport is ASCII; binary output resumes after it,
// however its writing ends.
class ASCII_Output {
public:
    // The old setting is saved before it is cleared; output that was already ASCII therefore stays
    // ASCII afterwards.
    explicit ASCII_Output(WT_Stream_Options& options) : _options(options), _binary(options.allow_binary_data)
    {
        options.allow_binary_data = false;
    }
    // Runs on every way out of the scope, including the early returns of the write macros.
    ~ASCII_Output() { _options.allow_binary_data = _binary; }
    ASCII_Output(const ASCII_Output&) = delete;
    ASCII_Output& operator=(const ASCII_Output&) = delete;

private:
    WT_Stream_Options& _options;
    bool _binary;
};

} // namespace

int32_t WT_Viewport_Optioncode::option_id_from_token() const
{
    return token_is("(Units") ? 1 : 0;
}

WT_Result WT_Viewport_Units_Option::materialize(WT_Object&, WT_Optioncode& optioncode, WT_Stream& stream)
{
    // The option word doubles as the opcode of the units, which read their own operand up to its
    // end.
    WT_RETURN_IF_FAILED(_units.materialize(optioncode, stream));
    set_materialized(true);
    return WT_Result::Success;
}

WT_Result WT_Viewport_Units_Option::serialize(const WT_Object&, WT_Stream& stream) const
{
    return _units.serialize(stream);
}

WT_Viewport::WT_Viewport(const WT_Stream_String& name, const WT_Contour& contours)
    : _name(name), _contours(copy_of(&contours))
{
}

// The reading members are left at their defaults, so a copy of a half-read viewport starts a read
// from the beginning.
WT_Viewport::WT_Viewport(const WT_Viewport& other)
    : WT_Attribute(other), _name(other._name), _contours(copy_of(other._contours.get())), _units(other._units),
      _options_set(other._options_set), _identity(other._identity)
{
}

WT_Viewport& WT_Viewport::operator=(const WT_Viewport& other)
{
    if (this == &other)
        return *this;
    // Copied before any member changes, so running out of memory here leaves this viewport as it
    // was.
    std::unique_ptr<WT_Contour> contours = copy_of(other._contours.get());
    WT_Attribute::operator=(other);
    _contours = std::move(contours);
    _name = other._name;
    _identity = other._identity;
    // Without the bit the units here are kept, and the bits are merged below: a viewport with
    // units set, assigned one without, keeps both its units and its bit.
    if (other._options_set & Units_Bit)
        _units = other._units;
    _options_set |= other._options_set;
    // A read in progress belonged to the old contents; dropping it keeps the next read from mixing
    // the two.
    _contour_opcode.reset();
    _polygon.clear();
    _polygon_count = 0;
    _stage = Start;
    return *this;
}

void WT_Viewport::set(const WT_Stream_String& name, const WT_Contour* contours)
{
    // The copy comes first for the same reason as in assignment, and also allows passing this
    // viewport's own contours.
    std::unique_ptr<WT_Contour> copy = copy_of(contours);
    _name = name;
    _contours = std::move(copy);
}

void WT_Viewport::set_units(const WT_Units& units)
{
    _units.set(units);
    _options_set |= Units_Bit;
}

WT_Result WT_Viewport::read_polygon(WT_Stream& stream)
{
    // A positive count means an earlier call has read it already, so the points continue where
    // they stopped.
    if (_polygon_count <= 0) {
        int32_t count = 0;
        WT_RETURN_IF_FAILED(stream.read_ascii_integer(count));
        // Checked before the count is stored, so a rejected one is not taken for a polygon under
        // way.
        if (count <= 0 || count > WT_Contour::Max_Points)
            return WT_Result::Corrupt_Data;
        _polygon_count = count;
        _polygon.clear();
        // Room follows the points that arrive.
        _polygon.reserve(size_t(std::min(count, 1024)));
    }
    // The vector's size is the progress: with a count of 5 and 3 points held, two more are read.
    while (int32_t(_polygon.size()) < _polygon_count) {
        WT_Point point;
        WT_RETURN_IF_FAILED(stream.read_ascii_point(point));
        _polygon.push_back(point);
    }
    // The points become a set with a single contour, so the other methods need not know which form
    // was read.
    _contours.reset(new WT_Contour(stream, _polygon_count, _polygon.data()));
    if (stream.options().apply_transform)
        _contours->transform(stream.options().transform);
    // A count of zero marks that no polygon is being read.
    _polygon.clear();
    _polygon_count = 0;
    return WT_Result::Success;
}

WT_Result WT_Viewport::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    if (opcode.type() != WT_Opcode::Extended_ASCII)
        return WT_Result::Wrong_Opcode_Form;
    _identity = stream.next_viewport_identity();
    try {
        // The lambda performs one stage per call and picks the next; it has no case for Closing,
        // which is handed to the helper as the final stage.
        WT_RETURN_IF_FAILED(wt_read_ascii_operand(opcode, stream, _stage, Closing, [&] {
            WT_Result result = WT_Result::Success;
            uint8_t byte = 0;
            switch (_stage) {
            case Start:
                // Clears what an earlier or abandoned read left behind. The units are not touched
                // here.
                _name = WT_Stream_String();
                _contours.reset();
                _contour_opcode.reset();
                _polygon.clear();
                _polygon_count = 0;
                result = stream.skip_whitespace();
                if (result == WT_Result::Success)
                    _stage = Peek_Name;
                break;
            case Peek_Name:
                // A viewport with nothing inside, "(Viewport)", goes straight to Closing and ends
                // with an empty name and no contours.
                result = wt_peek_end(stream, _stage, Closing, Name);
                break;
            case Name:
                result = _name.materialize(stream);
                if (result == WT_Result::Success)
                    _stage = Peek_Contours;
                break;
            case Peek_Contours:
                // The next byte is only looked at. A ")" ends a viewport that has just a name;
                // otherwise the stream's revision decides, so 41 expects a polygon and 42 a
                // contour set.
                result = stream.skip_whitespace();
                if (result == WT_Result::Success)
                    result = wt_peek_byte(stream, byte);
                if (result == WT_Result::Success)
                    _stage = byte == ')'                                          ? Closing
                             : stream.decimal_revision() < kContourSetVersion ? Polygon
                                                                                  : Contour_Opcode;
                break;
            case Polygon:
                result = read_polygon(stream);
                if (result == WT_Result::Success)
                    _stage = Next_Option;
                break;
            case Contour_Opcode:
                result = _contour_opcode.get_opcode(stream);
                if (result != WT_Result::Success)
                    break;
                // The opcode is checked before a contour set is created, so any other object
                // nested here is refused instead of being parsed as contours.
                if (!is_contour_set(_contour_opcode)) {
                    result = WT_Result::Corrupt_Data;
                    break;
                }
                // Allocated in the stage before the one that reads it, so a resumed read goes on
                // filling the same set instead of starting a new one.
                _contours.reset(new WT_Contour);
                _stage = Contour_Set;
                break;
            case Contour_Set:
                result = _contours->materialize(_contour_opcode, stream);
                if (result == WT_Result::Success) {
                    _contour_opcode.reset();
                    _stage = Next_Option;
                }
                break;
            case Next_Option:
                result = wt_read_option_word(_optioncode, stream, _stage, Closing, Reading_Option);
                break;
            case Reading_Option:
                // The ids come from option_id_from_token: 1 for units, 0 for every other word.
                switch (_optioncode.option_id()) {
                case 0:
                    // An option of a later version is passed over.
                    result = wt_skip_option(_optioncode, stream);
                    break;
                case 1:
                    _options_set |= Units_Bit;
                    result = _units.materialize(*this, _optioncode, stream);
                    break;
                default:
                    result = WT_Result::Internal_Error;
                    break;
                }
                // Back to the option words after each option, until the closing parenthesis is
                // found.
                if (result == WT_Result::Success)
                    _stage = Next_Option;
                break;
            default:
                result = WT_Result::Internal_Error;
                break;
            }
            return result;
        }));
        set_materialized(true);
        return WT_Result::Success;
    } catch (const std::bad_alloc&) {
        // The next call starts over, and Start discards the partial contents.
        _stage = Start;
        return WT_Result::Out_Of_Memory;
    } catch (WT_Result thrown) {
        _stage = Start;
        return thrown;
    }
}

WT_Result WT_Viewport::process(WT_Stream& stream)
{
    return stream.viewport_action(*this, stream);
}

WT_Result WT_Viewport::serialize(WT_Stream& stream) const
{
    // A set that holds zero contours is treated like no set at all.
    bool has_contours = _contours && _contours->contours() >= 1;
    // The old form is a polygon of at least one point.
    if (has_contours && stream.options().target_version < kContourSetVersion && _contours->counts()[0] < 1)
        return WT_Result::Not_Valid_Here;
    WT_RETURN_IF_FAILED(wt_write_attribute_preamble(stream));
    WT_Viewport& current = stream.rendition().viewport();
    current._options_set |= Units_Bit;
    // Decided against the viewport last recorded in the rendition, before writing starts. Without
    // contours the units are not written, whatever this says.
    bool write_units = _units != current._units;
    // The contours and the units can each refuse once the opcode is begun:
    // it goes out only when all of it could be written.
    return stream.write_whole([&]() {
        WT_RETURN_IF_FAILED(stream.write_new_line());
        // Declared inside the lambda so that the binary setting returns as soon as the contents
        // are done, whether or not they succeeded.
        ASCII_Output ascii(stream.options());
        return write_contents(stream, write_units);
    });
}

WT_Result WT_Viewport::write_contents(WT_Stream& stream, bool write_units) const
{
    WT_RETURN_IF_FAILED(stream.write_text("(Viewport"));
    // The name goes out only together with contours; without them the result is just "(Viewport)".
    if (_contours && _contours->contours() >= 1) {
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(_name.serialize(stream));
        if (stream.options().target_version >= kContourSetVersion) {
            WT_RETURN_IF_FAILED(stream.write_text(" "));
            WT_RETURN_IF_FAILED(_contours->serialize(stream, true));
            WT_RETURN_IF_FAILED(stream.write_text(" "));
        } else {
            WT_RETURN_IF_FAILED(write_polygon(stream));
        }
        if (write_units) {
            int32_t level = stream.tab_level();
            stream.set_tab_level(level + 5);
            WT_Result result = _units.serialize(*this, stream);
            // The level is restored before the result is tested, so a failure does not leave later
            // output indented.
            stream.set_tab_level(level);
            WT_RETURN_IF_FAILED(result);
        }
    }
    return stream.write_text(")");
}

// The first contour as an ASCII point set: its count, then its points,
// four to a line.
WT_Result WT_Viewport::write_polygon(WT_Stream& stream) const
{
    // Only the first contour fits this form; serialize has already made sure that it has at least
    // one point.
    int32_t count = _contours->counts()[0];
    std::vector<WT_Point> points;
    try {
        // The transform works on a copy, so writing does not alter the viewport's own contours.
        points.assign(_contours->points(), _contours->points() + count);
        if (stream.options().apply_transform)
            for (WT_Point& point : points)
                WT_Point::transform_in_place(point, stream.options().transform);
    } catch (const std::bad_alloc&) {
        return WT_Result::Out_Of_Memory;
    } catch (WT_Result thrown) {
        return thrown;
    }
    WT_RETURN_IF_FAILED(stream.write_continuation_line());
    WT_RETURN_IF_FAILED(stream.write_text("  "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(count));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_ascii_point(points[0]));
    // The first point is already out, so with 6 points, 0 to 3 share the first line and 4 and 5
    // follow on a continuation line.
    for (int32_t i = 1; i < count; ++i) {
        if (i % 4 == 0) {
            WT_RETURN_IF_FAILED(stream.write_continuation_line());
            WT_RETURN_IF_FAILED(stream.write_text("    "));
        } else {
            WT_RETURN_IF_FAILED(stream.write_text(" "));
        }
        WT_RETURN_IF_FAILED(stream.write_ascii_point(points[size_t(i)]));
    }
    return WT_Result::Success;
}

WT_Result WT_Viewport::sync(WT_Stream& stream) const
{
    // The write has to precede the update of the rendition, because serialize compares the units
    // with the viewport still recorded there.
    return wt_sync_written_first(*this, stream.rendition().viewport(), stream);
}

bool WT_Viewport::operator==(const WT_Attribute& other) const
{
    if (other.object_id() != Object_Id)
        return false;
    const WT_Viewport& viewport = static_cast<const WT_Viewport&>(other);
    // Identities are the stream's: a viewport not read has none.
    if (_identity != No_Identity && viewport._identity == _identity)
        return true;
    // The negations compare only whether contours are present, so one viewport with and one
    // without are unequal.
    if (viewport._name != _name || viewport._units != _units || !viewport._contours != !_contours)
        return false;
    // Both have contours or neither does by now, so the other pointer can be followed whenever
    // this one is set.
    return !_contours || *viewport._contours == *_contours;
}

WT_Result WT_Viewport::default_action(WT_Viewport& viewport, WT_Stream& stream)
{
    try {
        // This is the merging assignment: a viewport without units leaves the rendition's units in
        // force.
        stream.rendition().viewport() = viewport;
    } catch (WT_Result thrown) {
        return thrown;
    }
    return WT_Result::Success;
}
