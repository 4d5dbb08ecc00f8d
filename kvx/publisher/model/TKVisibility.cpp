/*
 * Streams a mask and a value in up to three parts each, the mask's part ahead of the value's. Bits
 * in the mask itself tell whether the later parts follow, so SetMask sets them and both directions
 * share _item, which tests them.
 */
#include "kvx/publisher/model/TKVisibility.h"

namespace {

const int kItems = 6;

} // namespace

TK_Visibility::TK_Visibility() : BBaseOpcodeHandler(0x56), _mask(0), _value(0) {}

TK_Visibility::TK_Visibility(const TK_Visibility& other) : TK_Visibility()
{
    _opcode = other._opcode;
    SetMask(other._mask);
    _value = other._value;
}

TK_Visibility::~TK_Visibility() = default;

void TK_Visibility::SetMask(int mask)
{
    _mask = mask;
    // Compared unsigned, so a negative mask gets both bits. 0x1000000 becomes 0x1800080.
    if (uint32_t(mask) > 0xFFFFFF)
        _mask |= 0x800000;
    if (uint32_t(mask) >= 256)
        _mask |= 0x80;
}

// Items 1 to 6: mask and value bits 0-7, then 8-23 as 16-bit numbers when
// mask bit 0x80 is set, then 24-31 when mask bit 0x800000 is set.
int TK_Visibility::_item(Y3DStreamToolkit& tk, int item, bool reading)
{
    int& field = item % 2 == 1 ? _mask : _value;
    const int part = (item - 1) / 2;
    // Bit 0x800000 travels in the middle part, so when reading, item 3 must be done before items 5
    // and 6 are decided.
    if ((part == 1 && !(_mask & 0x80)) || (part == 2 && !(_mask & 0x800000)))
        return TK_Complete;
    uint32_t bits = uint32_t(field);
    int status;
    if (part == 1) {
        uint16_t middle = uint16_t(bits >> 8);
        if (!reading)
            return WriteInt16(tk, middle);
        if ((status = ReadInt16(tk, middle)) == TK_Complete)
            field = int(bits | (uint32_t(middle) << 8));
        return status;
    }
    const int shift = part == 0 ? 0 : 24;
    unsigned char byte = static_cast<unsigned char>(bits >> shift);
    if (!reading)
        return WriteByte(tk, byte);
    // The low byte replaces the whole field, clearing old high bits that the later parts would
    // otherwise be ORed onto.
    if ((status = ReadByte(tk, byte)) == TK_Complete)
        field = part == 0 ? int(byte) : int(bits | (uint32_t(byte) << 24));
    return status;
}

int TK_Visibility::Write(Y3DStreamToolkit& tk)
{
    return WriteStages(tk, kItems, [&](int item) { return _item(tk, item, false); });
}

int TK_Visibility::Read(Y3DStreamToolkit& tk)
{
    return ReadStages(tk, kItems, [&](int item) { return _item(tk, item, true); });
}
