// JPEG files and streams of any bytes. Seeds: baseline, progressive,
// arithmetic, restart-marked, gray and CMYK images, with densities and comments.
#include "ImageReadFuzz.h"

#include "pixlore/codecs/jfif/JfifFormatCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KvxFuzz::fuzzImageReader<Pixlore::JfifFormatCodec>(data, size);
    return 0;
}
