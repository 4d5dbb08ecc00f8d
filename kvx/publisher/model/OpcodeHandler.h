#ifndef KVX_PUBLISHER_MODEL_OPCODEHANDLER_H
#define KVX_PUBLISHER_MODEL_OPCODEHANDLER_H

#include "kvx/publisher/Y3DStatus.h"
#include "kvx/publisher/Y3DStreamToolkit.h"

#include <cstddef>
#include <cstdint>
#include <new>

class BBaseOpcodeHandler;

// The root of every 3D stream opcode handler.
class Y3DOpcodeHandler {
public:
    virtual ~Y3DOpcodeHandler() = default;
    virtual void NotifyObserver(int data) = 0;
    virtual int NeededVersion() const = 0;
};

// The handlers' allocation base; it allocates as the global operators do.
class BControlledMemoryObject {
public:
    static void* operator new(size_t size) { return ::operator new(size); }
    static void* operator new(size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
    static void* operator new[](size_t size) { return ::operator new[](size); }
    static void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
    {
        return ::operator new[](size, tag);
    }
    static void operator delete(void* p) noexcept { ::operator delete(p); }
    static void operator delete(void* p, const std::nothrow_t& tag) noexcept { ::operator delete(p, tag); }
    static void operator delete[](void* p) noexcept { ::operator delete[](p); }
    static void operator delete[](void* p, const std::nothrow_t& tag) noexcept { ::operator delete[](p, tag); }
};

// Told of a handler's values when its holder asks (NotifyObserver).
class BaseOpcodeHandlerObserver {
public:
    virtual ~BaseOpcodeHandlerObserver() = default;
    virtual void notify(BBaseOpcodeHandler* handler, int data) = 0;
};

// One opcode's values, read from and written to a 3D stream in resumable
// stages: a stage that meets a non-zero status returns it at once and is
// repeated on the next call; -1 means the opcode is complete.
class BBaseOpcodeHandler : public BControlledMemoryObject, public Y3DOpcodeHandler {
public:
    explicit BBaseOpcodeHandler(int opcode);
    ~BBaseOpcodeHandler() override;

    void NotifyObserver(int data) override;
    int NeededVersion() const override { return _neededVersion; }

    // Reads the operands; the toolkit has consumed the opcode byte.
    virtual int Read(Y3DStreamToolkit& tk) = 0;
    // Writes the opcode byte and the operands.
    virtual int Write(Y3DStreamToolkit& tk) = 0;
    virtual int Execute(Y3DStreamToolkit& tk);
    virtual int Interpret(Y3DStreamToolkit& tk, Y3DKey key, const char* special);
    virtual int Interpret(Y3DStreamToolkit& tk, Y3DKey key, int variant = 0);
    // Back to stage 0 for another opcode.
    virtual void Reset();
    virtual bool Query() const { return false; }
    virtual int Duplicate(Y3DStreamToolkit& tk, BBaseOpcodeHandler** handler) const;

    int WriteOpcode(Y3DStreamToolkit& tk, int size = 1);
    int LogOpcode(Y3DStreamToolkit& tk, int sequence, unsigned char opcode);
    int ReadBytes(Y3DStreamToolkit& tk, void* buffer, size_t count) { return tk.GetAccumulator().read(buffer, count); }
    int WriteBytes(Y3DStreamToolkit& tk, const void* buffer, size_t count)
    {
        return tk.GetAccumulator().write(buffer, count);
    }

    void SetObserver(BaseOpcodeHandlerObserver* observer) { _observer = observer; }
    BaseOpcodeHandlerObserver* GetObserver() const { return _observer; }
    unsigned char Opcode() const { return _opcode; }
    int Stage() const { return _stage; }

protected:
    // Little-endian operands; each is one stage item.
    int ReadByte(Y3DStreamToolkit& tk, unsigned char& value) { return ReadBytes(tk, &value, 1); }
    int ReadInt16(Y3DStreamToolkit& tk, uint16_t& value);
    int ReadInt32(Y3DStreamToolkit& tk, int32_t& value);
    int ReadFloats(Y3DStreamToolkit& tk, float* values, size_t count);
    int WriteByte(Y3DStreamToolkit& tk, unsigned char value) { return WriteBytes(tk, &value, 1); }
    int WriteInt16(Y3DStreamToolkit& tk, uint16_t value);
    int WriteInt32(Y3DStreamToolkit& tk, int32_t value);
    int WriteFloats(Y3DStreamToolkit& tk, const float* values, size_t count);
    // A stage this handler does not have.
    int BadStage(Y3DStreamToolkit& tk) { return tk.Error(); }

    // The staged pattern of Write: stage 0 writes the opcode, stages 1 to
    // items write item(stage); then the opcode is complete (stage -1).
    template <typename Item>
    int WriteStages(Y3DStreamToolkit& tk, int items, Item item)
    {
        for (;;) {
            int status;
            if (_stage == 0) {
                status = WriteOpcode(tk);
            } else if (_stage >= 1 && _stage <= items) {
                status = item(_stage);
            } else if (_stage == items + 1) {
                _stage = -1;
                return TK_Complete;
            } else {
                return BadStage(tk);
            }
            if (status != TK_Complete)
                return status;
            ++_stage;
        }
    }
    // The same for Read, which starts after the opcode: stage s reads item s + 1.
    template <typename Item>
    int ReadStages(Y3DStreamToolkit& tk, int items, Item item)
    {
        for (;;) {
            if (_stage == items) {
                _stage = -1;
                return TK_Complete;
            }
            if (_stage < 0 || _stage > items)
                return BadStage(tk);
            int status = item(_stage + 1);
            if (status != TK_Complete)
                return status;
            ++_stage;
        }
    }

    int _neededVersion;
    BaseOpcodeHandlerObserver* _observer;
    int _stage;
    int _progress;
    unsigned char _opcode;
    int _pass;
    int _reserved;
    char* _debugText;

private:
    BBaseOpcodeHandler(const BBaseOpcodeHandler&) = delete;
    BBaseOpcodeHandler& operator=(const BBaseOpcodeHandler&) = delete;
};

#endif
