#ifndef KVX_FUZZ_CODECS_NATIVE_NATIVEREADFUZZ_H
#define KVX_FUZZ_CODECS_NATIVE_NATIVEREADFUZZ_H

// Reads an input as an image file through a codec the way the library does:
// identification, the frame's description and properties, and its rows,
// whole and, for region iterators, a region of them.
#include "../FuzzScratch.h"

#include "pixlore/codecs/ImageFormatCodec.h"
#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/properties/FormatCodecPropertyInterface.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/runtime/DataBuffer.h"
#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/runtime/StringBuffer.h"

#include <cstring>
#include <memory>

namespace NativeFuzz {

// Enough rows to reach every decoding path, few enough for a tiny file that
// names a huge picture to be read in good time.
const int64_t kMaxDeliveredBytes = 8 * 1024 * 1024;
const int32_t kMaxRows = 20000;

inline void drain(Pixlore::RowIteratorInterface& rows)
{
    const int32_t bytes = rows.getBytesPerRow();
    if (bytes <= 0)
        return;
    Pixlore::DataBuffer buffer(bytes);
    const int32_t count = rows.getRowCount();
    rows.start();
    int64_t delivered = 0;
    for (int32_t index = 0; index < count && index < kMaxRows && delivered < kMaxDeliveredBytes; ++index) {
        rows.getRow(buffer);
        rows.next();
        delivered += bytes;
    }
    rows.finish();
}

inline void readImage(Pixlore::ImageFormatCodec& codec, const uint8_t* data, size_t size)
{
    if (!kvxFuzzWriteScratch(data, size))
        return;
    const std::string& path = kvxFuzzScratchPath();
    const Pixlore::FileSpecifier file(
        Pixlore::StringBuffer(static_cast<int32_t>(path.size() + 1), path.c_str(), Pixlore::StringBuffer::kNarrow),
        Pixlore::FileSpecifier::kFileSystemPath);
    codec.identifyFile(file, nullptr);
    try {
        std::unique_ptr<Pixlore::ReadImageFileInterface> read(codec.openReadFile(file));
        if (!read)
            return;
        std::unique_ptr<Pixlore::ReadImageFileFrameInterface> frame(read->openFrame(0));
        if (!frame)
            return;
        int32_t height, width;
        frame->getSize(height, width);
        uint8_t palette[3 * 256];
        frame->getPalette(256, palette);
        delete frame->getProperties();
        for (int32_t id = 0; id < 16; ++id)
            delete frame->getProperty(id);
        std::unique_ptr<Pixlore::RowIteratorInterface> rows(frame->getRowIterator());
        if (!rows)
            return;
        drain(*rows);
        if (auto* region = dynamic_cast<Pixlore::SubRegionRowIteratorInterface*>(rows.get())) {
            const int32_t seed = size > 0 ? data[size / 2] : 0;
            region->setFirst(seed % (height + 1), (seed * 7) % (width + 1));
            region->setLast(height - 1 - seed % 3, width - 1 - seed % 5);
            drain(*region);
        }
    } catch (Pixlore::PIXLOREException* error) {
        // A clear error is a good answer to a bad file.
        delete error;
    }
}

} // namespace NativeFuzz

#endif
