#ifndef Y2D_GROUP_H
#define Y2D_GROUP_H

#include "y2d/stream/Object.h"
#include "y2d/values/StreamString.h"

#include <cstdint>

// "(GroupBegin name)" and "(GroupEnd)" bracket a named group of drawables
// in streams below version 6.00. Reading them switches the current node:
// the drawables in between belong to a node named after the group, and
// after the end to node 0.
class WT_Group_Begin : public WT_Object {
public:
    static constexpr int32_t Object_Id = 87;

    WT_Group_Begin() = default;
    explicit WT_Group_Begin(const WT_Stream_String& name) : _name(name) {}

    const WT_Stream_String& name() const { return _name; }

    WT_Object_Type object_type() const override { return WT_Object_Type::Stream_Structure; }
    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    // Not_Valid_Here for target versions of 6.00 and later.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;

private:
    WT_Stream_String _name;
    int32_t _stage = 0;
};

class WT_Group_End : public WT_Object {
public:
    static constexpr int32_t Object_Id = 88;

    WT_Object_Type object_type() const override { return WT_Object_Type::Stream_Structure; }
    int32_t object_id() const override { return Object_Id; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result skip_operand(const WT_Opcode& opcode, WT_Stream& stream) override;
};

#endif
