// Side files beside an image: the first byte chooses the world, tab or
// resource file and the image size, the rest is the file. Loading must never
// fail loudly, and what loads valid must hold finite values.
#include "pixlore/codecs/correlation/CorrelationPropertySetIterator.h"
#include "pixlore/codecs/correlation/FormatCodecResourceCorrelation.h"
#include "pixlore/codecs/correlation/FormatCodecTabCorrelation.h"
#include "pixlore/codecs/correlation/FormatCodecWorldCorrelation.h"
#include "pixlore/codecs/correlation/SideFilePath.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Pixlore;

namespace {

// The folder is made once per process and reused for every input. The empty string means mkdtemp
// failed, and the fuzz target then returns before touching any file.
const std::string& scratchFolder()
{
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kvxfuzz-side.XXXXXX";
        return std::string(mkdtemp(&pattern[0]) ? pattern : "");
    }();
    // Registered after the folder string is built, so at exit the handler runs while the string
    // still exists.
    static const bool removedAtExit = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }) == 0;
    (void)removedAtExit;
    return folder;
}

// Widens each char to one UTF-16 unit without decoding, which is right for ASCII paths only.
std::u16string wide(const std::string& path)
{
    return std::u16string(path.begin(), path.end());
}

// Values are read only from a correlation that reports itself valid; a NaN or infinity in one
// aborts, which the fuzzer records as a finding.
void check(const FormatCodecCorrelation& correlation)
{
    if (!correlation.isValid())
        return;
    Point3d origin;
    Vector2d scale, pixelSize;
    double rotation;
    correlation.getOrigin(origin);
    correlation.getScale(scale);
    correlation.getPixelSize(pixelSize);
    correlation.getRotation(rotation);
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(pixelSize.x) ||
        !std::isfinite(pixelSize.y) || !std::isfinite(rotation))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || scratchFolder().empty())
        return 0;
    static const char* const kExtensions[3] = {".jgw", ".tab", ".res"};
    // One byte drives all three choices: 90 gives kind 0 (.jgw), height 1 + 22 % 16 = 7 and width
    // 1 + 5 * 3 = 16. Heights run from 1 to 16, widths from 1 to 46.
    int kind = data[0] % 3;
    int32_t height = 1 + (data[0] >> 2) % 16, width = 1 + (data[0] >> 4) * 3;
    std::string image = scratchFolder() + "/image.jpg";
    // An earlier input may have left a side file of another kind, which would make this result
    // depend on input order.
    for (const char* extension : kExtensions)
        std::filesystem::remove(scratchFolder() + "/image" + extension);
    {
        // The inner scope closes the stream, so the bytes are flushed before the loaders open the
        // file.
        std::ofstream out(scratchFolder() + "/image" + kExtensions[kind], std::ios::binary);
        out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    CorrelationPropertySetIterator set(false, nullptr, wideFileSpecifier(wide(image)), nullptr);
    loadSideFileCorrelations(set, height, width);
    for (set.start(); !set.isDone(); set.next())
        check(*static_cast<FormatCodecCorrelation*>(set.getCurrent()));
    // Resource files are loaded a second time directly, with orientation mode 0 set beforehand.
    if (kind == 2) {
        FormatCodecResourceCorrelation turned(nullptr, wideFileSpecifier(wide(image)), nullptr);
        turned.setOrientationMode(0);
        turned.setImageSize(height, width);
        turned.load();
        check(turned);
    }
    return 0;
}
