// Decodes an input as CCITT code: the first byte chooses the coding, the
// second the bit order, the next two the width; the rest is the code. The
// rows decoded are coded again and must decode to themselves.
#include "pixlore/codecs/ccitt/CCITTDecoder.h"
#include "pixlore/codecs/ccitt/CCITTEncoder.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int32_t coding = data[0] % 3;
    const int32_t msbFirst = data[1] & 1;
    const int32_t width = 1 + ((data[2] | (data[3] << 8)) % 3000);
    const int32_t height = 1 + data[1] / 4;
    const size_t rowBytes = (size_t(width) + 7) / 8;
    std::unique_ptr<Pixlore::CCITTDecoder> decoder(Pixlore::createCCITTDecoder());
    if (!decoder || !decoder->setup(coding, msbFirst, width))
        return 0;
    std::vector<uint8_t> rows(rowBytes * size_t(height), 0);
    decoder->decodeBlock(data + 4, int32_t(size - 4), rows.data(), int32_t(rows.size()));

    std::unique_ptr<Pixlore::CCITTEncoder> encoder(Pixlore::createCCITTEncoder());
    if (!encoder || !encoder->setup(coding, msbFirst, 0, width))
        return 0;
    std::vector<uint8_t> code(rows.size() * 4 + 64);
    int32_t produced = 0;
    if (!encoder->encodeImage(rows.data(), int32_t(rows.size()), code.data(), int32_t(code.size()), produced))
        __builtin_trap();
    std::vector<uint8_t> again(rows.size(), 0);
    if (!decoder->decodeBlock(code.data(), produced, again.data(), int32_t(again.size())) && coding != 2)
        __builtin_trap();
    if (std::memcmp(rows.data(), again.data(), rows.size()) != 0)
        __builtin_trap();
    return 0;
}
