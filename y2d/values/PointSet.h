#ifndef Y2D_POINTSET_H
#define Y2D_POINTSET_H

#include "y2d/stream/Result.h"
#include "y2d/stream/Values.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class WT_Stream;

// Points in one heap block, grown to at least twice its room when it runs
// out. Room made is left unset: the readers write every point they make
// room for, so a list read is written once, not zeroed first. Blocks up to
// 1 MiB come from the point block cache; a longer list has a block of its
// own that the heap extends in place where it can, so that a long list is
// neither copied nor touched afresh each time it doubles.
class WT_Point_Storage {
public:
    // Made member by member: a set built on the stack is then set up with
    // a few stores, not a string instruction over the whole set.
    WT_Point_Storage() noexcept : _points(nullptr), _size(0), _capacity(0) {}
    // Throws std::bad_alloc.
    WT_Point_Storage(const WT_Point* first, const WT_Point* last);
    WT_Point_Storage(const WT_Point_Storage&) = delete;
    WT_Point_Storage& operator=(const WT_Point_Storage&) = delete;
    ~WT_Point_Storage()
    {
        if (_points)
            release(_points, _capacity);
    }

    size_t size() const { return _size; }
    size_t capacity() const { return _capacity; }
    bool empty() const { return _size == 0; }
    WT_Point* data() { return _points; }
    const WT_Point* data() const { return _points; }
    WT_Point* begin() { return _points; }
    WT_Point* end() { return _points + _size; }
    const WT_Point* begin() const { return _points; }
    const WT_Point* end() const { return _points + _size; }

    // The room stays.
    void clear() { _size = 0; }
    // The room goes too.
    void release_all() noexcept
    {
        release(_points, _capacity);
        _points = nullptr;
        _size = 0;
        _capacity = 0;
    }
    void swap(WT_Point_Storage& other) noexcept
    {
        std::swap(_points, other._points);
        std::swap(_size, other._size);
        std::swap(_capacity, other._capacity);
    }
    // Room for count points. Throws std::bad_alloc; the points held stay.
    void reserve(size_t count)
    {
        if (count > _capacity)
            grow_to(count);
    }
    // Points beyond the old size are unset. Throws std::bad_alloc.
    void resize(size_t count)
    {
        if (count > _capacity)
            grow_to(std::max(count, 2 * _capacity));
        _size = count;
    }
    void push_back(const WT_Point& point)
    {
        if (_size == _capacity)
            grow_to(std::max<size_t>(8, 2 * _capacity));
        _points[_size++] = point;
    }

private:
    void grow_to(size_t capacity);
    static void release(WT_Point* points, size_t capacity) noexcept;

    WT_Point* _points;
    size_t _size;
    size_t _capacity;
};

// The points of a point-set drawable and their coding in the stream.
// Binary forms: the opcode, the count (1 to 255 in one byte; 256 to 65,791
// as a 0 byte and count - 256 in 16 bits) and the points relative to the
// current point, 32 or 16 bits a coordinate. ASCII: the opcode, " count "
// and absolute "x,y" points separated by blanks. A longer list keeps the
// ASCII form in binary output too.
//
// A set made over a caller's array refers to it until something has to
// change the points; then it takes a copy, so the caller's array is never
// changed. Owned points keep room at both ends, so that merging points in
// front costs no more than appending them.
class WT_Point_Set_Data {
public:
    static constexpr int32_t Max_Binary_Count = 65791;
    using Point_Storage = WT_Point_Storage;

    WT_Point_Set_Data() = default;
    // Throws Out_Of_Memory.
    WT_Point_Set_Data(int32_t count, const WT_Point* points, bool copy)
    {
        if (copy && fits_in_place(count, points)) {
            copy_in_place(count, points);
        } else if (!copy && points && count >= 0) {
            // The caller's array, as it is.
            _points = points;
            _count = count;
        } else {
            set(count, points, copy);
        }
    }
    WT_Point_Set_Data(const WT_Point_Set_Data& other);
    WT_Point_Set_Data& operator=(const WT_Point_Set_Data& other);
    // Most sets never hold storage: both are tested at once.
    virtual ~WT_Point_Set_Data()
    {
        if (__builtin_expect((uintptr_t(_storage.data()) | uintptr_t(_read_points.data())) != 0, false)) {
            _storage.release_all();
            _read_points.release_all();
        }
    }

    // Both flags cleared. With copy the set owns a copy of all count
    // points; without, it refers to the caller's array. A negative count
    // is taken as none. Throws Out_Of_Memory.
    void set(int32_t count, const WT_Point* points, bool copy)
    {
        if (copy && fits_in_place(count, points)) {
            start_afresh();
            copy_in_place(count, points);
        } else {
            set_apart(count, points, copy);
        }
    }

    // As set(2, {first, second}, true), with the points in hand: no
    // checks of a count or an array.
    void set_segment(WT_Point first, WT_Point second)
    {
        start_afresh();
        _in_place.points[0] = first;
        _in_place.points[1] = second;
        use_in_place(2);
    }

    int32_t count() const { return _count; }
    const WT_Point* points() const { return _points; }
    // Points allocated by the set itself; 0 while it refers to the caller's.
    int32_t capacity() const { return _owned ? (_in_place_used ? In_Place_Count : int32_t(_storage.size())) : 0; }
    // Points of room held in storage, used or not.
    size_t room_held() const { return _storage.capacity() + _read_points.capacity(); }
    bool transformed() const { return _transformed; }
    bool relative() const { return _relative; }

    // The stream transform, applied once. Throws Internal_Error for a
    // rotation that is not a multiple of 90 degrees.
    void transform(const WT_Transform& transform);
    // Absolute points into differences from the stream's current point,
    // once, and back.
    void relativize(WT_Stream& stream);
    void de_relativize(WT_Stream& stream);
    bool first_point_fits_16() const;
    bool remaining_points_fit_16() const;
    // Both coordinates within the 16-bit range.
    static bool fits_16(const WT_Point& point)
    {
        // Shifted by 2^15, a coordinate in range is below 2^16 unsigned.
        return ((uint32_t(point.x) + 0x8000u) | (uint32_t(point.y) + 0x8000u)) <= 0xFFFFu;
    }
    // The point's coordinates, 16 or 32 bits each, little-endian.
    static void put_point(std::vector<uint8_t>& bytes, const WT_Point& point, bool short_form);
    // The same into room for 8 bytes; answers the bytes written.
    static size_t put_point(uint8_t* bytes, const WT_Point& point, bool short_form)
    {
        uint32_t x = uint32_t(point.x);
        uint32_t y = uint32_t(point.y);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // The host's order is the stream's: the values are stored whole.
        if (short_form) {
            uint32_t both = (x & 0xFFFF) | y << 16;
            std::memcpy(bytes, &both, 4);
            return 4;
        }
        std::memcpy(bytes, &x, 4);
        std::memcpy(bytes + 4, &y, 4);
        return 8;
#else
        if (short_form) {
            uint8_t coded[4] = {uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8)};
            std::memcpy(bytes, coded, sizeof coded);
            return sizeof coded;
        }
        uint8_t coded[8] = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24),
                            uint8_t(y), uint8_t(y >> 8), uint8_t(y >> 16), uint8_t(y >> 24)};
        std::memcpy(bytes, coded, sizeof coded);
        return sizeof coded;
#endif
    }

    // Writes the opcode of the form that fits, the count and the points. The
    // set is not changed: a copy is transformed and made relative. A 16-bit
    // list whose first point is far away follows an origin.
    WT_Result serialize(WT_Stream& stream, uint8_t ascii_opcode, uint8_t opcode_32, uint8_t opcode_16) const;

    // Read the count and the points of one form, resumably.
    WT_Result materialize_32(WT_Stream& stream) { return read_binary(stream, false, false); }
    WT_Result materialize_16(WT_Stream& stream) { return read_binary(stream, true, false); }
    WT_Result materialize_ascii(WT_Stream& stream) { return read_ascii(stream, false); }
    // Consume the operand of one form without keeping it.
    WT_Result skip_32(WT_Stream& stream) { return read_binary(stream, false, true); }
    WT_Result skip_16(WT_Stream& stream) { return read_binary(stream, true, true); }
    WT_Result skip_ascii(WT_Stream& stream) { return read_ascii(stream, true); }

    // The points as they are to be written: transformed when the stream
    // applies its transform, and relative when asked (which moves the
    // current point to the last point). Internal_Error for a rotation the
    // transform cannot make, Out_Of_Memory.
    WT_Result working_points(WT_Stream& stream, bool make_relative, std::vector<WT_Point>& out) const;
    // The same into room for count() points.
    WT_Result working_points(WT_Stream& stream, bool make_relative, WT_Point* out) const;

    // Owned points that may be changed in place.
    WT_Point* mutable_points();
    // Whether the points stand in room the set holds, which moves or goes
    // as the set grows.
    bool holds(const WT_Point* points) const
    {
        return wt_lies_within(points, _storage.data(), _storage.capacity()) ||
               wt_lies_within(points, _in_place.points, size_t(In_Place_Count));
    }
    // Room for count more points in front of the others or after them;
    // answers where they go. The caller fills all of them. Throws
    // Out_Of_Memory. Always inline: a merge of one point is a few
    // compares and a store.
    __attribute__((always_inline)) WT_Point* make_room(int32_t count, bool in_front)
    {
        // Storage with the room already there: a merge of lines that
        // continue one another, most of the time.
        size_t added = size_t(count);
        if (count >= 0 && _owned && !_in_place_used && int64_t(_count) + count <= INT32_MAX) {
            if (!in_front && added <= _storage.size() - _begin - size_t(_count)) {
                WT_Point* room = _storage.data() + _begin + size_t(_count);
                _count += count;
                return room;
            }
            if (in_front && added <= _begin) {
                _begin -= added;
                _points = _storage.data() + _begin;
                _count += count;
                return _storage.data() + _begin;
            }
        }
        return grow_room(count, in_front);
    }

    // One point after the others, where the room for it is already there
    // (a merge of lines that continue one another, most of the time);
    // false, and nothing changed, where it is not.
    bool append_in_room(WT_Point point)
    {
        if (!_owned || _in_place_used || _count == INT32_MAX || _storage.size() - _begin <= size_t(_count))
            return false;
        _storage.data()[_begin + size_t(_count)] = point;
        ++_count;
        return true;
    }

protected:
    // The start of a binary list: the points made relative, the form
    // chosen (a far first point is reached by an origin when the rest fit
    // the short form), the opcode byte and the count.
    WT_Result write_binary_start(WT_Stream& stream, WT_Point* points, size_t count, uint8_t opcode_32,
                                 uint8_t opcode_16, bool& short_form) const;

    // Runs a read; an allocation failure or a thrown result ends it and
    // starts the next read over.
    template <typename Read>
    static WT_Result guarded_read(int32_t& stage, Read read)
    {
        try {
            return read();
        } catch (const std::bad_alloc&) {
            stage = 0;
            return WT_Result::Out_Of_Memory;
        } catch (WT_Result thrown) {
            stage = 0;
            return thrown;
        }
    }

    // The points read replace those held: relative ones become absolute,
    // then the stream transform is applied. The vector is left empty, with
    // the room of the points replaced.
    // Throws Internal_Error for a rotation the transform cannot make.
    void adopt_read_points(Point_Storage& points, WT_Stream& stream, bool relative);

private:
    static bool fits_in_place(int32_t count, const WT_Point* points)
    {
        return points && count >= 0 && count <= In_Place_Count;
    }
    // A few points (a segment) stand in the set itself: no allocation, and
    // no library call to copy so few.
    void copy_in_place(int32_t count, const WT_Point* points)
    {
        if (count == 2) {
            // A segment, most of the time: two stores, no loop.
            _in_place.points[0] = points[0];
            _in_place.points[1] = points[1];
        } else {
            for (int32_t i = 0; i < count; ++i)
                _in_place.points[i] = points[i];
        }
        use_in_place(count);
    }
    // The first count points of the room set itself are the points.
    void use_in_place(int32_t count)
    {
        _in_place_used = true;
        _points = _in_place.points;
        _count = count;
        _owned = true;
    }
    // The flags and any read in progress go; the storage keeps its room.
    // Its size and _begin are left as they are: they count only for points
    // in storage, and every way there sets them.
    void start_afresh()
    {
        _transformed = false;
        _relative = false;
        _stage = 0;
        _progress = 0;
    }
    void set_apart(int32_t count, const WT_Point* points, bool copy);
    // The binary form: start, then the points.
    WT_Result write_binary(WT_Stream& stream, uint8_t opcode_32, uint8_t opcode_16) const;
    WT_Point* grow_room(int32_t count, bool in_front);
    WT_Result read_binary(WT_Stream& stream, bool short_form, bool skipping);
    WT_Result read_ascii(WT_Stream& stream, bool skipping);
    void own();
    // Copies the points into _storage.
    void own_in_storage();
    // Points an ASCII list makes room for at a time.
    static constexpr int32_t Points_Per_Run = 4096;

    // Owned points live in _storage from _begin on, with room either side,
    // or, a few of them, in the set itself.
    static constexpr int32_t In_Place_Count = 4;
    // Left unset until points are copied in: a set made and dropped
    // without them, or given a caller's array, never touches it.
    union In_Place_Room {
        In_Place_Room() {}
        WT_Point points[In_Place_Count];
    };
    // The members set at construction stand together, without gaps, so
    // that a set is made with a few wide stores; the room left unset
    // comes last.
    Point_Storage _storage;
    size_t _begin = 0;
    const WT_Point* _points = nullptr;
    int32_t _count = 0;
    bool _in_place_used = false;
    bool _owned = false;
    bool _transformed = false;
    bool _relative = false;

    // A read in progress.
    int32_t _stage = 0;
    int32_t _progress = 0;
    int32_t _read_count = 0;
    Point_Storage _read_points;
    In_Place_Room _in_place;
};

#endif
