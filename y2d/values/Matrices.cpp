/*
 * Writes and reads square matrices as nested rows of decimal numbers, and turns, shifts and scales
 * the 4x4 one. Both sizes share one writer and one reader. The reader is a state machine whose
 * stage, row and column live in the object, so after an early return for lack of data the same
 * object must be asked again.
 */
#include "y2d/values/Matrices.h"

#include "y2d/stream/OperandProtocol.h"

// Rows of numbers joined by ")(" in binary output, each on a line of its
// own after two tabs in ASCII output: "((a b c)(d e f)(g h i))".
template <int Size>
WT_Result WT_Matrix_Elements<Size>::serialize_rows(WT_Stream& stream, bool padded) const
{
    bool binary = stream.options().allow_binary_data;
    if (!binary) {
        WT_RETURN_IF_FAILED(stream.write_new_line());
        WT_RETURN_IF_FAILED(stream.write_text("\t\t"));
    }
    // The outer "(" is written together with the first row's, and the last row's ")" with the
    // outer one, so the loop only writes what stands between rows.
    WT_RETURN_IF_FAILED(stream.write_text("(("));
    for (int row = 0; row < Size; ++row) {
        if (row > 0) {
            if (binary) {
                WT_RETURN_IF_FAILED(stream.write_text(")("));
            } else {
                WT_RETURN_IF_FAILED(stream.write_text(")"));
                WT_RETURN_IF_FAILED(stream.write_new_line());
                WT_RETURN_IF_FAILED(stream.write_text("\t\t("));
            }
        }
        for (int column = 0; column < Size; ++column) {
            if (column > 0)
                WT_RETURN_IF_FAILED(stream.write_text(" "));
            double value = _elements[row * Size + column];
            WT_RETURN_IF_FAILED(padded ? stream.write_ascii_padded_double(value) : stream.write_ascii_double(value));
        }
    }
    return stream.write_text("))");
}

#define WT_MATRIX_STEP(expression) WT_RETURN_IF_FAILED(wt_reader_step((expression), _stage))

// Stages: 0 white space, 1 the outer "(", then for each row 2 white space,
// 3 its "(", 4 its numbers, 5 its end; 6 the rest up to the outer ")".
template <int Size>
WT_Result WT_Matrix_Elements<Size>::materialize_rows(WT_Stream& stream, Row_Form form)
{
    for (;;) {
        switch (_stage) {
        case 0:
            WT_MATRIX_STEP(stream.skip_whitespace());
            _stage = 1;
            break;
        case 1:
            _outer_depth = stream.paren_depth();
            WT_MATRIX_STEP(wt_read_paren(stream, '('));
            _row = 0;
            // Only the first row can skip stage 2; stage 5 sends later rows there in both forms.
            _stage = form == Tight ? 3 : 2;
            break;
        case 2:
            WT_MATRIX_STEP(stream.skip_whitespace());
            _stage = 3;
            break;
        case 3:
            _row_depth = stream.paren_depth();
            WT_MATRIX_STEP(wt_read_paren(stream, '('));
            _column = 0;
            _stage = 4;
            break;
        case 4:
            // Row 1, column 2 of a 3x3 matrix lands in element 5. The column moves on only after a
            // successful read, so a resumed call repeats the same element. Numbers go straight
            // into the matrix, so a read that fails midway leaves it partly overwritten.
            WT_MATRIX_STEP(stream.read_ascii_double(_elements[_row * Size + _column]));
            if (++_column == Size)
                _stage = 5;
            break;
        case 5:
            WT_MATRIX_STEP(form == Tight ? wt_read_paren(stream, ')') : stream.skip_past_matching_paren(_row_depth));
            _stage = ++_row == Size ? 6 : 2;
            break;
        case 6:
            WT_MATRIX_STEP(stream.skip_past_matching_paren(_outer_depth));
            // Back to 0 before success, so the object can read again; stages 1 and 3 reset the row
            // and column.
            _stage = 0;
            return WT_Result::Success;
        default:
            _stage = 0;
            return WT_Result::Internal_Error;
        }
    }
}

// The row templates are defined in this file alone, so another size needs its own instantiation
// here.
template class WT_Matrix_Elements<3>;
template class WT_Matrix_Elements<4>;

WT_Result WT_Transform_3x3::serialize(WT_Stream& stream) const
{
    return serialize_rows(stream, false);
}

WT_Result WT_Transform_3x3::materialize(WT_Stream& stream)
{
    return materialize_rows(stream, Tight);
}

// Compares exactly, without tolerance; a matrix holding a NaN is unequal even to itself.
bool WT_Transform_4x4::operator==(const WT_Transform_4x4& other) const
{
    for (int i = 0; i < 16; ++i)
        if (!(_elements[i] == other._elements[i]))
            return false;
    return true;
}

// Column 0 yields x and column 1 yields y, with the translation in elements 12 and 13. At 90
// degrees x becomes top - y and y becomes x, so an identity gets 2147483647 in element 12 and 0 in
// element 13. Reading from this object while writing the copy keeps the swapped columns from
// overwriting each other.
WT_Transform_4x4 WT_Transform_4x4::rotate(int32_t degrees) const
{
    const double top = 2147483647.0;
    WT_Transform_4x4 result(*this);
    double* out = result._elements;
    const double* in = _elements;
    switch (degrees) {
    case 0:
        return result;
    case 90:
        for (int row = 0; row < 3; ++row) {
            out[row * 4] = -in[row * 4 + 1];
            out[row * 4 + 1] = in[row * 4];
        }
        out[12] = top - in[13];
        out[13] = in[12];
        return result;
    case 180:
        for (int row = 0; row < 3; ++row) {
            out[row * 4] = -in[row * 4];
            out[row * 4 + 1] = -in[row * 4 + 1];
        }
        out[12] = top - in[12];
        out[13] = top - in[13];
        return result;
    case 270:
        for (int row = 0; row < 3; ++row) {
            out[row * 4] = in[row * 4 + 1];
            out[row * 4 + 1] = -in[row * 4];
        }
        out[12] = in[13];
        out[13] = top - in[12];
        return result;
    default:
        throw WT_Result::Internal_Error;
    }
}

// Repeated calls accumulate, and the existing translation is not scaled. Only elements 0 and 5
// take the scales: in an identity already turned by 90 degrees both are zero and the scales are
// lost, so the order relative to rotate matters.
void WT_Transform_4x4::add_transform(const WT_Transform& transform)
{
    _elements[12] += double(transform.translate.x);
    _elements[13] += double(transform.translate.y);
    _elements[0] *= transform.x_scale;
    _elements[5] *= transform.y_scale;
}

WT_Result WT_Transform_4x4::serialize(WT_Stream& stream) const
{
    return serialize_rows(stream, false);
}

WT_Result WT_Transform_4x4::serialize_padded(WT_Stream& stream) const
{
    return serialize_rows(stream, true);
}

WT_Result WT_Transform_4x4::materialize(WT_Stream& stream)
{
    return materialize_rows(stream, Loose);
}
