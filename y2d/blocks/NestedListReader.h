#ifndef Y2D_NESTEDLISTREADER_H
#define Y2D_NESTEDLISTREADER_H

#include "y2d/stream/Opcode.h"

#include <cstdint>

// The operand of a list opcode, read in stages: a count (int32 in binary, a
// decimal integer in ASCII), that many nested opcodes, what the list holds
// after them, and the end of the operand. A read that waits for data
// resumes where it stopped, inside a nested opcode too; any other failure
// starts the next read over.
class WT_Nested_List_Reader {
public:
    // check refuses a count the list cannot hold and empties the list;
    // held tells how many items the list holds; begin checks the form of a
    // nested opcode just read and prepares its item; read_item reads the
    // item's operand and keep adds it (a result it throws is returned);
    // tail reads what follows the items.
    template <typename Check, typename Held, typename Begin, typename Read, typename Keep, typename Tail>
    WT_Result read(const WT_Opcode& opcode, WT_Stream& stream, Check check, Held held, Begin begin, Read read_item,
                   Keep keep, Tail tail)
    {
        bool binary = opcode.type() == WT_Opcode::Extended_Binary;
        if (!binary && opcode.type() != WT_Opcode::Extended_ASCII)
            return WT_Result::Wrong_Opcode_Form;
        WT_Result result = step(opcode, stream, binary, check, held, begin, read_item, keep, tail);
        if (result != WT_Result::Waiting_For_Data) {
            _stage = Count;
            if (result != WT_Result::Success)
                _open = false;
        }
        return result;
    }

private:
    enum Stage : int32_t { Count = 0, Items = 1, After_Items = 2, End = 3 };

    template <typename Check, typename Held, typename Begin, typename Read, typename Keep, typename Tail>
    WT_Result step(const WT_Opcode& opcode, WT_Stream& stream, bool binary, Check& check, Held& held, Begin& begin,
                   Read& read_item, Keep& keep, Tail& tail)
    {
        switch (_stage) {
        case Count:
            WT_RETURN_IF_FAILED(read_count(stream, binary));
            WT_RETURN_IF_FAILED(check(_count, binary));
            _open = false;
            _stage = Items;
            // fall through
        case Items:
            while (held() < _count) {
                if (!_open) {
                    WT_RETURN_IF_FAILED(_nested.get_opcode(stream));
                    WT_RETURN_IF_FAILED(begin(_nested));
                    _open = true;
                }
                WT_RETURN_IF_FAILED(read_item(_nested));
                _open = false;
                try {
                    keep();
                } catch (WT_Result thrown) {
                    return thrown;
                }
            }
            _stage = After_Items;
            // fall through
        case After_Items:
            WT_RETURN_IF_FAILED(tail(binary));
            _stage = End;
            // fall through
        case End:
            return read_end(opcode, stream);
        default:
            return WT_Result::Internal_Error;
        }
    }

    WT_Result read_count(WT_Stream& stream, bool binary);
    // "}" in binary, the rest up to the matching ")" in ASCII.
    WT_Result read_end(const WT_Opcode& opcode, WT_Stream& stream);

    int32_t _stage = Count;
    int32_t _count = 0;
    bool _open = false;
    WT_Opcode _nested;
};

#endif
