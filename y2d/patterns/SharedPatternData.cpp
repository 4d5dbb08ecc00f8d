/*
 * Implements the atomic reference count behind shared pattern data and the two kinds of data that
 * use it, a hatch line and a fill bitmap. A new object starts at count 0; a
 * WT_Shared_Pattern_Pointer adds a reference when it takes the data, and the pointer whose release
 * brings the count back to 0 calls destroy. The constructors that copy turn std::bad_alloc into a
 * thrown WT_Result::Out_Of_Memory.
 */
#include "y2d/patterns/SharedPatternData.h"

#include "kvxcore/threads/Atomic.h"
#include "y2d/stream/Result.h"

#include <algorithm>
#include <new>
#include <utility>

WT_Shared_Pattern_Data::~WT_Shared_Pattern_Data() = default;

int32_t WT_Shared_Pattern_Data::add_reference()
{
    return KVXCore::atomicIncrement(&_references);
}

int32_t WT_Shared_Pattern_Data::release()
{
    return KVXCore::atomicDecrement(&_references);
}

void WT_Shared_Pattern_Data::destroy()
{
    // Data held by a counted pointer must therefore come from new, not from the stack or from
    // inside another object.
    delete this;
}

int32_t WT_Shared_Pattern_Data::references() const
{
    return __atomic_load_n(&_references, __ATOMIC_SEQ_CST);
}

WT_Hatch_Pattern_Line::WT_Hatch_Pattern_Line(double value_1, double value_2, double value_3, double value_4,
                                             double value_5, uint32_t dash_count, const double* dashes)
    : _values{value_1, value_2, value_3, value_4, value_5}
{
    try {
        // A null pointer with a non-zero count gives a line without dashes, not a failure.
        if (dash_count > 0 && dashes)
            _dashes.assign(dashes, dashes + dash_count);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

WT_Hatch_Pattern_Line::WT_Hatch_Pattern_Line(const double (&values)[5], std::vector<double>&& dashes)
    : _values{values[0], values[1], values[2], values[3], values[4]}, _dashes(std::move(dashes))
{
}

bool WT_Hatch_Pattern_Line::operator==(const WT_Hatch_Pattern_Line& other) const
{
    // Doubles are compared exactly, so a NaN makes a line unequal even to itself.
    return std::equal(_values, _values + 5, other._values) && _dashes == other._dashes;
}

WT_Fill_Pattern_Data::WT_Fill_Pattern_Data(uint16_t second_size, uint16_t first_size, uint32_t byte_count,
                                           const uint8_t* bytes)
    : _second_size(second_size), _first_size(first_size)
{
    try {
        if (byte_count > 0 && bytes)
            _bytes.assign(bytes, bytes + byte_count);
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

WT_Fill_Pattern_Data::WT_Fill_Pattern_Data(uint16_t second_size, uint16_t first_size, std::vector<uint8_t>&& bytes)
    : _second_size(second_size), _first_size(first_size), _bytes(std::move(bytes))
{
}

bool WT_Fill_Pattern_Data::operator==(const WT_Fill_Pattern_Data& other) const
{
    return _first_size == other._first_size && _second_size == other._second_size && _bytes == other._bytes;
}
