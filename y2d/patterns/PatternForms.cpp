/*
 * Converts pattern values to 16.16 fixed point and reads the pieces that pattern operands have in
 * common. WT_Pattern_Head keeps its stage and the fields read so far, while the caller keeps the
 * count of binary bytes left, so both must outlive a wait for data.
 */
#include "y2d/patterns/PatternForms.h"

#include "y2d/stream/OperandProtocol.h"

int32_t wt_hatch_fixed(double value)
{
    double product = double(float(value)) * 65536.0;
    if (!(product > -2147483649.0 && product < 2147483648.0))
        return INT32_MIN;
    return int32_t(product);
}

uint32_t wt_scale_fixed(double scale)
{
    double product = scale * 65536.0;
    if (!(product > 0.0))
        return 0;
    if (product >= 4294967296.0)
        return UINT32_MAX;
    return uint32_t(product);
}

WT_Result wt_read_delimiter(WT_Stream& stream, uint8_t delimiter)
{
    WT_RETURN_IF_FAILED(stream.skip_whitespace());
    uint8_t byte = 0;
    WT_RETURN_IF_FAILED(stream.read_byte(byte));
    if (byte != delimiter)
        return WT_Result::Corrupt_Data;
    if (delimiter == '(')
        stream.increment_paren_depth();
    else if (delimiter == ')')
        stream.decrement_paren_depth();
    return WT_Result::Success;
}

WT_Result wt_read_end(WT_Stream& stream, bool& ended)
{
    WT_RETURN_IF_FAILED(stream.skip_whitespace());
    uint8_t byte = 0;
    WT_RETURN_IF_FAILED(stream.read_byte(byte));
    ended = byte == ')';
    if (ended) {
        stream.decrement_paren_depth();
        return WT_Result::Success;
    }
    return stream.put_back_byte(byte);
}

void WT_Pattern_Head::start()
{
    first_size = second_size = 0;
    ended = false;
    _stage = 0;
}

// Stages: 0 the id, 1 the end or more, then binary 2 both sizes; ASCII 2
// the first size, 3 ",", 4 the second size.
WT_Result WT_Pattern_Head::read(WT_Stream& stream, bool binary, int64_t& remaining)
{
    // An id alone jumps to the last stage, 2 of 3 or 4 of 5, so that the sizes are passed over and
    // keep the 0 from start(). In binary, an operand with sizes counts down 7, 5, 1, leaving the
    // "}" to the caller; an id alone counts 3, 1, 0.
    return wt_read_in_stages(_stage, binary ? 3 : 5, [&](int32_t& stage) {
        switch (stage) {
        case 0:
            if (!binary)
                return stream.read_ascii_int16(id);
            // The id and the closing "}" at least.
            if (remaining < 3)
                return WT_Result::Corrupt_Data;
            WT_RETURN_IF_FAILED(stream.read_int16(id));
            remaining -= 2;
            return WT_Result::Success;
        case 1: {
            if (!binary) {
                WT_RETURN_IF_FAILED(wt_read_end(stream, ended));
            } else {
                uint8_t byte = 0;
                WT_RETURN_IF_FAILED(stream.read_byte(byte));
                ended = byte == '}';
                if (ended)
                    --remaining;
                else
                    WT_RETURN_IF_FAILED(stream.put_back_byte(byte));
            }
            // An id alone has nothing more.
            if (ended)
                stage = binary ? 2 : 4;
            return WT_Result::Success;
        }
        case 2:
            if (!binary)
                return stream.read_ascii_uint16(first_size);
            {
                uint16_t sizes[2];
                // Four bytes of sizes and the closing "}" must still fit.
                if (remaining < 5)
                    return WT_Result::Corrupt_Data;
                WT_RETURN_IF_FAILED(stream.read_int16s(2, reinterpret_cast<int16_t*>(sizes)));
                remaining -= 4;
                first_size = sizes[0];
                second_size = sizes[1];
                return WT_Result::Success;
            }
        case 3: {
            uint8_t byte = 0;
            WT_RETURN_IF_FAILED(stream.read_byte(byte));
            return byte == ',' ? WT_Result::Success : WT_Result::Corrupt_Data;
        }
        default:
            return stream.read_ascii_uint16(second_size);
        }
    });
}
