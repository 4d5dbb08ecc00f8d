#ifndef Y2D_MATRICES_H
#define Y2D_MATRICES_H

#include "y2d/stream/Result.h"
#include "y2d/stream/Values.h"

#include <cmath>
#include <cstdint>

class WT_Stream;

// The elements of a square matrix, row-major, the identity at first;
// copies take the elements only.
template <int Size>
class WT_Matrix_Elements {
public:
    // Zeroed whole, then the diagonal: straight stores, no loop left.
    WT_Matrix_Elements() : _elements{}
    {
        for (int i = 0; i < Size; ++i)
            _elements[i * (Size + 1)] = 1.0;
    }
    WT_Matrix_Elements(const WT_Matrix_Elements& other) { copy(other); }
    WT_Matrix_Elements& operator=(const WT_Matrix_Elements& other)
    {
        copy(other);
        return *this;
    }

    double* elements() { return _elements; }
    const double* elements() const { return _elements; }
    // Every element has a decimal form: none is infinite or undefined.
    bool writable() const
    {
        for (double element : _elements)
            if (!wt_decimal_writable(element))
                return false;
        return true;
    }

protected:
    // How a row ends: a ")" right after its numbers, or anything up to its
    // ")". Rows after the first may stand after white space; the first one
    // too unless it must follow the outer "(" directly.
    enum Row_Form { Tight = 0, Loose = 1 };

    // Reads "((", the rows, "))" as serialize writes them, resumably; the
    // rest up to the outer ")" is passed over.
    WT_Result materialize_rows(WT_Stream& stream, Row_Form form);
    WT_Result serialize_rows(WT_Stream& stream, bool padded) const;

    double _elements[Size * Size];

private:
    void copy(const WT_Matrix_Elements& other)
    {
        for (int i = 0; i < Size * Size; ++i)
            _elements[i] = other._elements[i];
    }

    int32_t _stage = 0;
    int32_t _row = 0;
    int32_t _column = 0;
    int32_t _outer_depth = 0;
    int32_t _row_depth = 0;
};

// The matrices of the plot info (3x3, drawing to paper) and of the units
// and block references (4x4, drawing to real-world units), row-major. Both
// are written as nested parenthesised rows of decimal numbers, inside ASCII
// operands also in binary streams. A read that waits for data resumes at
// its stage; a completed read leaves the stages at 0.
class WT_Transform_3x3 : public WT_Matrix_Elements<3> {
public:
    WT_Transform_3x3() = default;
    // The nine elements only; a copy has no read under way.
    WT_Transform_3x3(const WT_Transform_3x3& other) : WT_Matrix_Elements<3>(other) {}
    WT_Transform_3x3& operator=(const WT_Transform_3x3& other)
    {
        WT_Matrix_Elements<3>::operator=(other);
        return *this;
    }

    WT_Result serialize(WT_Stream& stream) const;
    // The first row follows the outer "(" directly and every row ends
    // right after its numbers.
    WT_Result materialize(WT_Stream& stream);
};

class WT_Transform_4x4 : public WT_Matrix_Elements<4> {
public:
    WT_Transform_4x4() = default;
    // The sixteen elements only; a copy has no read under way.
    WT_Transform_4x4(const WT_Transform_4x4& other) : WT_Matrix_Elements<4>(other) {}
    WT_Transform_4x4& operator=(const WT_Transform_4x4& other)
    {
        WT_Matrix_Elements<4>::operator=(other);
        return *this;
    }
    bool operator==(const WT_Transform_4x4& other) const;
    bool operator!=(const WT_Transform_4x4& other) const { return !(*this == other); }

    // Turned by 0, 90, 180 or 270 degrees, keeping the rotated coordinates
    // in the positive range; another angle throws Internal_Error.
    WT_Transform_4x4 rotate(int32_t degrees) const;
    // Adds the translation and multiplies the two scales in; the rotation
    // is left to rotate.
    void add_transform(const WT_Transform& transform);

    WT_Result serialize(WT_Stream& stream) const;
    // Each element as "%011g", for block references.
    WT_Result serialize_padded(WT_Stream& stream) const;
    // White space may stand before every row, and what follows a row's
    // numbers is passed over up to its ")".
    WT_Result materialize(WT_Stream& stream);
};

#endif
