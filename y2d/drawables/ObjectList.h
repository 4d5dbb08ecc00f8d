#ifndef Y2D_OBJECTLIST_H
#define Y2D_OBJECTLIST_H

#include "y2d/stream/Object.h"
#include "y2d/stream/Opcode.h"
#include "y2d/stream/Stream.h"

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// A group of nested opcodes inside another opcode: "(" the objects ")",
// each object in its own form, binary ones included; an empty group is
// written as nothing, and read from nothing or from "()". The list owns
// the objects.
class WT_Object_List : public WT_Object {
public:
    WT_Object_List() = default;
    WT_Object_List(const WT_Object_List&) = delete;
    WT_Object_List& operator=(const WT_Object_List&) = delete;
    ~WT_Object_List() override;

    // Takes the object. Throws Out_Of_Memory.
    void add(WT_Object* object);
    int32_t count() const { return int32_t(_items.size()); }
    WT_Object* object(int32_t index) const { return _items[size_t(index)].get(); }

    WT_Result serialize_objects(WT_Stream& stream) const;
    // Reads the group that belongs to the enclosing opcode, resumably. A
    // failure leaves the objects read so far in the list.
    WT_Result materialize_objects(const WT_Opcode& opcode, WT_Stream& stream);
    // The rest of an enclosing ASCII opcode once its own values are read:
    // white space, the group and the ")" that closes the opcode.
    WT_Result materialize_rest(const WT_Opcode& opcode, WT_Stream& stream);

    // Called for each nested object once it is read, before it is added.
    virtual WT_Result accept_object(WT_Object& object, WT_Stream& stream);

protected:
    // Writes a group with merging switched off, so that the drawables
    // inside are written in place and the pending one goes before the
    // group; the setting comes back whatever the write answers. The group
    // is written whole or not at all: when an object inside refuses, the
    // attributes written inside and the current point are taken back with
    // the bytes.
    template <typename Write>
    static WT_Result write_unmerged(WT_Stream& stream, Write write)
    {
        WT_Stream_Options& options = stream.options();
        bool merging = options.allow_drawable_merging;
        options.allow_drawable_merging = false;
        WT_Result result = merging ? stream.flush_pending_drawable() : WT_Result::Success;
        if (result == WT_Result::Success)
            result = write_whole_group(stream, write);
        options.allow_drawable_merging = merging;
        return result;
    }

    // The object of a nested opcode, from the stream's factory.
    virtual WT_Object* create_object(const WT_Opcode& opcode, WT_Stream& stream, WT_Result& result);

private:
    template <typename Write>
    static WT_Result write_whole_group(WT_Stream& stream, Write write)
    {
        // Only what the write changes is kept, so that a stream of many
        // groups costs no more than their bytes.
        WT_Attribute_State::Record desired_record;
        WT_Attribute_State::Record current_record;
        WT_Attribute_State& desired = stream.desired_rendition();
        WT_Attribute_State& current = stream.rendition();
        WT_Point point = stream.current_point();
        desired.begin_record(desired_record);
        current.begin_record(current_record);
        WT_Result result;
        try {
            result = stream.write_whole(write);
        } catch (WT_Result thrown) {
            result = thrown;
        } catch (const std::bad_alloc&) {
            result = WT_Result::Out_Of_Memory;
        }
        bool take_back = result != WT_Result::Success;
        for (auto* state : {&current, &desired}) {
            try {
                state->end_record(state == &current ? current_record : desired_record, take_back);
            } catch (...) {
                result = WT_Result::Out_Of_Memory;
            }
        }
        if (take_back)
            stream.set_current_point(point);
        return result;
    }

    std::vector<std::unique_ptr<WT_Object>> _items;
    int32_t _stage = 0;
    int32_t _rest_stage = 0;
    WT_Opcode _nested_opcode;
    std::unique_ptr<WT_Object> _nested;
};

#endif
