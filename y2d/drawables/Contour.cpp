/*
 * Keeps a set of contours as two parallel arrays, the point counts and the points, and reads and
 * writes it in two binary forms and one ASCII form. The pointers _counts and _points are what the
 * readers of the set use; they lead either to the caller's arrays or to the set's own vectors, and
 * own moves the data into the vectors before anything is changed in place. Materialize is a stage
 * machine whose position lives in the object, so a read that stops for want of data goes on where
 * it was. Serialize works on a copy of the points and picks the form from the counts and the size
 * of the differences.
 */
#include "y2d/drawables/Contour.h"

#include "y2d/stream/OperandProtocol.h"

#include <algorithm>
#include <new>

namespace {

bool fits_16(const WT_Point& point)
{
    return point.x >= INT16_MIN && point.x <= INT16_MAX && point.y >= INT16_MIN && point.y <= INT16_MAX;
}

} // namespace

WT_Contour::WT_Contour(const WT_Contour& other) : WT_Geometry(other)
{
    // Always a deep copy, even when the other set only refers to a caller's arrays, so the two
    // sets have separate lifetimes.
    WT_Result result = set(other._incarnation, other._contours, other._counts, other._total, other._points, true);
    if (result != WT_Result::Success)
        throw result;
    // The flags are copied after set, which clears both. Without them the copied points would be
    // transformed or made relative a second time.
    _transformed = other._transformed;
    _relative = other._relative;
}

WT_Contour& WT_Contour::operator=(const WT_Contour& other)
{
    if (this == &other)
        return *this;
    WT_Result result = set(other._incarnation, other._contours, other._counts, other._total, other._points, true);
    if (result != WT_Result::Success)
        throw result;
    // As in the copy constructor, these must follow set, which clears them.
    _transformed = other._transformed;
    _relative = other._relative;
    return *this;
}

WT_Contour::WT_Contour(int32_t contours, const int32_t* counts, int32_t point_count, const WT_Point* points, bool copy)
{
    WT_Result result = set(-1, contours, counts, point_count, points, copy);
    if (result != WT_Result::Success)
        throw result;
}

WT_Contour::WT_Contour(WT_Stream& stream, int32_t point_count, const WT_Point* points)
{
    // The copy is required here: the counts pointer leads to this constructor's own parameter,
    // which is gone when it returns.
    WT_Result result = set(stream.next_incarnation(), 1, &point_count, point_count, points, true);
    if (result != WT_Result::Success)
        throw result;
}

WT_Result WT_Contour::set(int32_t incarnation, int32_t contours, const int32_t* counts, int32_t point_count,
                          const WT_Point* points, bool copy)
{
    if (contours < 0 || point_count < 0 || (contours > 0 && !counts) || (point_count > 0 && !points))
        return WT_Result::Internal_Error;
    // The counts may claim more than there are points, or than a set holds:
    // the set keeps the contours that fit, the last one cut short.
    int64_t usable = std::min<int64_t>(point_count, Max_Points);
    // Summed in 64 bits, so that adding a large count cannot overflow before it is compared with
    // usable.
    int64_t sum = 0;
    int32_t kept = 0;
    bool trimmed = false;
    for (; kept < contours; ++kept) {
        if (counts[kept] < 0)
            return WT_Result::Internal_Error;
        // With counts 4, 5, 3 and only 7 points, the first contour is kept (sum 4), and the second
        // would make 9, so the loop stops with kept at 1.
        if (sum + counts[kept] > usable || kept == Max_Points) {
            trimmed = true;
            break;
        }
        sum += counts[kept];
    }
    // The points left over for the contour that did not fit. In the example above that is 7 - 4 =
    // 3, giving counts 4, 3 and a total of 7. It is -1 when nothing was trimmed, no points are
    // left or the set already has Max_Points contours; no shortened contour is added then.
    int32_t last = trimmed && kept < Max_Points && sum < usable ? int32_t(usable - sum) : -1;
    // Arrays of the set's own would go with the vectors they stand in.
    if (wt_lies_within(counts, _owned_counts.data(), _owned_counts.size()) ||
        wt_lies_within(points, _owned_points.data(), _owned_points.size()))
        copy = true;
    try {
        std::vector<int32_t> owned_counts;
        std::vector<WT_Point> owned_points;
        // A trimmed set needs its own arrays even without copy, because its last count may differ
        // from the caller's, whose array is not to be changed.
        if (copy || trimmed) {
            owned_counts.assign(counts, counts + kept);
            if (last > 0) {
                owned_counts.push_back(last);
                sum += last;
            }
            owned_points.assign(points, points + sum);
        }
        // Both vectors are complete before either is swapped in, so running out of memory leaves
        // the set unchanged. The old contents stay alive in the locals until the end of the block,
        // which also lets the source lie inside them. When nothing was copied, the swap with empty
        // vectors releases the old storage.
        _owned_counts.swap(owned_counts);
        _owned_points.swap(owned_points);
    } catch (const std::bad_alloc&) {
        return WT_Result::Out_Of_Memory;
    }
    _incarnation = incarnation;
    _contours = int32_t(copy || trimmed ? _owned_counts.size() : size_t(kept));
    _total = int32_t(sum);
    _counts = copy || trimmed ? _owned_counts.data() : counts;
    _points = copy || trimmed ? _owned_points.data() : points;
    _transformed = false;
    _relative = false;
    return WT_Result::Success;
}

void WT_Contour::own()
{
    // Nothing to do only when both pointers already lead to the set's own vectors; otherwise both
    // arrays are taken over together.
    if (_points == _owned_points.data() && _counts == _owned_counts.data())
        return;
    try {
        std::vector<int32_t> counts(_counts, _counts + _contours);
        std::vector<WT_Point> points(_points, _points + _total);
        _owned_counts.swap(counts);
        _owned_points.swap(points);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    _counts = _owned_counts.data();
    _points = _owned_points.data();
}

void WT_Contour::transform(const WT_Transform& transform)
{
    if (_transformed)
        return;
    // Comes before the loop, which changes points in place and would otherwise miss, or alter,
    // arrays that belong to the caller.
    own();
    for (WT_Point& point : _owned_points)
        WT_Point::transform_in_place(point, transform);
    _transformed = true;
}

void WT_Contour::relativize(WT_Stream& stream)
{
    if (_relative)
        return;
    own();
    for (WT_Point& point : _owned_points)
        point = stream.relative_to_current_point(point);
    _relative = true;
}

void WT_Contour::derelativize(WT_Stream& stream)
{
    if (!_relative)
        return;
    own();
    for (WT_Point& point : _owned_points)
        point = stream.absolute_from_current_point(point);
    _relative = false;
}

bool WT_Contour::operator==(const WT_Contour& other) const
{
    if (_incarnation == other._incarnation)
        return true;
    // The sizes are compared first, because std::equal reads as many entries from the other set as
    // this one has.
    return _contours == other._contours && _total == other._total &&
           std::equal(_counts, _counts + _contours, other._counts) &&
           std::equal(_points, _points + _total, other._points);
}

// Stages: 0 the form checked and the incarnation taken; ASCII 1 the contour
// count, 2 the point counts, 3 the points, 4 the rest up to ")"; binary 5
// the contour count, 6 the point counts, 7 the points.
WT_Result WT_Contour::materialize(const WT_Opcode& opcode, WT_Stream& stream)
{
    bool ascii = opcode.type() == WT_Opcode::Extended_ASCII;
    bool short_form = opcode.type() == WT_Opcode::Single_Byte && opcode.byte() == 0x0B;
    try {
        // Fresh start: the old contents are dropped and the pointers cleared, so that a read that
        // stops halfway never leaves them leading into vectors that are being refilled.
        if (_stage == 0) {
            if (!ascii && !short_form && !(opcode.type() == WT_Opcode::Single_Byte && opcode.byte() == 'k'))
                return WT_Result::Wrong_Opcode_Form;
            _incarnation = stream.next_incarnation();
            _owned_counts.clear();
            _owned_points.clear();
            _counts = nullptr;
            _points = nullptr;
            _contours = _total = 0;
            _transformed = _relative = false;
            _stage = ascii ? 1 : 5;
        }
        for (;;) {
            switch (_stage) {
            case 1:
            case 5: {
                int32_t contours = 0;
                WT_Result result = ascii ? stream.read_ascii_integer(contours) : stream.read_count(contours);
                WT_RETURN_IF_FAILED(wt_reader_step(result, _stage));
                if (contours < 0 || contours > Max_Points)
                    return wt_reader_step(WT_Result::Corrupt_Data, _stage);
                // The ASCII and binary stages run in parallel, 1 to 2 and 5 to 6, so one increment
                // serves both.
                _owned_counts.assign(size_t(contours), 0);
                _index = 0;
                _sum = 0;
                ++_stage;
                break;
            }
            case 2:
            case 6:
                // The index moves on only after its count was read and added, so a resumed call
                // retries the same entry and adds nothing twice.
                for (; _index < int32_t(_owned_counts.size()); ++_index) {
                    int32_t& count = _owned_counts[size_t(_index)];
                    WT_Result result = ascii ? stream.read_ascii_integer(count) : stream.read_count(count);
                    WT_RETURN_IF_FAILED(wt_reader_step(result, _stage));
                    // Summed wide, so that no count can wrap the total.
                    if (count < 0 || (_sum += count) > Max_Points)
                        return wt_reader_step(WT_Result::Corrupt_Data, _stage);
                }
                // Sized from a sum already held to Max_Points, so corrupt counts cannot ask for a
                // huge allocation.
                _owned_points.assign(size_t(_sum), WT_Point());
                // The short form is read as plain 16-bit values, two a point, and widened in stage
                // 7.
                if (short_form)
                    _short_points.assign(size_t(_sum) * 2, 0);
                _index = 0;
                ++_stage;
                break;
            case 3:
                for (; _index < int32_t(_owned_points.size()); ++_index)
                    WT_RETURN_IF_FAILED(
                        wt_reader_step(stream.read_ascii_point(_owned_points[size_t(_index)]), _stage));
                _stage = 4;
                break;
            case 4:
                WT_RETURN_IF_FAILED(wt_reader_step(opcode.skip_past_matching_paren(stream), _stage));
                _stage = 8;
                break;
            case 7: {
                WT_Result result = short_form ? stream.read_int16s(_short_points.size(), _short_points.data())
                                              : stream.read_points(_owned_points.size(), _owned_points.data());
                WT_RETURN_IF_FAILED(wt_reader_step(result, _stage));
                if (short_form) {
                    for (size_t i = 0; i < _owned_points.size(); ++i)
                        _owned_points[i] = WT_Point(_short_points[2 * i], _short_points[2 * i + 1]);
                    _short_points.clear();
                    _short_points.shrink_to_fit();
                }
                // Binary points are stored as differences and are made absolute in the order they
                // were read. The ASCII path skips this and takes its points as they stand.
                for (WT_Point& point : _owned_points)
                    point = stream.absolute_from_current_point(point);
                _stage = 8;
                break;
            }
            case 8:
                // The set takes what was read only now that it is whole.
                _contours = int32_t(_owned_counts.size());
                _total = int32_t(_owned_points.size());
                _counts = _owned_counts.data();
                _points = _owned_points.data();
                // The stage goes back to 0 before the transform, which may throw; the object is
                // then ready for a new read and is not marked materialized.
                _stage = 0;
                if (stream.options().apply_transform)
                    transform(stream.options().transform);
                set_materialized(true);
                return WT_Result::Success;
            default:
                _stage = 0;
                return WT_Result::Internal_Error;
            }
        }
    } catch (const std::bad_alloc&) {
        _stage = 0;
        return WT_Result::Out_Of_Memory;
    } catch (WT_Result thrown) {
        _stage = 0;
        return thrown;
    }
}

WT_Result WT_Contour::process(WT_Stream& stream)
{
    return stream.contour_set_action(*this, stream);
}

WT_Result WT_Contour::serialize(WT_Stream& stream, bool embedded) const
{
    if (!embedded) {
        // The pending drawable goes out before the attributes are synced, so that changes meant
        // for this set are not written ahead of it.
        WT_RETURN_IF_FAILED(stream.flush_pending_drawable());
        WT_RETURN_IF_FAILED(stream.desired_rendition().sync(stream, Required_Attributes));
    }
    // A copy is written, so that writing twice writes the same.
    std::vector<WT_Point> points;
    try {
        points.assign(_points, _points + _total);
        // Points that were transformed earlier are taken as they are, so the transform is applied
        // once whichever way the set came about.
        if (stream.options().apply_transform && !_transformed)
            for (WT_Point& point : points)
                WT_Point::transform_in_place(point, stream.options().transform);
    } catch (const std::bad_alloc&) {
        return WT_Result::Out_Of_Memory;
    } catch (WT_Result thrown) {
        return thrown;
    }
    // The count form holds 1 to 65,791: a set with an empty contour, or with
    // none, keeps the ASCII form.
    bool binary = stream.options().allow_binary_data && _contours >= 1 &&
                  std::all_of(_counts, _counts + _contours, [](int32_t count) { return count >= 1; });
    return binary ? write_binary(stream, points) : write_ascii(stream, points);
}

// Expects at least one point, which serialize ensures by choosing binary only for one or more
// contours of one or more points each. The points are the caller's working copy and are
// overwritten with differences.
WT_Result WT_Contour::write_binary(WT_Stream& stream, std::vector<WT_Point>& points) const
{
    // Kept in absolute form for the origin, since the loop replaces it with a difference.
    WT_Point first = points.front();
    for (WT_Point& point : points)
        point = stream.relative_to_current_point(point);
    bool rest_fit = std::all_of(points.begin() + 1, points.end(), fits_16);
    bool first_fits = fits_16(points.front());
    // The origin costs 9 bytes and the short form saves 4 bytes a point, so it pays from three
    // points on: 9 + 12 = 21 bytes against 24, while two points would take 17 against 16.
    bool short_form = rest_fit && (first_fits || points.size() >= 3);
    if (short_form && !first_fits) {
        // An origin brings the start near, so the 16-bit form still serves.
        WT_RETURN_IF_FAILED(stream.write_byte('O'));
        WT_RETURN_IF_FAILED(stream.write_int32(first.x));
        WT_RETURN_IF_FAILED(stream.write_int32(first.y));
        // The origin now stands at the first point, so its difference is zero; the others stay as
        // computed.
        points.front() = WT_Point(0, 0);
    }
    WT_RETURN_IF_FAILED(stream.write_byte(short_form ? 0x0B : 'k'));
    WT_RETURN_IF_FAILED(stream.write_count(_contours));
    for (int32_t i = 0; i < _contours; ++i)
        WT_RETURN_IF_FAILED(stream.write_count(_counts[i]));
    if (!short_form)
        return stream.write_points(points.size(), points.data());
    // Each value goes out low byte first, x before y, the order in which stage 7 of materialize
    // pairs them up.
    std::vector<uint8_t> bytes(points.size() * 4);
    for (size_t i = 0; i < points.size(); ++i) {
        bytes[4 * i] = uint8_t(points[i].x);
        bytes[4 * i + 1] = uint8_t(uint32_t(points[i].x) >> 8);
        bytes[4 * i + 2] = uint8_t(points[i].y);
        bytes[4 * i + 3] = uint8_t(uint32_t(points[i].y) >> 8);
    }
    return stream.write(bytes.size(), bytes.data());
}

// Writes in the order that stages 1 to 4 of materialize read. An empty set gives "(Contour 0)".
WT_Result WT_Contour::write_ascii(WT_Stream& stream, const std::vector<WT_Point>& points) const
{
    WT_RETURN_IF_FAILED(stream.write_continuation_line());
    WT_RETURN_IF_FAILED(stream.write_text("(Contour "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(_contours));
    for (int32_t i = 0; i < _contours; ++i) {
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(stream.write_ascii_integer(_counts[i]));
    }
    for (const WT_Point& point : points) {
        WT_RETURN_IF_FAILED(stream.write_text(" "));
        WT_RETURN_IF_FAILED(stream.write_ascii_point(point));
    }
    return stream.write_text(")");
}

// The plain extent of the points: the stream is not used, so line weight adds nothing. An empty
// set leaves the box as bounds prepared it, with its minimum above its maximum.
void WT_Contour::update_bounds(WT_Stream*)
{
    for (int32_t i = 0; i < _total; ++i) {
        const WT_Point& point = _points[i];
        _bounds.min.x = std::min(_bounds.min.x, point.x);
        _bounds.min.y = std::min(_bounds.min.y, point.y);
        _bounds.max.x = std::max(_bounds.max.x, point.x);
        _bounds.max.y = std::max(_bounds.max.y, point.y);
    }
}
