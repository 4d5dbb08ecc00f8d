/*
 * Sets up and copies the attribute state and clears changed bits on sync.
 */
#include "y2d/AttributeState.h"

WT_Attribute_State::WT_Attribute_State() : _color_map(38) {}

WT_Attribute_State::WT_Attribute_State(const WT_Attribute_State& other) = default;

WT_Attribute_State& WT_Attribute_State::operator=(const WT_Attribute_State& other) = default;

WT_Attribute_State::~WT_Attribute_State() = default;

WT_Result WT_Attribute_State::sync(WT_Stream&, uint32_t required)
{
    uint32_t due = required & _changed;
    // Bits not required stay set: changed 0x201 with required 0x200 leaves 0x1.
    _changed &= ~due;
    // No member held so far is written by sync.
    return WT_Result::Success;
}
