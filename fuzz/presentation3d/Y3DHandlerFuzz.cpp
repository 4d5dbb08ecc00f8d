// Reads outside bytes as a 3D stream through every opcode handler, plain or
// compressed, in pieces of any size. Each opcode read must write bytes that
// read back to the same bytes, also through a compressed stream written in
// small windows, and must write its scene-change XML.
//
// Input: a flags byte (bits 0-1: 0 and 3 plain, 1 the rest is deflated here
// first, 2 the rest is taken as a zlib stream as it is; bit 2: read version
// 1200 instead of 1550), a byte giving the piece and window size minus 1,
// then the stream.
#include "tests/presentation3d/Y3DTestSupport.h"

#include "kvx/package/writer/XMLSerializer.h"
#include "kvx/publisher/model/ModelSceneChanges.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Exception.h"

#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace KVXToolkit::KVXModelSceneChanges;

std::unique_ptr<BBaseOpcodeHandler> changeFor(unsigned char opcode)
{
    return y3dHandlerFor<_Y3DColor, _Y3DCuttingPlanes, _Y3DTransform, _Y3DVisibility>(opcode);
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string deflated(const uint8_t* data, size_t size)
{
    uLongf bound = compressBound(uLong(size));
    std::string out(bound, '\0');
    if (compress(reinterpret_cast<Bytef*>(&out[0]), &bound, data, uLong(size)) != Z_OK)
        return std::string();
    out.resize(bound);
    return out;
}

void writeXML(BBaseOpcodeHandler& handler)
{
    auto* change = dynamic_cast<KVXToolkit::KVXModelSceneChangeHandler*>(&handler);
    check(change != nullptr);
    KVXCore::KVXBufferOutputStream out(4096, 0);
    KVXToolkit::KVXXMLSerializer serializer(nullptr);
    serializer.attach(&out);
    change->serializeXML(serializer, KVXToolkit::kKVXXMLPresentation);
    serializer.releaseStream();
    check(serializer.depth() == 0);
}

// The opcodes' bytes written into one compressed stream in small windows,
// read back as they were.
void checkCompressedCopy(const std::vector<std::string>& written, size_t window, int version)
{
    Y3DStreamWriter writer(window);
    writer.tk.SetWriteVersion(version);
    check(writer.startCompression() == TK_Complete);
    for (const std::string& bytes : written) {
        std::unique_ptr<BBaseOpcodeHandler> handler = y3dHandlerFor(uint8_t(bytes[0]));
        Y3DStreamReader source(bytes.substr(1), bytes.size());
        source.tk.SetReadVersion(version);
        check(source.read(*handler) == TK_Complete);
        check(writer.write(*y3dCopyOf(*handler)) == TK_Complete);
    }
    check(writer.endCompression() == TK_Complete);
    check(writer.finish() == TK_Complete);

    Y3DStreamReader reader(writer.bytes, window);
    reader.tk.SetReadVersion(version);
    check(reader.tk.StartDecompression() == TK_Complete);
    for (const std::string& bytes : written) {
        unsigned char opcode = 0;
        check(reader.readOpcode(opcode) == TK_Complete && opcode == uint8_t(bytes[0]));
        std::unique_ptr<BBaseOpcodeHandler> handler = y3dHandlerFor(opcode);
        check(reader.read(*handler) == TK_Complete);
        check(y3dBytesOf(*handler, version) == bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int mode = data[0] & 3;
    const int version = data[0] & 4 ? 1200 : 1550;
    const size_t piece = size_t(data[1]) + 1;
    std::string input = mode == 1 ? deflated(data + 2, size - 2)
                                  : std::string(reinterpret_cast<const char*>(data) + 2, size - 2);

    Y3DStreamReader reader(input, piece);
    reader.tk.SetReadVersion(version);
    if (mode == 1 || mode == 2)
        check(reader.tk.StartDecompression() == TK_Complete);

    std::vector<std::string> written;
    for (int opcodes = 0; opcodes < 64; ++opcodes) {
        unsigned char opcode = 0;
        if (reader.readOpcode(opcode) != TK_Complete)
            break;
        std::unique_ptr<BBaseOpcodeHandler> handler = changeFor(opcode);
        if (!handler)
            break;
        if (reader.read(*handler) != TK_Complete)
            break;
        writeXML(*handler);

        // What was read writes bytes that read back to themselves.
        const std::string once = y3dBytesOf(*handler, version);
        check(!once.empty() && uint8_t(once[0]) == opcode);
        std::unique_ptr<BBaseOpcodeHandler> back = y3dHandlerFor(opcode);
        Y3DStreamReader again(once.substr(1), piece);
        again.tk.SetReadVersion(version);
        check(again.read(*back) == TK_Complete && again.exhausted());
        check(y3dBytesOf(*back, version) == once);
        written.push_back(once);
    }
    if (!written.empty())
        checkCompressedCopy(written, piece, version);
    return 0;
}
