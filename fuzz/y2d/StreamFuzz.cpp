// Reads outside bytes as a Y2D stream through the fetch loop, once from a
// source that gives everything and once from one that gives a few bytes a
// call; both must see the same objects and end the same way. Every opcode
// kept unrecognised is written back.
#include "tests/y2d/MemoryFile.h"

#include "y2d/info/UnrecognisedOpcode.h"
#include "y2d/stream/Stream.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Outcome {
    std::vector<int32_t> ids;
    std::string kept;
    WT_Result end = WT_Result::Success;
    int32_t version = 0;
};

Outcome read(const std::string& bytes, size_t chunk, bool keep_objects)
{
    Outcome outcome;
    Y2DMemoryStream memory(bytes, chunk);
    Y2DMemoryStream sink;
    memory.stream.options().keep_objects = keep_objects;
    if (memory.openForRead() != WT_Result::Success || sink.openForWrite() != WT_Result::Success)
        std::abort();
    // With keep objects on, every object the stream made is the caller's.
    WT_Object* released = nullptr;
    // Each call consumes a byte or ends; the bound only guards the harness.
    for (size_t i = 0; i < 4 * bytes.size() + 16; ++i) {
        WT_Result result = memory.stream.fetch_next_object();
        if (result == WT_Result::Waiting_For_Data)
            continue;
        WT_Object* object = memory.stream.object();
        if (result == WT_Result::Success || result == WT_Result::End_Of_Stream) {
            outcome.ids.push_back(object->object_id());
            if (object->object_id() == WT_Unrecognised_Opcode::Object_Id) {
                const std::vector<uint8_t>& kept = static_cast<WT_Unrecognised_Opcode*>(object)->bytes();
                outcome.kept.append(kept.begin(), kept.end());
                if (object->serialize(sink.stream) != WT_Result::Success)
                    std::abort();
            }
            if (keep_objects) {
                delete object;
                released = object;
            }
        }
        if (result != WT_Result::Success) {
            outcome.end = result;
            break;
        }
    }
    if (keep_objects && memory.stream.object() != released)
        delete memory.stream.object();
    outcome.version = memory.stream.decimal_revision();
    if (sink.stream.close() != WT_Result::Success)
        std::abort();
    // What was kept is written back byte for byte.
    if (sink.file.data.compare(12, outcome.kept.size(), outcome.kept) != 0)
        std::abort();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t chunk = size_t(data[0] & 7) + 1;
    bool keep_objects = (data[0] & 8) != 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Most inputs get a valid header, so the fuzzer spends its time past it.
    if (data[0] & 0x10)
        bytes.insert(0, (data[0] & 0x20) ? "(Y2D V06.01)" : "(KVX V05.50)");

    Outcome whole = read(bytes, std::string::npos, keep_objects);
    Outcome pieces = read(bytes, chunk, keep_objects);
    if (whole.ids != pieces.ids || whole.kept != pieces.kept || whole.end != pieces.end ||
        whole.version != pieces.version)
        std::abort();
    return 0;
}
