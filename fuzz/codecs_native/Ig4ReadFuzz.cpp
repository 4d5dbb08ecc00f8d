/*
 * Fuzzes the Ig4 reader, passing each input to NativeFuzz::readImage with one static codec.
 */
#include "NativeReadFuzz.h"

#include "pixlore/codecs/ig4/Ig4FormatCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Pixlore::Ig4FormatCodec codec;
    NativeFuzz::readImage(codec, data, size);
    return 0;
}
