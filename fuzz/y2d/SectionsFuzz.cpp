// Reads outside bytes as a Y2D stream through the fetch loop: as they
// stand, with their body coded into a compressed section by either method,
// or opened for block reading. A source that gives everything and one that
// gives a few bytes a call must see the same objects and end the same way.
#include "tests/y2d/MemoryFile.h"

#include "y2d/compression/LZCoder.h"
#include "y2d/compression/ZlibCoder.h"
#include "y2d/stream/Stream.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Outcome {
    std::vector<int32_t> ids;
    WT_Result open = WT_Result::Success;
    WT_Result end = WT_Result::Success;
};

Outcome read(const std::string& bytes, size_t chunk, bool blocks)
{
    Outcome outcome;
    Y2DMemoryStream memory(bytes, chunk);
    memory.stream.options().set_target_version(blocks ? 550 : 601, &memory.stream);
    memory.stream.set_file_mode(blocks ? WT_Stream::Block_Read : WT_Stream::Read);
    // Block reading opens from the end: a source that holds bytes back
    // would only make it fail.
    if (blocks)
        memory.file.chunk = std::string::npos;
    outcome.open = memory.stream.open();
    if (outcome.open != WT_Result::Success)
        return outcome;
    memory.file.chunk = chunk;
    if (blocks)
        memory.stream.set_file_mode(WT_Stream::Read);
    for (size_t i = 0; i < 64 * bytes.size() + 64; ++i) {
        WT_Result result = memory.stream.fetch_next_object();
        if (result == WT_Result::Waiting_For_Data)
            continue;
        if (result == WT_Result::Success || result == WT_Result::End_Of_Stream)
            outcome.ids.push_back(memory.stream.object()->object_id());
        if (result != WT_Result::Success) {
            outcome.end = result;
            break;
        }
    }
    return outcome;
}

// The body coded by one of the methods, as a section of a stream.
std::string coded(const std::string& body, bool zlib)
{
    Y2DMemoryStream memory;
    memory.stream.options().set_target_version(zlib ? 601 : 38, &memory.stream);
    if (memory.openForWrite() != WT_Result::Success)
        std::abort();
    size_t header = memory.file.data.size();
    std::unique_ptr<WT_Compressor> coder;
    if (zlib)
        coder.reset(new WT_Zlib_Compressor(memory.stream));
    else
        coder.reset(new WT_LZ_Compressor(memory.stream));
    if (coder->start() != WT_Result::Success ||
        (!body.empty() && coder->compress(body.size(), body.data()) != WT_Result::Success) ||
        coder->stop() != WT_Result::Success)
        std::abort();
    return memory.file.data.substr(header);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    uint8_t control = data[0];
    size_t chunk = size_t(control & 7) + 1;
    std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    bool blocks = false;
    std::string bytes;
    switch (control >> 4 & 3) {
    case 0: // as they stand
        bytes = body;
        break;
    case 1: // a stream header, then the body in a compressed section
        bytes = std::string((control & 8) ? "(Y2D V06.01)" : "(KVX V00.40)") + coded(body, control & 0x40) +
                "(EndOfKVX)\r\n";
        break;
    case 2: // a stream header, then the body
        bytes = "(Y2D V06.01)" + body;
        break;
    default: // a block stream
        bytes = "(KVX V05.50)" + body;
        blocks = true;
        break;
    }
    Outcome whole = read(bytes, std::string::npos, blocks);
    Outcome pieces = read(bytes, chunk, blocks);
    if (whole.open != pieces.open || whole.ids != pieces.ids || whole.end != pieces.end)
        std::abort();
    return 0;
}
