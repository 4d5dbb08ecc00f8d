/*
 * Fuzzes the Targa reader, passing each input to NativeFuzz::readImage with one static codec.
 */
#include "NativeReadFuzz.h"

#include "pixlore/codecs/targa/TargaFormatCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Pixlore::TargaFormatCodec codec;
    NativeFuzz::readImage(codec, data, size);
    return 0;
}
