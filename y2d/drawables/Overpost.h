#ifndef Y2D_OVERPOST_H
#define Y2D_OVERPOST_H

#include "y2d/drawables/ObjectList.h"

// Drawables placed together under a rule of what to draw where they
// overlap: "(Overpost mode first second (objects))" with the mode "All",
// "AllFit" or "FirstFit" and two "True"/"False" settings. The nested
// objects are processed as they are read. ASCII only, version 6.01 on.
class WT_Overpost : public WT_Object_List {
public:
    static constexpr int32_t Object_Id = 111;

    enum Mode : int32_t {
        All = 0,
        AllFit = 1,
        FirstFit = 2,
    };

    WT_Overpost() = default;
    WT_Overpost(Mode mode, bool first_option, bool second_option)
        : _mode(mode), _first_option(first_option), _second_option(second_option)
    {
    }

    Mode mode() const { return _mode; }
    bool first_option() const { return _first_option; }
    bool second_option() const { return _second_option; }
    void set_mode(Mode mode) { _mode = mode; }
    void set_options(bool first, bool second)
    {
        _first_option = first;
        _second_option = second;
    }

    WT_Object_Type object_type() const override { return WT_Object_Type::Drawing_Info; }
    int32_t object_id() const override { return Object_Id; }
    // An unknown mode word leaves the mode as it was.
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream&) override { return WT_Result::Success; }
    // Not_Valid_Here for target versions up to 6.00. The nested drawables
    // are written as they stand, never merged across the group.
    WT_Result serialize(WT_Stream& stream) const override;
    WT_Result accept_object(WT_Object& object, WT_Stream& stream) override;

private:
    Mode _mode = All;
    bool _first_option = true;
    bool _second_option = true;
    int32_t _stage = 0;
};

#endif
