// Writing and reading 3D streams of colour, cutting-plane, matrix and
// visibility opcodes, plain and compressed, at 1x and 64x the size, against
// bare zlib (and a plain copy) over the same bytes.
#include "kvx/publisher/Y3DStreamToolkit.h"
#include "kvx/publisher/model/TKColor.h"
#include "kvx/publisher/model/TKCuttingPlane.h"
#include "kvx/publisher/model/TKMatrix.h"
#include "kvx/publisher/model/TKVisibility.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Shared by the writer, the reader and the baselines, so each side of a comparison moves its data
// in steps of the same size. Changing it changes them all together.
const size_t kWindow = 16384;
// Opcode groups at 1x.
const int kGroups = 1000;

// A handler that can be written again without losing its values.
template <typename Handler>
struct Rewound : Handler {
    using Handler::Handler;
    // The base is a template parameter, so the member is only found through this->. Nothing but
    // the stage is touched, which leaves the handler's values in place for the next Write.
    void rewind() { this->_stage = 0; }
};

// One handler of each of the four kinds, filled from the group's index so that neighbouring groups
// differ and the compressor does not see one block repeated.
struct Group {
    Rewound<TK_Color> colour;
    Rewound<TK_Cutting_Plane> cut;
    Rewound<TK_Matrix> matrix{0x25};
    Rewound<TK_Visibility> visibility;

    explicit Group(int i)
    {
        colour.SetMask(0x1234 + i);
        // The green channel cycles through 0 to 6/7 and stays below 1: group 10 gets 3/7.
        colour.SetChannelRGB(*colour.GetChannel(0), 0.5f, float(i % 7) / 7, 1.0f, 0);
        colour.SetSpecularName("steel");
        // Four coefficients per plane, three planes in a row; the count passed to SetPlanes has to
        // match the twelve floats.
        const float planes[12] = {1, 0, 0, float(i), 0, 1, 0, 2.5f, 0, 0, 1, float(-i)};
        cut.SetPlanes(3, planes);
        float values[16];
        // Consecutive sixteens of thirds: group 2 runs from 32/3 to 47/3, so no two groups share a
        // matrix.
        for (int k = 0; k < 16; ++k)
            values[k] = float(i * 16 + k) / 3;
        matrix.SetMatrix(values);
        // The index is merged in with OR, so bits 0 and 24 stay set for each group. The largest
        // index at 64x is 63999, which stays below bit 24.
        visibility.SetMask(0x01000001 | i);
        visibility.SetValue(i);
    }

    // Step has to accept four different handler types, hence the generic lambda at the call. The
    // order here is the order of the opcodes in the stream.
    template <typename Step>
    void each(Step step)
    {
        step(colour);
        step(cut);
        step(matrix);
        step(visibility);
    }
};

std::vector<std::unique_ptr<Group>>& groups(int count)
{
    // Grows and never shrinks, so the 1x run uses the first 1000 groups of the 64x run. The
    // pointers keep each group at its address while the vector reallocates. The handlers are
    // shared state, which is why the writer rewinds them before each use.
    static std::vector<std::unique_ptr<Group>> all;
    while (int(all.size()) < count)
        all.push_back(std::make_unique<Group>(int(all.size())));
    return all;
}

// Writes the groups through windows of kWindow bytes into out.
void writeStream(int count, bool compressed, std::string& out)
{
    out.clear();
    Y3DStreamToolkit tk;
    std::vector<unsigned char> window(kWindow);
    // Repeats a step, each time with an empty window, until it reports something other than
    // pending. What was used is the window less the room left: with 384 bytes of room, 16000 are
    // appended. The step must be able to resume where it stopped, since it is simply called again.
    auto run = [&](auto step) {
        for (;;) {
            tk.SupplyOutput(window.data(), kWindow);
            int status = step();
            out.append(reinterpret_cast<char*>(window.data()), kWindow - tk.OutputRoom());
            if (status != TK_Pending)
                return status;
        }
    };
    // Has to come before the first opcode, and its counterpart after the last, so that all groups
    // lie inside the compressed part.
    if (compressed)
        run([&] { return tk.StartCompression(); });
    auto& all = groups(count);
    for (int i = 0; i < count; ++i)
        all[i]->each([&](auto& handler) {
            handler.rewind();
            if (run([&] { return handler.Write(tk); }) != TK_Complete)
                std::abort();
        });
    if (compressed)
        run([&] { return tk.EndCompression(); });
    // The step writes nothing itself; it only asks for another window as long as the accumulator
    // still reports pending bytes. Without it the tail of the stream could be missing from out.
    run([&] { return tk.GetAccumulator().pendingLength() ? TK_Pending : TK_Complete; });
}

const std::string& stream(int count, bool compressed)
{
    static std::string cache[2][2];
    // The first index only tells 1x from any other count, so there is room for one further size. A
    // third size would need its own slot, or it would be handed the bytes of the second.
    std::string& s = cache[count == kGroups ? 0 : 1][compressed];
    if (s.empty())
        writeStream(count, compressed, s);
    return s;
}

void readStream(const std::string& bytes, bool compressed, benchmark::State& state)
{
    Y3DStreamToolkit tk;
    if (compressed)
        tk.StartDecompression();
    size_t fed = 0;
    // Tries the step first and feeds input only when it is pending, so the first call runs with no
    // input at all. A stream of 40000 bytes goes in as 16384, 16384 and 7232. Once all is fed, a
    // pending status is returned to the caller instead of looping forever.
    auto run = [&](auto step) {
        for (;;) {
            int status = step();
            if (status != TK_Pending || fed >= bytes.size())
                return status;
            size_t n = std::min(kWindow, bytes.size() - fed);
            tk.SupplyInput(bytes.data() + fed, n);
            fed += n;
        }
    };
    TK_Color colour;
    TK_Cutting_Plane cut;
    TK_Matrix modelling(0x25);
    TK_Visibility visibility;
    for (;;) {
        unsigned char opcode = 0;
        // Running out of bytes shows up here as a status other than complete and ends the loop
        // normally. A stream that breaks off inside an opcode's body is caught as an error further
        // down.
        if (run([&] { return tk.ReadOpcode(opcode); }) != TK_Complete)
            break;
        // The casts give the branches one common type. Whatever is not one of the three tested
        // opcodes goes to the visibility handler, so a new kind of opcode in Group needs a branch
        // here too.
        BBaseOpcodeHandler* handler = opcode == 0x22   ? static_cast<BBaseOpcodeHandler*>(&colour)
                                      : opcode == 0x2F ? static_cast<BBaseOpcodeHandler*>(&cut)
                                      : opcode == 0x25 ? static_cast<BBaseOpcodeHandler*>(&modelling)
                                                       : static_cast<BBaseOpcodeHandler*>(&visibility);
        // One handler of each type serves the whole stream, so what the previous opcode left in it
        // is cleared before the next read.
        handler->Reset();
        if (run([&] { return handler->Read(tk); }) != TK_Complete) {
            state.SkipWithError("read failed");
            return;
        }
    }
    benchmark::DoNotOptimize(visibility.GetValue());
}

int groupsOf(const benchmark::State& state)
{
    // The benchmark argument is a multiple of 1x: 64 gives 64000 groups.
    return int(state.range(0)) * kGroups;
}

void BM_WritePlain(benchmark::State& state)
{
    std::string out;
    for (auto _ : state)
        writeStream(groupsOf(state), false, out);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

// Baseline: the same bytes copied window by window.
void BM_CopyPlain(benchmark::State& state)
{
    const std::string& bytes = stream(groupsOf(state), false);
    std::vector<char> window(kWindow);
    std::string out;
    for (auto _ : state) {
        out.clear();
        for (size_t at = 0; at < bytes.size(); at += kWindow) {
            size_t n = std::min(kWindow, bytes.size() - at);
            std::memcpy(window.data(), bytes.data() + at, n);
            out.append(window.data(), n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_WriteCompressed(benchmark::State& state)
{
    std::string out;
    for (auto _ : state)
        writeStream(groupsOf(state), true, out);
    // Throughput counts the plain bytes, not the smaller compressed ones, so the figure can be set
    // directly against the plain write and the zlib baseline.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream(groupsOf(state), false).size()));
}

// Baseline: zlib deflating the plain stream into the same windows.
void BM_DeflatePlain(benchmark::State& state)
{
    const std::string& bytes = stream(groupsOf(state), false);
    std::vector<unsigned char> window(kWindow);
    std::string out;
    for (auto _ : state) {
        out.clear();
        z_stream z;
        // zlib reads the allocator fields in deflateInit; zero selects its default allocators.
        std::memset(&z, 0, sizeof z);
        deflateInit(&z, Z_DEFAULT_COMPRESSION);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = uInt(bytes.size());
        int rc;
        do {
            z.next_out = window.data();
            z.avail_out = uInt(kWindow);
            // All input is present from the start, so Z_FINISH is passed on each call. Z_OK then
            // means the window filled up with output still to come, and Z_STREAM_END leaves the
            // loop.
            rc = deflate(&z, Z_FINISH);
            out.append(reinterpret_cast<char*>(window.data()), kWindow - z.avail_out);
        } while (rc == Z_OK);
        deflateEnd(&z);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_ReadPlain(benchmark::State& state)
{
    const std::string& bytes = stream(groupsOf(state), false);
    for (auto _ : state)
        readStream(bytes, false, state);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_ReadCompressed(benchmark::State& state)
{
    const std::string& bytes = stream(groupsOf(state), true);
    for (auto _ : state)
        readStream(bytes, true, state);
    // Counted in plain bytes again, as for the compressed write.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream(groupsOf(state), false).size()));
}

// Baseline: zlib inflating the compressed stream fed in the same pieces.
void BM_InflateCompressed(benchmark::State& state)
{
    const std::string& bytes = stream(groupsOf(state), true);
    std::vector<unsigned char> window(kWindow);
    for (auto _ : state) {
        z_stream z;
        std::memset(&z, 0, sizeof z);
        inflateInit(&z);
        // The input is handed over in a single piece; only the output is cut into windows, each
        // overwriting the one before. The output is not kept.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = uInt(bytes.size());
        int rc;
        do {
            z.next_out = window.data();
            z.avail_out = uInt(kWindow);
            rc = inflate(&z, Z_NO_FLUSH);
        } while (rc == Z_OK);
        inflateEnd(&z);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream(groupsOf(state), false).size()));
}

} // namespace

// The arguments are multiples of kGroups. The stream cache relies on there being just these two
// sizes.
BENCHMARK(BM_WritePlain)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPlain)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCompressed)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflatePlain)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlain)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCompressed)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateCompressed)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
