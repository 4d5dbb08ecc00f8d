/*
 * Converts pattern values to fixed point and reads the punctuation around them, keeping the
 * stream's parenthesis depth in step.
 */
#include "y2d/PatternForms.h"

#include "y2d/Stream.h"

int32_t wt_hatch_fixed(double value)
{
    // For example, 1.5 gives 98304, and 0.1 gives 6553 after truncation.
    double product = double(float(value)) * 65536.0;
    // Written as a negated range so that NaN also takes this branch; converting it to an integer
    // would be undefined.
    if (!(product > -2147483649.0 && product < 2147483648.0))
        return INT32_MIN;
    return int32_t(product);
}

uint32_t wt_scale_fixed(double scale)
{
    double product = scale * 65536.0;
    // Catches NaN as well as zero and negative scales.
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
    // The byte begins the next item, so it goes back for the next reader.
    return stream.put_back_byte(byte);
}
