// Any file handed to the thumbnail maker: identified by the codecs, read,
// reduced and written, or refused, without a crash or a leak.
#include "fuzz/FuzzScratch.h"
#include "imaging/ImageThumbnail.h"

#include <string>

namespace {

std::u16string wide(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!kvxFuzzWriteScratch(data, size))
        return 0;
    const std::string out = kvxFuzzScratchPath() + ".thumb.png";
    int width = 0, height = 0, depth = 0;
    try {
        Pixlore::Imaging::writeThumbnail(wide(kvxFuzzScratchPath()).c_str(), wide(out).c_str(), width, height, depth);
    } catch (...) {
    }
    ::unlink(out.c_str());
    return 0;
}
