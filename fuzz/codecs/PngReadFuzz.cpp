// PNG files and streams of any bytes. Seeds: images of every colour type and
// bit depth, interlaced ones, and files with every chunk the codec reads.
#include "ImageReadFuzz.h"

#include "pixlore/codecs/png/PngFormatCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KvxFuzz::fuzzImageReader<Pixlore::PngFormatCodec>(data, size);
    return 0;
}
