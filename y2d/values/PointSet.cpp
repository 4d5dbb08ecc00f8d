#include "y2d/values/PointSet.h"

#include "y2d/stream/OperandProtocol.h"
#include "y2d/values/Origin.h"
#include "y2d/values/PointBlockCache.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <emmintrin.h>
#define WT_POINTS_SSE2 1
#if defined(__GNUC__)
#include <immintrin.h>
#define WT_POINTS_AVX2 1
#endif
#endif

namespace {

#ifdef WT_POINTS_AVX2
#define WT_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Four points in their order, x and y in alternate lanes, as the 32-bit
// form stands in the stream and the 16-bit form widens to.
template <bool Short_Form>
WT_AVX2_INLINE __m256i four_points_avx2(const uint8_t* at)
{
    if (Short_Form)
        return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// Four points summed from the first: each pair, then the first pair's last
// sum added to the second pair.
WT_AVX2_INLINE __m256i sums_of_four_avx2(__m256i four)
{
    four = _mm256_add_epi32(four, _mm256_slli_si256(four, 8));
    __m256i last = _mm256_shuffle_epi32(four, _MM_SHUFFLE(3, 2, 3, 2));
    return _mm256_add_epi32(four, _mm256_permute2x128_si256(last, last, 0x08));
}

// The last of four points in every place.
WT_AVX2_INLINE __m256i last_of_four_avx2(__m256i four)
{
    return _mm256_permute4x64_epi64(four, _MM_SHUFFLE(3, 3, 3, 3));
}

// Eight points a round, on processors that have the wide registers, four
// to a register. The sums of a round are made apart from the running
// point, which is carried from round to round by two additions. Answers
// the points decoded, a multiple of eight.
template <bool Short_Form>
__attribute__((target("avx2"))) size_t decode_rounds_avx2(const uint8_t*& next, size_t count, WT_Point* points,
                                                          uint32_t& x, uint32_t& y)
{
    // A pointer of its own: stores to the points could otherwise be taken
    // to change it, and it would be kept in memory from round to round.
    const uint8_t* bytes = next;
    __m256i running = _mm256_set1_epi64x(int64_t(uint64_t(y) << 32 | x));
    const size_t step = Short_Form ? 16 : 32;
    size_t i = 0;
    // Two rounds a pass spare half the loop's own steps.
#pragma GCC unroll 2
    for (; i + 8 <= count; i += 8, bytes += 2 * step) {
        __m256i first = sums_of_four_avx2(four_points_avx2<Short_Form>(bytes));
        __m256i second = sums_of_four_avx2(four_points_avx2<Short_Form>(bytes + step));
        __m256i after_first = _mm256_add_epi32(running, last_of_four_avx2(first));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(points + i), _mm256_add_epi32(first, running));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(points + i + 4), _mm256_add_epi32(second, after_first));
        running = _mm256_add_epi32(after_first, last_of_four_avx2(second));
    }
    __m128i last = _mm256_castsi256_si128(running);
    x = uint32_t(_mm_cvtsi128_si32(last));
    y = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(last, _MM_SHUFFLE(1, 1, 1, 1))));
    next = bytes;
    return i;
}

bool has_avx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Eight 16-bit points, each summed with those before it in the eight:
// three shifts by one, two and four points. The zero-masking forms, over
// every lane, as the plain ones leave the compiler seeing an unset register.
__attribute__((target("avx512f"))) inline __m512i eight_short_sums_avx512(const uint8_t* at, __m512i zero)
{
    const __mmask8 All = 0xFF;
    __m512i sums = _mm512_maskz_cvtepi16_epi32(__mmask16(0xFFFF),
                                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
    sums = _mm512_add_epi32(sums, _mm512_maskz_alignr_epi64(All, sums, zero, 7));
    sums = _mm512_add_epi32(sums, _mm512_maskz_alignr_epi64(All, sums, zero, 6));
    return _mm512_add_epi32(sums, _mm512_maskz_alignr_epi64(All, sums, zero, 4));
}

// Sixteen 16-bit points a round, on processors with the widest registers:
// each register holds eight points, x and y in alternate lanes, summed from
// its start. The second register then adds the first one's last sum, and
// the running point is carried by one addition a round. The 32-bit form
// stays with the eight-point rounds: its 64-byte loads, most of them across
// two cache lines, made it slower here. Answers the points decoded, a
// multiple of sixteen.
__attribute__((target("avx512f"))) size_t decode_short_rounds_avx512(const uint8_t*& next, size_t count,
                                                                     WT_Point* points, uint32_t& x, uint32_t& y)
{
    const uint8_t* bytes = next;
    const __m512i zero = _mm512_setzero_si512();
    const __m512i last = _mm512_set1_epi64(7);
    const __mmask8 All = 0xFF;
    __m512i running = _mm512_set1_epi64(int64_t(uint64_t(y) << 32 | x));
    size_t i = 0;
    for (; i + 16 <= count; i += 16, bytes += 64) {
        __m512i first = eight_short_sums_avx512(bytes, zero);
        __m512i second = eight_short_sums_avx512(bytes + 32, zero);
        second = _mm512_add_epi32(second, _mm512_maskz_permutexvar_epi64(All, last, first));
        _mm512_storeu_si512(points + i, _mm512_add_epi32(first, running));
        _mm512_storeu_si512(points + i + 8, _mm512_add_epi32(second, running));
        running = _mm512_add_epi32(running, _mm512_maskz_permutexvar_epi64(All, last, second));
    }
    if (i) {
        x = uint32_t(points[i - 1].x);
        y = uint32_t(points[i - 1].y);
    }
    next = bytes;
    return i;
}

bool has_avx512()
{
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}
#endif

// Little-endian differences, 16 or 32 bits a coordinate, into absolute
// points: the current point (x, y) walks through them, wrapping as the
// 32-bit sums do.
template <bool Short_Form>
void decode_differences(const uint8_t* bytes, size_t count, WT_Point* points, uint32_t& x, uint32_t& y)
{
    size_t i = 0;
#ifdef WT_POINTS_AVX2
    if constexpr (Short_Form) {
        if (has_avx512())
            i = decode_short_rounds_avx512(bytes, count, points, x, y);
    }
    if (has_avx2())
        i += decode_rounds_avx2<Short_Form>(bytes, count - i, points + i, x, y);
#endif
#ifdef WT_POINTS_SSE2
    // Two points a register, x and y in alternate lanes: each sum adds the
    // point before it, then the running point.
    __m128i running = _mm_set_epi32(int32_t(y), int32_t(x), int32_t(y), int32_t(x));
    auto add_pair = [&](__m128i pair, WT_Point* out) {
        pair = _mm_add_epi32(_mm_add_epi32(pair, _mm_slli_si128(pair, 8)), running);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pair);
        running = _mm_shuffle_epi32(pair, _MM_SHUFFLE(3, 2, 3, 2));
    };
    if (Short_Form) {
        for (; i + 4 <= count; i += 4, bytes += 16) {
            __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
            add_pair(_mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16), points + i);
            add_pair(_mm_srai_epi32(_mm_unpackhi_epi16(raw, raw), 16), points + i + 2);
        }
    } else {
        for (; i + 2 <= count; i += 2, bytes += 16)
            add_pair(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), points + i);
    }
    x = uint32_t(_mm_cvtsi128_si32(running));
    y = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(running, _MM_SHUFFLE(1, 1, 1, 1))));
#endif
    for (; i < count; ++i) {
        if (Short_Form) {
            x += uint32_t(int32_t(int16_t(uint16_t(bytes[0] | bytes[1] << 8))));
            y += uint32_t(int32_t(int16_t(uint16_t(bytes[2] | bytes[3] << 8))));
            bytes += 4;
        } else {
            x += uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
            y += uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
            bytes += 8;
        }
        points[i] = WT_Point(int32_t(x), int32_t(y));
    }
}

} // namespace

WT_Point_Set_Data::WT_Point_Set_Data(const WT_Point_Set_Data& other)
{
    *this = other;
}

WT_Point_Set_Data& WT_Point_Set_Data::operator=(const WT_Point_Set_Data& other)
{
    if (this == &other)
        return *this;
    set(other._count, other._points, true);
    _transformed = other._transformed;
    _relative = other._relative;
    return *this;
}

namespace {

// Longer blocks are taken from and given back to the heap directly, which
// can extend them in place; shorter ones go through the block cache.
constexpr size_t Longest_Cached_Block = size_t(1) << 20;

bool is_own_block(size_t bytes)
{
    return bytes > Longest_Cached_Block;
}

} // namespace

WT_Point_Storage::WT_Point_Storage(const WT_Point* first, const WT_Point* last) : WT_Point_Storage()
{
    size_t count = size_t(last - first);
    if (count == 0)
        return;
    grow_to(count);
    std::copy(first, last, _points);
    _size = count;
}

void WT_Point_Storage::grow_to(size_t capacity)
{
    if (capacity > SIZE_MAX / sizeof(WT_Point))
        throw std::bad_array_new_length();
    size_t bytes = capacity * sizeof(WT_Point);
    WT_Point* points = nullptr;
    if (is_own_block(bytes) && is_own_block(_capacity * sizeof(WT_Point))) {
        // The heap moves the block's pages or extends it: the points are
        // not copied.
        points = static_cast<WT_Point*>(std::realloc(_points, bytes));
        if (!points)
            throw std::bad_alloc();
    } else {
        void* block = is_own_block(bytes) ? std::malloc(bytes) : WT_Point_Block_Cache::allocate(bytes);
        if (!block)
            throw std::bad_alloc();
        points = static_cast<WT_Point*>(block);
        if (_size)
            std::memcpy(static_cast<void*>(points), _points, _size * sizeof(WT_Point));
        release(_points, _capacity);
    }
    _points = points;
    _capacity = capacity;
}

void WT_Point_Storage::release(WT_Point* points, size_t capacity) noexcept
{
    if (!points)
        return;
    size_t bytes = capacity * sizeof(WT_Point);
    if (is_own_block(bytes))
        std::free(points);
    else
        WT_Point_Block_Cache::deallocate(points, bytes);
}

void WT_Point_Set_Data::set_apart(int32_t count, const WT_Point* points, bool copy)
{
    if (count < 0 || !points)
        count = 0;
    _transformed = false;
    _relative = false;
    _stage = 0;
    _progress = 0;
    // Points of the set's own would go with the room they stand in.
    if (!copy && holds(points))
        copy = true;
    if (!copy) {
        // Most sets made over a caller's array never held storage.
        if (_storage.capacity())
            Point_Storage().swap(_storage);
        _in_place_used = false;
        _begin = 0;
        _points = points;
        _count = count;
        _owned = false;
        return;
    }
    // Every point is copied, also beyond the binary count: a merged list
    // may be longer, and is written in the ASCII form.
    _points = points;
    _count = count;
    _owned = false;
    own();
}

void WT_Point_Set_Data::own()
{
    if (_owned)
        return;
    if (_count <= In_Place_Count) {
        _storage.clear();
        copy_in_place(_count, _points);
        return;
    }
    own_in_storage();
}

void WT_Point_Set_Data::own_in_storage()
{
    try {
        Point_Storage storage(_points, _points + _count);
        _storage.swap(storage);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
    _in_place_used = false;
    _begin = 0;
    _points = _storage.data();
    _owned = true;
}

WT_Point* WT_Point_Set_Data::mutable_points()
{
    own();
    return _in_place_used ? _in_place.points : _storage.data() + _begin;
}

WT_Point* WT_Point_Set_Data::grow_room(int32_t count, bool in_front)
{
    own();
    size_t held = size_t(_count);
    size_t added = size_t(count > 0 ? count : 0);
    if (held + added > size_t(INT32_MAX))
        throw WT_Result::Internal_Error;
    // Points that grow leave the set for storage of their own.
    if (_in_place_used)
        own_in_storage();
    bool fits = in_front ? _begin >= added : _storage.size() - _begin - held >= added;
    size_t needed = held + added;
    if (!fits && !in_front) {
        // Appending, the most common merge, grows the block where it is:
        // the points keep their place, and twice what is needed follows.
        try {
            _storage.resize(_begin + 2 * needed);
        } catch (const std::bad_alloc&) {
            throw WT_Result::Out_Of_Memory;
        }
    } else if (!fits) {
        // Twice what is needed, the points in the middle, so that further
        // merges at either end find room.
        Point_Storage storage;
        try {
            storage.resize(2 * needed);
        } catch (const std::bad_alloc&) {
            throw WT_Result::Out_Of_Memory;
        }
        size_t begin = needed / 2 + added;
        std::copy(_storage.begin() + std::ptrdiff_t(_begin), _storage.begin() + std::ptrdiff_t(_begin + held),
                  storage.begin() + std::ptrdiff_t(begin));
        _storage.swap(storage);
        _begin = begin;
    }
    WT_Point* room;
    if (in_front) {
        _begin -= added;
        room = _storage.data() + _begin;
    } else {
        room = _storage.data() + _begin + held;
    }
    _points = _storage.data() + _begin;
    _count = int32_t(held + added);
    return room;
}

void WT_Point_Set_Data::adopt_read_points(Point_Storage& points, WT_Stream& stream, bool relative)
{
    // The points held before become the room the next read is made in.
    _storage.swap(points);
    points.clear();
    _in_place_used = false;
    _begin = 0;
    _points = _storage.data();
    _count = int32_t(_storage.size());
    _owned = true;
    _transformed = false;
    _relative = relative;
    de_relativize(stream);
    if (stream.options().apply_transform)
        transform(stream.options().transform);
}

void WT_Point_Set_Data::transform(const WT_Transform& transform)
{
    if (_transformed)
        return;
    WT_Point* points = mutable_points();
    for (int32_t i = 0; i < _count; ++i)
        WT_Point::transform_in_place(points[i], transform);
    _transformed = true;
}

void WT_Point_Set_Data::relativize(WT_Stream& stream)
{
    if (_relative)
        return;
    WT_Point* points = mutable_points();
    for (int32_t i = 0; i < _count; ++i)
        points[i] = stream.relative_to_current_point(points[i]);
    _relative = true;
}

void WT_Point_Set_Data::de_relativize(WT_Stream& stream)
{
    if (!_relative)
        return;
    WT_Point* points = mutable_points();
    // The current point walks through every point, kept here on the way.
    uint32_t x = uint32_t(stream.current_point().x);
    uint32_t y = uint32_t(stream.current_point().y);
    for (int32_t i = 0; i < _count; ++i) {
        x += uint32_t(points[i].x);
        y += uint32_t(points[i].y);
        points[i] = WT_Point(int32_t(x), int32_t(y));
    }
    if (_count > 0)
        stream.set_current_point(points[_count - 1]);
    _relative = false;
}

bool WT_Point_Set_Data::first_point_fits_16() const
{
    return _relative && _count > 0 && fits_16(_points[0]);
}

bool WT_Point_Set_Data::remaining_points_fit_16() const
{
    return _relative && std::all_of(_points + std::min(_count, 1), _points + _count, fits_16);
}

WT_Result WT_Point_Set_Data::working_points(WT_Stream& stream, bool make_relative, std::vector<WT_Point>& out) const
{
    try {
        out.resize(size_t(_count));
    } catch (const std::bad_alloc&) {
        return WT_Result::Out_Of_Memory;
    }
    return working_points(stream, make_relative, out.data());
}

WT_Result WT_Point_Set_Data::working_points(WT_Stream& stream, bool make_relative, WT_Point* out) const
{
    std::copy(_points, _points + _count, out);
    if (stream.options().apply_transform && !_transformed) {
        try {
            for (int32_t i = 0; i < _count; ++i)
                WT_Point::transform_in_place(out[i], stream.options().transform);
        } catch (WT_Result thrown) {
            return thrown;
        }
    }
    if (make_relative && !_relative)
        for (int32_t i = 0; i < _count; ++i)
            out[i] = stream.relative_to_current_point(out[i]);
    return WT_Result::Success;
}

void WT_Point_Set_Data::put_point(std::vector<uint8_t>& bytes, const WT_Point& point, bool short_form)
{
    uint8_t coded[8];
    bytes.insert(bytes.end(), coded, coded + put_point(coded, point, short_form));
}

WT_Result WT_Point_Set_Data::write_binary_start(WT_Stream& stream, WT_Point* points, size_t count, uint8_t opcode_32,
                                                uint8_t opcode_16, bool& short_form) const
{
    WT_Point first = points[0];
    if (!_relative)
        for (size_t i = 0; i < count; ++i)
            points[i] = stream.relative_to_current_point(points[i]);
    bool first_fits = fits_16(points[0]);
    short_form = std::all_of(points + 1, points + count, fits_16) && (first_fits || count >= 3);
    if (short_form && !first_fits) {
        // The current point is at the last point already; the origin only
        // tells the reader where the list starts.
        WT_RETURN_IF_FAILED(WT_Origin(first).serialize(stream, false));
        points[0] = WT_Point(0, 0);
    }
    WT_RETURN_IF_FAILED(stream.write_byte(short_form ? opcode_16 : opcode_32));
    return stream.write_count(int32_t(count));
}

WT_Result WT_Point_Set_Data::write_binary(WT_Stream& stream, uint8_t opcode_32, uint8_t opcode_16) const
{
    // Every point is written over, so the copy is not zeroed first.
    Point_Storage points;
    try {
        points.resize(size_t(_count));
    } catch (const std::bad_alloc&) {
        return WT_Result::Out_Of_Memory;
    }
    WT_RETURN_IF_FAILED(working_points(stream, false, points.data()));
    bool short_form = false;
    WT_RETURN_IF_FAILED(write_binary_start(stream, points.data(), points.size(), opcode_32, opcode_16, short_form));
    size_t length = points.size() * (short_form ? 4 : 8);
    // Coded straight into the output buffer when the bytes would only be
    // gathered there, else over the points themselves: a point's bytes
    // never reach past its own place, and each point is read before.
    uint8_t* room = stream.gathering_room(length);
    uint8_t* coded = reinterpret_cast<uint8_t*>(points.data());
    uint8_t* at = room ? room : coded;
    for (size_t i = 0; i < points.size(); ++i) {
        WT_Point point = points.data()[i];
        at += put_point(at, point, short_form);
    }
    return room ? WT_Result::Success : stream.write(length, coded);
}

WT_Result WT_Point_Set_Data::serialize(WT_Stream& stream, uint8_t ascii_opcode, uint8_t opcode_32,
                                       uint8_t opcode_16) const
{
    // The count coding has no code for an empty list.
    if (_count < 1)
        return WT_Result::Internal_Error;
    if (stream.options().allow_binary_data && _count <= Max_Binary_Count)
        return write_binary(stream, opcode_32, opcode_16);
    std::vector<WT_Point> points;
    // ASCII points untransformed are written as they are held.
    if (stream.options().apply_transform && !_transformed)
        WT_RETURN_IF_FAILED(working_points(stream, false, points));
    const WT_Point* source = points.empty() ? _points : points.data();

    WT_RETURN_IF_FAILED(stream.write_continuation_line());
    WT_RETURN_IF_FAILED(stream.write_byte(ascii_opcode));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    WT_RETURN_IF_FAILED(stream.write_ascii_integer(_count));
    WT_RETURN_IF_FAILED(stream.write_text(" "));
    // Four points to a line; binary output keeps the list on one.
    size_t count = size_t(_count);
    if (stream.options().allow_binary_data)
        return stream.write_ascii_point_groups(count, source);
    for (size_t i = 0; i < count; i += 4) {
        if (i) {
            WT_RETURN_IF_FAILED(stream.write_continuation_line());
            WT_RETURN_IF_FAILED(stream.write(4, "    "));
        }
        WT_RETURN_IF_FAILED(stream.write_ascii_points(std::min<size_t>(4, count - i), source + i));
    }
    return WT_Result::Success;
}

// Stages: 0 the count, 1 the points in one piece. The points are read into
// scratch, so that a set being read again keeps its points until the new
// ones are whole.
WT_Result WT_Point_Set_Data::read_binary(WT_Stream& stream, bool short_form, bool skipping)
{
    return guarded_read(_stage, [&]() -> WT_Result {
        if (_stage == 0) {
            int32_t count = 0;
            WT_RETURN_IF_FAILED(stream.read_count(count));
            _read_count = count;
            if (skipping) {
                _stage = 0;
                return stream.skip(int64_t(count) * (short_form ? 4 : 8));
            }
            _stage = 1;
        }
        if (_stage != 1) {
            _stage = 0;
            return WT_Result::Internal_Error;
        }
        size_t count = size_t(_read_count);
        const uint8_t* bytes = nullptr;
        WT_RETURN_IF_FAILED(wt_reader_step(stream.read_in_place(count * (short_form ? 4 : 8), bytes), _stage));
        // Decoded where they stand, each made absolute on the way: the
        // current point walks through them.
        _read_points.resize(count);
        WT_Point* points = _read_points.data();
        uint32_t x = uint32_t(stream.current_point().x);
        uint32_t y = uint32_t(stream.current_point().y);
        if (short_form)
            decode_differences<true>(bytes, count, points, x, y);
        else
            decode_differences<false>(bytes, count, points, x, y);
        stream.set_current_point(WT_Point(int32_t(x), int32_t(y)));
        _stage = 0;
        adopt_read_points(_read_points, stream, false);
        return WT_Result::Success;
    });
}

// Stages: 0 the count, 1 the points, one at a time. Memory grows with the
// points that arrive, not with the count the file claims.
WT_Result WT_Point_Set_Data::read_ascii(WT_Stream& stream, bool skipping)
{
    return guarded_read(_stage, [&]() -> WT_Result {
        if (_stage == 0) {
            int32_t count = 0;
            WT_RETURN_IF_FAILED(stream.read_ascii_integer(count));
            if (count <= 0)
                return WT_Result::Corrupt_Data;
            _progress = 0;
            _read_points.clear();
            if (!skipping)
                _read_points.reserve(size_t(std::min(count, Max_Binary_Count)));
            _read_count = count;
            _stage = 1;
        }
        if (_stage != 1) {
            _stage = 0;
            return WT_Result::Internal_Error;
        }
        while (_progress < _read_count) {
            // The points that stand whole in the stream's buffer are taken
            // a run at a time; one across a block edge is read by stages.
            // Room is made a run ahead, not for the count the file claims.
            size_t run = size_t(std::min(_read_count - _progress, Points_Per_Run));
            WT_Point skipped[64];
            WT_Point* room = skipped;
            if (skipping) {
                run = std::min(run, sizeof skipped / sizeof *skipped);
            } else {
                _read_points.resize(size_t(_progress) + run);
                room = _read_points.data() + _progress;
            }
            size_t taken = stream.take_ascii_points(run, room);
            if (taken == 0) {
                WT_Result result = stream.read_ascii_point(*room);
                taken = result == WT_Result::Success ? 1 : 0;
                if (!skipping)
                    _read_points.resize(size_t(_progress) + taken);
                WT_RETURN_IF_FAILED(wt_reader_step(result, _stage));
            } else if (!skipping) {
                _read_points.resize(size_t(_progress) + taken);
            }
            _progress += int32_t(taken);
        }
        _stage = 0;
        if (!skipping)
            adopt_read_points(_read_points, stream, false);
        return WT_Result::Success;
    });
}
