// The registry file reader on arbitrary bytes: it must refuse or accept
// without crashing, and what it accepts must be written back identically.
#include "platform/win/RegistryFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Platform::RegistryStore store;
    std::string error;
    if (!Platform::parseRegistryFile(data, size, store.roots, &error))
        return 0;
    std::string written;
    if (!Platform::serializeRegistryFile(store, &written))
        std::abort();
    Platform::RegistryStore again;
    if (!Platform::parseRegistryFile(reinterpret_cast<const uint8_t*>(written.data()), written.size(), again.roots,
                                     &error))
        std::abort();
    std::string rewritten;
    if (!Platform::serializeRegistryFile(again, &rewritten) || rewritten != written)
        std::abort();
    return 0;
}
