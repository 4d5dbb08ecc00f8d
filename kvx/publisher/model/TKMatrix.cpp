/*
 * Carries a 4 by 4 matrix to and from the stream one row per stage, leaving the fourth column out
 * and restoring it as 0, 0, 0, 1 on reading.
 */
#include "kvx/publisher/model/TKMatrix.h"

#include <cstring>

namespace {

const int kRows = 4;
const size_t kStoredColumns = 3;

} // namespace

TK_Matrix::TK_Matrix(unsigned char opcode) : BBaseOpcodeHandler(opcode)
{
    // The multiples of 5, indices 0, 5, 10 and 15, are the diagonal.
    for (int i = 0; i < 16; ++i)
        _matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

TK_Matrix::TK_Matrix(const TK_Matrix& other) : BBaseOpcodeHandler(other._opcode)
{
    std::memcpy(_matrix, other._matrix, sizeof _matrix);
}

TK_Matrix::~TK_Matrix() = default;

void TK_Matrix::SetMatrix(const float* matrix)
{
    // A null pointer leaves the present matrix as it is.
    if (matrix)
        std::memcpy(_matrix, matrix, sizeof _matrix);
}

// One item per row: its first three columns.
int TK_Matrix::Write(Y3DStreamToolkit& tk)
{
    return WriteStages(tk, kRows,
                       [&](int row) { return WriteFloats(tk, &_matrix[(row - 1) * kRows], kStoredColumns); });
}

int TK_Matrix::Read(Y3DStreamToolkit& tk)
{
    return ReadStages(tk, kRows, [&](int row) {
        if (row == 1) {
            // The fourth column is not in the stream.
            _matrix[3] = _matrix[7] = _matrix[11] = 0.0f;
            _matrix[15] = 1.0f;
        }
        // Rows count from 1, so row 2 fills _matrix[4] to _matrix[6].
        return ReadFloats(tk, &_matrix[(row - 1) * kRows], kStoredColumns);
    });
}
