/*
 * Gives opcode handlers their default behaviour and the helpers that move opcodes, integers and
 * floats between memory and a little-endian stream. Bytes pass through the toolkit's accumulator,
 * whose status comes back unchanged, so the staged loops in the header can stop on a non-zero
 * status and repeat the same item on the next call.
 */
#include "kvx/publisher/model/OpcodeHandler.h"

#include "kvx/publisher/model/OpcodeNames.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const size_t kOpcodeTextBytes = 64;
const size_t kMessageBytes = 1024;

// Reports, through the toolkit, that the handler cannot do what was asked.
int notImplemented(Y3DStreamToolkit& tk, const char* format, unsigned char opcode)
{
    // format must hold exactly one %s, which receives the opcode's text; that text has 32
    // characters at most, so the buffer holds it whole.
    char text[kOpcodeTextBytes];
    Y3DOpcodeText(opcode, text, sizeof text);
    char message[kMessageBytes];
    std::snprintf(message, sizeof message, format, text);
    return tk.Error(message);
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
const bool kBigEndian = true;
#else
const bool kBigEndian = false;
#endif

// Reverses the bytes of each float in place: 3F 80 00 00 becomes 00 00 80 3F.
void swapFloats(float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        unsigned char b[4];
        std::memcpy(b, &values[i], 4);
        unsigned char s[4] = {b[3], b[2], b[1], b[0]};
        std::memcpy(&values[i], s, 4);
    }
}

} // namespace

BBaseOpcodeHandler::BBaseOpcodeHandler(int opcode)
    : _neededVersion(0),
      _observer(nullptr),
      _stage(0),
      _progress(0),
      _opcode(static_cast<unsigned char>(opcode)),
      _pass(0),
      _reserved(0),
      _debugText(nullptr)
{
}

BBaseOpcodeHandler::~BBaseOpcodeHandler()
{
    // The debug text is owned and must come from new[]; the observer is not owned.
    delete[] _debugText;
}

void BBaseOpcodeHandler::NotifyObserver(int data)
{
    if (_observer)
        _observer->notify(this, data);
}

int BBaseOpcodeHandler::Execute(Y3DStreamToolkit& tk)
{
    // The last key is cleared whether or not anything is reported; without the report flag, a
    // handler with no Execute of its own counts as done.
    tk.ClearLastKey();
    if (!(tk.GetFlags() & Y3DFlagReportExecute))
        return TK_Complete;
    return notImplemented(tk, "Execute function not implemented for opcode %s", _opcode);
}

int BBaseOpcodeHandler::Interpret(Y3DStreamToolkit& tk, Y3DKey, const char*)
{
    return notImplemented(tk, "Interpret(string) function not implemented for opcode %s", _opcode);
}

int BBaseOpcodeHandler::Interpret(Y3DStreamToolkit& tk, Y3DKey, int)
{
    return notImplemented(tk, "Interpret function not implemented for opcode %s", _opcode);
}

void BBaseOpcodeHandler::Reset()
{
    // Completion leaves the stage at -1, which the staged loops reject, so a handler needs this
    // before it carries another opcode. The opcode and observer stay, and the debug buffer is
    // emptied but kept.
    _stage = 0;
    _progress = 0;
    _pass = 0;
    if (_debugText)
        _debugText[0] = '\0';
}

int BBaseOpcodeHandler::Duplicate(Y3DStreamToolkit& tk, BBaseOpcodeHandler** handler) const
{
    // Cleared before the error, so the caller is not left with a stale pointer.
    if (handler)
        *handler = nullptr;
    return tk.Error();
}

int BBaseOpcodeHandler::WriteOpcode(Y3DStreamToolkit& tk, int size)
{
    // The opcode is counted and logged only once its byte is accepted, because a refused byte
    // makes the stage run again. A log failure is not passed on: a non-zero status here would make
    // WriteStages write the byte twice.
    int status = WriteByte(tk, _opcode);
    if (status != TK_Complete)
        return status;
    int sequence = tk.AddOpcode(size);
    if (tk.GetLogging())
        LogOpcode(tk, sequence, _opcode);
    return TK_Complete;
}

int BBaseOpcodeHandler::LogOpcode(Y3DStreamToolkit& tk, int sequence, unsigned char opcode)
{
    // Each entry ends the line of the one before it.
    if (tk.GetLogColumn() != 0) {
        int status = tk.WriteLog("\n");
        if (status != TK_Complete)
            return status;
    }
    if (tk.GetLoggingOptions() & Y3DLogSequence) {
        char number[32];
        std::snprintf(number, sizeof number, "%6d: ", sequence);
        int status = tk.WriteLog(number);
        if (status != TK_Complete)
            return status;
    }
    char text[kOpcodeTextBytes];
    Y3DOpcodeText(opcode, text, sizeof text);
    return tk.WriteLog(text);
}

int BBaseOpcodeHandler::ReadInt16(Y3DStreamToolkit& tk, uint16_t& value)
{
    unsigned char b[2];
    int status = ReadBytes(tk, b, sizeof b);
    if (status == TK_Complete)
        value = uint16_t(b[0] | (b[1] << 8));
    return status;
}

int BBaseOpcodeHandler::ReadInt32(Y3DStreamToolkit& tk, int32_t& value)
{
    // The casts to unsigned keep a high byte of 0x80 or more from overflowing a signed shift; FF
    // FF FF FF gives -1.
    unsigned char b[4];
    int status = ReadBytes(tk, b, sizeof b);
    if (status == TK_Complete)
        value = int32_t(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
    return status;
}

int BBaseOpcodeHandler::ReadFloats(Y3DStreamToolkit& tk, float* values, size_t count)
{
    int status = ReadBytes(tk, values, count * sizeof(float));
    if (status == TK_Complete && kBigEndian)
        swapFloats(values, count);
    return status;
}

int BBaseOpcodeHandler::WriteInt16(Y3DStreamToolkit& tk, uint16_t value)
{
    const unsigned char b[2] = {uint8_t(value), uint8_t(value >> 8)};
    return WriteBytes(tk, b, sizeof b);
}

int BBaseOpcodeHandler::WriteInt32(Y3DStreamToolkit& tk, int32_t value)
{
    const uint32_t v = uint32_t(value);
    const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return WriteBytes(tk, b, sizeof b);
}

int BBaseOpcodeHandler::WriteFloats(Y3DStreamToolkit& tk, const float* values, size_t count)
{
    if (!kBigEndian)
        return WriteBytes(tk, values, count * sizeof(float));
    // The caller's array is const and must keep host order for a repeated call, so a copy is
    // swapped.
    std::vector<float> swapped(values, values + count);
    swapFloats(swapped.data(), count);
    return WriteBytes(tk, swapped.data(), count * sizeof(float));
}
