// The vocabulary of the stream: which object each opcode makes.
#include "y2d/EndOfKVX.h"
#include "y2d/OpcodeStatistics.h"
#include "y2d/Stream.h"
#include "y2d/StreamHeader.h"
#include "y2d/UnrecognisedOpcode.h"

#include <new>

namespace {

// None is known yet: an unknown byte has no operand that could be passed over.
WT_Object* single_byte_object(const WT_Opcode&, WT_Attribute_State&, WT_Stream&)
{
    return nullptr;
}

WT_Object* extended_binary_object(const WT_Opcode&, WT_Attribute_State&, WT_Stream&)
{
    return new WT_Unrecognised_Opcode;
}

// The names are compared whole; the lookup switches on the first letter.
WT_Object* extended_ascii_object(const WT_Opcode& opcode, WT_Attribute_State&, WT_Stream&)
{
    switch (opcode.token()[1]) {
    case 'E':
        if (opcode.token_is("(EndOfKVX"))
            return new WT_End_Of_KVX;
        break;
    case 'K':
        // The two header names come only from the first read of a stream,
        // since a blank ends an ordinary name.
        if (opcode.token_is("(KVX V"))
            return new WT_Stream_Header;
        break;
    case 'Y':
        if (opcode.token_is("(Y2D V"))
            return new WT_Stream_Header;
        break;
    default:
        break;
    }
    return new WT_Unrecognised_Opcode;
}

} // namespace

WT_Object* WT_Opcode::object_factory(WT_Attribute_State& rendition, WT_Result& result, WT_Stream& stream) const
{
    WT_Object* object = nullptr;
    result = WT_Result::Success;
    try {
        switch (_type) {
        case Single_Byte:
            object = single_byte_object(*this, rendition, stream);
            if (!object) {
                result = WT_Result::Unsupported_Opcode;
                return nullptr;
            }
            break;
        case Extended_ASCII:
            object = extended_ascii_object(*this, rendition, stream);
            break;
        case Extended_Binary:
            object = extended_binary_object(*this, rendition, stream);
            break;
        default:
            result = WT_Result::Internal_Error;
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        result = WT_Result::Out_Of_Memory;
        return nullptr;
    } catch (WT_Result thrown) {
        result = thrown;
        return nullptr;
    }
    if (WT_Opcode_Statistics* statistics = stream.opcode_statistics())
        statistics->record(object->object_id(), stream.opcode_start_position());
    return object;
}
