#ifndef Y2D_OPTION_H
#define Y2D_OPTION_H

#include "y2d/stream/Object.h"

class WT_Optioncode;

// An option of a compound opcode (a font's name, its height...). Options
// are read and written only through the opcode that holds them, so the
// plain object operations refuse.
class WT_Option : public WT_Object {
public:
    WT_Object_Type object_type() const override { return WT_Object_Type::Option; }
    WT_Result materialize(const WT_Opcode& opcode, WT_Stream& stream) override;
    WT_Result process(WT_Stream& stream) override;
    WT_Result serialize(WT_Stream& stream) const override;

    // Reads the option's operand once its option code has been read.
    virtual WT_Result materialize(WT_Object& owner, WT_Optioncode& optioncode, WT_Stream& stream) = 0;
    virtual WT_Result serialize(const WT_Object& owner, WT_Stream& stream) const = 0;
    // An option whose token begins with "(" is passed over up to its ")";
    // a bare word has nothing after it.
    virtual WT_Result skip(WT_Optioncode& optioncode, WT_Stream& stream);
};

#endif
