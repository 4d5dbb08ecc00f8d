#ifndef KVX_PUBLISHER_MODEL_TKMATRIX_H
#define KVX_PUBLISHER_MODEL_TKMATRIX_H

#include "kvx/publisher/model/OpcodeHandler.h"

// Opcode 0x25 (modelling matrix) or 0x24 (texture matrix): four rows of four
// floats, of which the stream carries the first three columns.
class TK_Matrix : public BBaseOpcodeHandler {
public:
    // Starts as the identity.
    explicit TK_Matrix(unsigned char opcode);
    TK_Matrix(const TK_Matrix& other);
    ~TK_Matrix() override;

    int Read(Y3DStreamToolkit& tk) override;
    int Write(Y3DStreamToolkit& tk) override;

    // 16 floats in row order.
    void SetMatrix(const float* matrix);
    const float* GetMatrix() const { return _matrix; }
    float* GetMatrix() { return _matrix; }

private:
    TK_Matrix& operator=(const TK_Matrix&) = delete;

    float _matrix[16];
};

#endif
