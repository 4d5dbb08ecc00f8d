// The registry file reader on arbitrary bytes: it must refuse or accept
// without crashing, and what it accepts must be written back identically.
// The input also splits into two files: the trees of the first, brought up to
// date with the second the way another process's change is taken in, must
// then be written exactly as the second.
#include "platform/win/RegistryFile.h"

#include <cstdlib>

namespace {

bool parse(const uint8_t* data, size_t size, Platform::RegistryStore& store)
{
    std::string error;
    return Platform::parseRegistryFile(data, size, store.roots, &error);
}

std::string written(const Platform::RegistryStore& store)
{
    std::string bytes;
    if (!Platform::serializeRegistryFile(store, &bytes))
        std::abort();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Platform::RegistryStore store;
    if (parse(data, size, store)) {
        const std::string bytes = written(store);
        Platform::RegistryStore again;
        if (!parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), again) || written(again) != bytes)
            std::abort();
    }
    if (size < 2)
        return 0;
    const size_t cut = 1 + size_t(data[0]) * (size - 1) / 256;
    Platform::RegistryStore older, newer;
    if (!parse(data + 1, cut - 1, older) || !parse(data + cut, size - cut, newer))
        return 0;
    Platform::syncRegistryKey(older.roots[0], *newer.roots[0]);
    Platform::syncRegistryKey(older.roots[1], *newer.roots[1]);
    if (written(older) != written(newer))
        std::abort();
    return 0;
}
