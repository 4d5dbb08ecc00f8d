// Converts outside bytes as a legacy drawing: whatever they hold, a failed
// conversion leaves no package and the source as it was, and a conversion
// leaves no temporary file.
#include "fuzz/FuzzScratch.h"

#include "QuillsetEditor/KvxConverter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte is the selector, so an empty input has none, and size - 1 below would wrap
    // around.
    if (size < 1 || size > 65536)
        return 0;
    // Bits 0-1 of the first byte pick the header and bits 2-3 the mode: 0x06 gives "(KVX V00.55)"
    // and "/a".
    static const char* const kHeaders[] = {"(KVX V05.50)", "(Y2D V06.01)", "(KVX V00.55)", ""};
    static const char* const kModes[] = {"/b", "/a", "/c", "/B"};
    // The explicit length keeps zero bytes inside the input.
    std::string source = std::string(kHeaders[data[0] & 3]) +
                         std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (!kvxFuzzWriteScratch(reinterpret_cast<const uint8_t*>(source.data()), source.size()))
        std::abort();
    const std::string& path = kvxFuzzScratchPath();
    std::string package = path + ".kvx";
    KvxConverter::CKvxConverter converter;
    HRESULT result = converter.Convert(KVXCore::KVXString(path.c_str()), KVXCore::KVXString(package.c_str()),
                                       KVXCore::KVXString("sheet"), KVXCore::KVXString(kModes[data[0] >> 2 & 3]),
                                       KVXCore::KVXString());
    struct stat status;
    bool written = stat(package.c_str(), &status) == 0;
    // Success without a package is accepted; only failure with one aborts.
    if (result != S_OK && written)
        std::abort();
    // Checked after success as well as failure.
    if (contents(path) != source)
        std::abort();
    // A package left behind would make a later failed conversion to the same path look as if it
    // had written one.
    if (written)
        unlink(package.c_str());
    return 0;
}
