// JPEG files and streams of any bytes, whole and reduced by 2, 4 and 8.
// Seeds: baseline, progressive, arithmetic, restart-marked, gray and CMYK
// images, with densities and comments.
#include "ImageReadFuzz.h"

#include "pixlore/codecs/jfif/JfifFormatCodec.h"
#include "pixlore/codecs/jfif/JfifReadFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KvxFuzz::fuzzImageReader<Pixlore::JfifFormatCodec>(data, size);
    Pixlore::JfifFormatCodec codec;
    KvxFuzz::FuzzStream stream(data, size);
    try {
        std::unique_ptr<Pixlore::ReadImageFileInterface> read(codec.openReadStream(&stream));
        std::unique_ptr<Pixlore::ReadImageFileFrameInterface> frame(read->openFrame(0));
        auto* jpeg = dynamic_cast<Pixlore::JfifReadFileFrame*>(frame.get());
        int32_t height = 0, width = 0;
        if (jpeg)
            jpeg->getSize(height, width);
        if (height <= 0 || width <= 0 || int64_t(height) * width > KvxFuzz::kMaxFuzzPixels)
            return 0;
        for (int32_t reduction : {2, 4, 8}) {
            std::unique_ptr<Pixlore::RowIteratorInterface> rows(jpeg->getReducedRowIterator(reduction));
            KvxFuzz::readRows(*rows);
        }
    } catch (Pixlore::PIXLOREException* raised) {
        delete raised;
    }
    return 0;
}
