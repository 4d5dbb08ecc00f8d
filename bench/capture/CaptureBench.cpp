// Screen capture is linear in the area: the copy from the screen, the
// device-independent section and the encoder's pixel buffer at 1x and 64x.
#include "QuillsetEditor/capture/RasterKVXUtils.h"

#include <benchmark/benchmark.h>

namespace {

void captureArea(benchmark::State& state)
{
    const LONG side = LONG(state.range(0));
    PlatformScreenSettings settings;
    settings.width = 2048;
    settings.height = 2048;
    PlatformSetScreen(settings);
    RasterKVXUtils utils;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    for (auto _ : state) {
        HBITMAP copy = utils.captureScreenRect(memory, side, side, screen, 0, 0);
        HBITMAP section = utils.createDIBSection(copy, nullptr, BI_RGB);
        BITMAP record{};
        GetObjectW(section, sizeof record, &record);
        std::vector<uint8_t> buffer;
        size_t rowBytes = 0;
        RasterKVXUtils::toPixelBuffer(record, buffer, rowBytes);
        benchmark::DoNotOptimize(buffer.data());
        DeleteObject(section);
        DeleteObject(copy);
    }
    DeleteDC(memory);
    state.SetItemsProcessed(state.iterations() * side * side);
}

} // namespace

// 128 x 128 and 1024 x 1024 pixels: 64 times the area.
BENCHMARK(captureArea)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
