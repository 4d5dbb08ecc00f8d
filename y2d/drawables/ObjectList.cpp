/*
 * Reads and writes a parenthesised or braced run of objects nested in another opcode. Reading is a
 * state machine: the stage, the nested opcode and the half-read object live in members, so a call
 * that ran out of data can be repeated and goes on from there. Each object passes through
 * create_object, its own materialize and accept_object before the list owns it. Derived opcodes
 * read their own values first and then call materialize_rest, which wraps materialize_objects and
 * consumes the final parenthesis.
 */
#include "y2d/drawables/ObjectList.h"

#include "y2d/stream/OperandProtocol.h"

#include <new>

WT_Object_List::~WT_Object_List() = default;

void WT_Object_List::add(WT_Object* object)
{
    // Ownership is taken before the vector may grow, so the object is deleted, not leaked, when
    // push_back throws.
    std::unique_ptr<WT_Object> owned(object);
    try {
        _items.push_back(std::move(owned));
    } catch (const std::bad_alloc&) {
        throw WT_Result::Out_Of_Memory;
    }
}

// An override can refuse an object by answering a failure: the reader then deletes it instead of
// adding it.
WT_Result WT_Object_List::accept_object(WT_Object&, WT_Stream&)
{
    return WT_Result::Success;
}

WT_Object* WT_Object_List::create_object(const WT_Opcode& opcode, WT_Stream& stream, WT_Result& result)
{
    return opcode.object_factory(stream.rendition(), result, stream);
}

WT_Result WT_Object_List::serialize_objects(WT_Stream& stream) const
{
    if (_items.empty())
        return WT_Result::Success;
    WT_RETURN_IF_FAILED(stream.write_text("("));
    // A failing object leaves the "(" and the objects before it already written; taking them back
    // is up to the caller, as write_unmerged does.
    for (const std::unique_ptr<WT_Object>& item : _items)
        WT_RETURN_IF_FAILED(item->serialize(stream));
    return stream.write_text(")");
}

// Stages: 0 the opening byte, 1 the closing byte of an empty "()", 2 the
// next opcode, 3 its object, 4 white space, 5 the byte that ends the group
// or begins the next opcode.
WT_Result WT_Object_List::materialize_objects(const WT_Opcode& opcode, WT_Stream& stream)
{
    bool ascii = opcode.type() == WT_Opcode::Extended_ASCII;
    uint8_t open = ascii ? '(' : '{';
    uint8_t close = ascii ? ')' : '}';
    // A failure starts the group over; waiting keeps where it stands.
    auto fail = [this](WT_Result result) {
        if (result != WT_Result::Success && result != WT_Result::Waiting_For_Data) {
            _stage = 0;
            _nested.reset();
        }
        return result;
    };
    // Each turn does one stage. A group of two objects runs through stages 0, 1, 2, 3, 5, 2, 3, 5
    // and returns at the closing byte.
    for (;;) {
        switch (_stage) {
        case 0: {
            uint8_t byte;
            WT_RETURN_IF_FAILED(stream.read_byte(byte));
            // A group without objects is written as nothing: the byte is
            // the enclosing opcode's own end.
            if (byte == close)
                return stream.put_back_byte(byte);
            if (byte != open)
                return WT_Result::Corrupt_Data;
            if (ascii)
                stream.increment_paren_depth();
            _stage = 1;
            break;
        }
        case 1:
        case 5: {
            // Only the ASCII form may have white space between objects; in a binary group the next
            // byte is taken as it stands.
            if (ascii)
                WT_RETURN_IF_FAILED(fail(stream.skip_whitespace()));
            uint8_t byte;
            WT_RETURN_IF_FAILED(fail(stream.read_byte(byte)));
            if (byte == close) {
                if (ascii)
                    stream.decrement_paren_depth();
                _stage = 0;
                return WT_Result::Success;
            }
            // The byte belongs to the next opcode, and get_opcode has to see it from its start.
            WT_RETURN_IF_FAILED(fail(stream.put_back_byte(byte)));
            _stage = 2;
            break;
        }
        case 2:
            WT_RETURN_IF_FAILED(fail(_nested_opcode.get_opcode(stream)));
            _stage = 3;
            break;
        case 3: {
            // An object left from a call that waited is continued, not created again, since it
            // holds what it has read so far.
            if (!_nested) {
                WT_Result result = WT_Result::Success;
                _nested.reset(create_object(_nested_opcode, stream, result));
                if (!_nested)
                    return fail(result == WT_Result::Out_Of_Memory ? result : WT_Result::Corrupt_Data);
            }
            WT_RETURN_IF_FAILED(fail(_nested->materialize(_nested_opcode, stream)));
            WT_RETURN_IF_FAILED(fail(accept_object(*_nested, stream)));
            try {
                _items.push_back(std::move(_nested));
            } catch (const std::bad_alloc&) {
                return fail(WT_Result::Out_Of_Memory);
            }
            _nested.reset();
            _stage = 5;
            break;
        }
        default:
            return fail(WT_Result::Internal_Error);
        }
    }
}

// Stages: 0 white space, 1 the group, 2 the closing ")".
WT_Result WT_Object_List::materialize_rest(const WT_Opcode& opcode, WT_Stream& stream)
{
    switch (_rest_stage) {
    case 0:
        WT_RETURN_IF_FAILED(stream.skip_whitespace());
        _rest_stage = 1;
        // fall through
    case 1:
        // For an empty group, materialize_objects puts the ")" back, and stage 2 then reads it as
        // the end of the opcode.
        WT_RETURN_IF_FAILED(wt_reader_step(materialize_objects(opcode, stream), _rest_stage));
        _rest_stage = 2;
        // fall through
    case 2:
        WT_RETURN_IF_FAILED(wt_reader_step(stream.skip_whitespace(), _rest_stage));
        WT_RETURN_IF_FAILED(wt_reader_step(wt_read_paren(stream, ')'), _rest_stage));
        _rest_stage = 0;
        return WT_Result::Success;
    default:
        _rest_stage = 0;
        return WT_Result::Internal_Error;
    }
}
