#ifndef KVX_PUBLISHER_MODEL_TKVISIBILITY_H
#define KVX_PUBLISHER_MODEL_TKVISIBILITY_H

#include "kvx/publisher/model/OpcodeHandler.h"

// Opcode 0x56: which kinds of geometry are visible. The mask says which bits
// of the value count; mask bit 0x80 announces bits 8 to 23, bit 0x800000 bits 24 to 31.
class TK_Visibility : public BBaseOpcodeHandler {
public:
    TK_Visibility();
    TK_Visibility(const TK_Visibility& other);
    ~TK_Visibility() override;

    int Read(Y3DStreamToolkit& tk) override;
    int Write(Y3DStreamToolkit& tk) override;

    // Adds bit 0x800000 above 0xFFFFFF and bit 0x80 from 256 on.
    void SetMask(int mask);
    int GetMask() const { return _mask; }
    void SetValue(int value) { _value = value; }
    int GetValue() const { return _value; }

private:
    TK_Visibility& operator=(const TK_Visibility&) = delete;

    int _item(Y3DStreamToolkit& tk, int item, bool reading);

    int _mask;
    int _value;
};

#endif
