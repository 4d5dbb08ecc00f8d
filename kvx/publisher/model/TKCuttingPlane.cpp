#include "kvx/publisher/model/TKCuttingPlane.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

const int kCountVersion = 1305;
const size_t kFloatsPerPlane = 4;
const int kPlaneBytes = 16;
// Planes read in one accumulator request.
const int kPlanesPerPiece = 256;

} // namespace

TK_Cutting_Plane::TK_Cutting_Plane() : BBaseOpcodeHandler(0x2F), _count(0), _announced(0) {}

TK_Cutting_Plane::TK_Cutting_Plane(const TK_Cutting_Plane& other) : TK_Cutting_Plane()
{
    _opcode = other._opcode;
    if (other._count > 0)
        SetPlanes(other._count, other._planes.data());
}

TK_Cutting_Plane::~TK_Cutting_Plane() = default;

void TK_Cutting_Plane::Reset()
{
    _planes.clear();
    _planes.shrink_to_fit();
    _count = 0;
    _announced = 0;
    BBaseOpcodeHandler::Reset();
}

void TK_Cutting_Plane::SetPlanes(int count, const float* planes)
{
    if (count < 0)
        count = 0;
    if (count != _count) {
        _planes.assign(size_t(count) * kFloatsPerPlane, 0.0f);
        _count = count;
    }
    if (planes && count > 0)
        std::memcpy(_planes.data(), planes, size_t(count) * kPlaneBytes);
}

// Items: the count (from version 1305 on), the planes, the written-item note.
int TK_Cutting_Plane::Write(Y3DStreamToolkit& tk)
{
    const bool counted = tk.GetWriteVersion() >= kCountVersion;
    if (_stage == 0) {
        // An older stream has room for exactly one plane, which must exist.
        if (!counted && _count < 1)
            return tk.Error("A cutting plane without planes cannot be written below version 1305");
        _progress = counted ? _count : 1;
        if (counted && _neededVersion < kCountVersion)
            _neededVersion = kCountVersion;
    }
    return WriteStages(tk, 3, [&](int item) {
        if (item == 1)
            return counted ? WriteInt32(tk, _progress) : int(TK_Complete);
        if (item == 2)
            return WriteFloats(tk, _planes.data(), size_t(_progress) * kFloatsPerPlane);
        if (tk.GetWriteFlags() & Y3DWriteNoteItems)
            tk.NoteWrittenItem(-1);
        return int(TK_Complete);
    });
}

int TK_Cutting_Plane::_readCount(Y3DStreamToolkit& tk)
{
    int32_t count = 1;
    if (tk.GetReadVersion() >= kCountVersion) {
        int status = ReadInt32(tk, count);
        if (status != TK_Complete)
            return status;
    }
    // The byte size of the planes must be a sound 32-bit size.
    if (count < 0 || count > INT32_MAX / kPlaneBytes)
        return tk.Error("Cutting plane count out of range");
    _planes.clear();
    _count = 0;
    _announced = count;
    return TK_Complete;
}

// The stream's count is trusted only as far as planes arrive: they are read
// and stored a piece at a time.
int TK_Cutting_Plane::_readPlanes(Y3DStreamToolkit& tk)
{
    while (_count < _announced) {
        const int piece = std::min(_announced - _count, kPlanesPerPiece);
        const size_t end = (size_t(_count) + size_t(piece)) * kFloatsPerPlane;
        if (_planes.size() < end)
            _planes.resize(end);
        int status = ReadFloats(tk, _planes.data() + size_t(_count) * kFloatsPerPlane, size_t(piece) * kFloatsPerPlane);
        if (status != TK_Complete)
            return status;
        _count += piece;
    }
    return TK_Complete;
}

int TK_Cutting_Plane::Read(Y3DStreamToolkit& tk)
{
    return ReadStages(tk, 2, [&](int item) { return item == 1 ? _readCount(tk) : _readPlanes(tk); });
}
