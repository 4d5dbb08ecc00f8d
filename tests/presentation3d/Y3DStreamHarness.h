#ifndef KVX_TESTS_PRESENTATION3D_Y3DSTREAMHARNESS_H
#define KVX_TESTS_PRESENTATION3D_Y3DSTREAMHARNESS_H

// Drives opcode handlers through a toolkit the way a viewer does: output
// windows of a fixed size appended to a byte string, input fed in pieces of
// a fixed size whenever a handler asks for more.
#include "kvx/publisher/Y3DStreamToolkit.h"
#include "kvx/publisher/model/OpcodeHandler.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Y3DStreamWriter {
public:
    explicit Y3DStreamWriter(size_t window) : _window(std::max<size_t>(window, 1)), _chunk(_window) {}

    Y3DStreamToolkit tk;
    std::string bytes;

    // Runs one step against fresh windows until it stops asking for room.
    int run(const std::function<int()>& step)
    {
        for (;;) {
            if (tk.SupplyOutput(_chunk.data(), _window) != TK_Complete)
                return TK_Error;
            int status = step();
            bytes.append(reinterpret_cast<const char*>(_chunk.data()), _window - tk.OutputRoom());
            if (status != TK_Pending)
                return status;
        }
    }

    int write(BBaseOpcodeHandler& handler)
    {
        return run([&] { return handler.Write(tk); });
    }
    int startCompression()
    {
        return run([&] { return tk.StartCompression(); });
    }
    int endCompression()
    {
        return run([&] { return tk.EndCompression(); });
    }
    // Everything still pending goes out.
    int finish()
    {
        return run([&] { return tk.GetAccumulator().pendingLength() ? TK_Pending : TK_Complete; });
    }

private:
    size_t _window;
    std::vector<unsigned char> _chunk;
};

class Y3DStreamReader {
public:
    Y3DStreamReader(const std::string& input, size_t piece) : _input(input), _piece(std::max<size_t>(piece, 1)) {}

    Y3DStreamToolkit tk;

    // Feeds more input while the step asks for it; 4 once the input is used up.
    int run(const std::function<int()>& step)
    {
        for (;;) {
            int status = step();
            if (status != TK_Pending)
                return status;
            if (_position >= _input.size())
                return TK_Pending;
            const size_t n = std::min(_piece, _input.size() - _position);
            tk.SupplyInput(_input.data() + _position, n);
            _position += n;
        }
    }

    int read(BBaseOpcodeHandler& handler)
    {
        return run([&] { return handler.Read(tk); });
    }
    int readOpcode(unsigned char& opcode)
    {
        return run([&] { return tk.ReadOpcode(opcode); });
    }
    bool exhausted() const { return _position >= _input.size() && tk.InputLeft() == 0; }

private:
    std::string _input;
    size_t _piece;
    size_t _position = 0;
};

// The bytes a fresh handler writes on its own, uncompressed, in one large window.
inline std::string y3dWriteAlone(BBaseOpcodeHandler& fresh, int version = 1550)
{
    Y3DStreamWriter writer(1 << 16);
    writer.tk.SetWriteVersion(version);
    int status = writer.write(fresh);
    return status == TK_Complete && writer.finish() == TK_Complete ? writer.bytes : std::string("<error>");
}

// The same for a handler in any state: a copy is written, so the handler
// itself keeps its stage.
template <typename Handler>
std::string y3dBytes(const Handler& handler, int version = 1550)
{
    Handler copy(handler);
    return y3dWriteAlone(copy, version);
}

#endif
