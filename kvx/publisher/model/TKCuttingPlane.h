#ifndef KVX_PUBLISHER_MODEL_TKCUTTINGPLANE_H
#define KVX_PUBLISHER_MODEL_TKCUTTINGPLANE_H

#include "kvx/publisher/model/OpcodeHandler.h"

#include <vector>

// Opcode 0x2F: cutting planes, each a, b, c, d of a x + b y + c z + d = 0.
// Streams below version 1305 carry exactly one plane and no count.
class TK_Cutting_Plane : public BBaseOpcodeHandler {
public:
    TK_Cutting_Plane();
    TK_Cutting_Plane(const TK_Cutting_Plane& other);
    ~TK_Cutting_Plane() override;

    int Read(Y3DStreamToolkit& tk) override;
    int Write(Y3DStreamToolkit& tk) override;
    void Reset() override;

    // Room for count planes (none for 0 or less), filled from planes (4
    // floats each) when given.
    void SetPlanes(int count, const float* planes = nullptr);
    int GetCount() const { return _count; }
    const float* GetPlanes() const { return _count > 0 ? _planes.data() : nullptr; }
    float* GetPlanes() { return _count > 0 ? _planes.data() : nullptr; }

private:
    TK_Cutting_Plane& operator=(const TK_Cutting_Plane&) = delete;

    int _readCount(Y3DStreamToolkit& tk);
    int _readPlanes(Y3DStreamToolkit& tk);

    // Planes held; _planes has room for at least this many.
    int _count;
    std::vector<float> _planes;
    // Reading: the count the stream announced.
    int _announced;
};

#endif
