/*
 * Fuzzes the CALS reader, passing each input to NativeFuzz::readImage with one static codec.
 */
#include "NativeReadFuzz.h"

#include "pixlore/codecs/cals/CalsFormatCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Pixlore::CalsFormatCodec codec;
    NativeFuzz::readImage(codec, data, size);
    return 0;
}
