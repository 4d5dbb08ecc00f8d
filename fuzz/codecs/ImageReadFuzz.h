#ifndef KVX_FUZZ_CODECS_IMAGEREADFUZZ_H
#define KVX_FUZZ_CODECS_IMAGEREADFUZZ_H

// What every image reader is fuzzed with: the bytes as a file are
// identified, opened, asked for every property and decoded row by row; as a
// stream, whose reads take other paths through the decoders, the same
// without identification. Any outcome but a library
// exception, deleted here, is a finding: a crash, a leak, a hang, an
// allocation beyond the fuzzer's limit.
#include "../FuzzScratch.h"

#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/ImageFormatCodec.h"
#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace KvxFuzz {

// Images larger than this are opened but not decoded, to keep each input short.
const int64_t kMaxFuzzPixels = int64_t(1) << 22;

class FuzzStream : public Pixlore::DataStreamInterface {
public:
    FuzzStream(const uint8_t* data, size_t size) : _data(data), _size(size), _at(0) {}
    void read(int32_t count, void* buffer, int32_t& delivered) override
    {
        size_t take = std::min(_size - _at, static_cast<size_t>(std::max(count, 0)));
        std::memcpy(buffer, _data + _at, take);
        _at += take;
        delivered = static_cast<int32_t>(take);
    }
    bool write(int32_t, const void*) override { return false; }
    bool open(int32_t) override { return true; }
    bool rewind() override
    {
        _at = 0;
        return true;
    }
    void close() override {}

private:
    const uint8_t* _data;
    size_t _size;
    size_t _at;
};

inline void readRows(Pixlore::RowIteratorInterface& rows)
{
    Pixlore::DataBuffer row(rows.getBytesPerRow());
    const int32_t count = rows.getRowCount();
    rows.start();
    for (int32_t index = 0; index < count; ++index) {
        rows.getRow(row);
        rows.next();
    }
    rows.finish();
}

inline void readEverything(Pixlore::ReadImageFileFrameInterface& frame)
{
    delete frame.getProperties();
    for (int32_t id : {0, 2, 3, 6, 7, 8, 14})
        delete frame.getProperty(id);
    delete frame.getProperty(Pixlore::AsciiStringBuffer(""));
    uint8_t palette[3 * 256];
    frame.getPalette(256, palette);
    int32_t height = 0, width = 0;
    frame.getSize(height, width);
    if (height <= 0 || width <= 0 || int64_t(height) * width > kMaxFuzzPixels)
        return;
    std::unique_ptr<Pixlore::RowIteratorInterface> rows(frame.getRowIterator());
    readRows(*rows);
}

template <class Codec>
void fuzzImageReader(const uint8_t* data, size_t size)
{
    Codec codec;
    if (kvxFuzzWriteScratch(data, size)) {
        const Pixlore::FileSpecifier file(Pixlore::AsciiStringBuffer(kvxFuzzScratchPath().c_str()), 0);
        try {
            if (codec.identifyFile(file, nullptr) != Pixlore::ImageFormatCodec::kNotRecognised) {
                std::unique_ptr<Pixlore::ReadImageFileInterface> read(codec.openReadFile(file));
                std::unique_ptr<Pixlore::ReadImageFileFrameInterface> frame(read->openFrame(0));
                if (frame)
                    readEverything(*frame);
            }
        } catch (Pixlore::PIXLOREException* raised) {
            delete raised;
        }
    }
    FuzzStream stream(data, size);
    try {
        std::unique_ptr<Pixlore::ReadImageFileInterface> read(codec.openReadStream(&stream));
        std::unique_ptr<Pixlore::ReadImageFileFrameInterface> frame(read->openFrame(0));
        if (frame)
            readEverything(*frame);
    } catch (Pixlore::PIXLOREException* raised) {
        delete raised;
    }
}

} // namespace KvxFuzz

#endif
