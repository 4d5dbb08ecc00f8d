// Any bytes as a TIFF file and as a TIFF stream: identification, every
// frame's description, properties, orientation, palette, rows and first
// tile. Nothing may crash, hang or allocate without bound; images that
// claim more than a few million pixels are described but not read.
#include "fuzz/FuzzScratch.h"

#include "pixlore/codecs/DataStreamInterface.h"
#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"
#include "pixlore/codecs/tiff/TiffFormatCodec.h"
#include "pixlore/runtime/FileSpecifier.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Pixlore;

namespace {

// 4,194,304 pixels, so a 2048 by 2048 image is still read.
const int64_t kMaxPixels = int64_t(1) << 22;

// Serves the input from memory without copying it, so the bytes must outlive the stream.
class BytesStream : public SeekableDataStreamInterface {
public:
    BytesStream(const uint8_t* data, size_t size) : _data(data), _size(size), _at(0) {}
    void read(int32_t count, void* buffer, int32_t& delivered) override
    {
        // A position past the end counts as nothing left; a plain subtraction would wrap to a huge
        // size. With 10 bytes, position 8 and a count of 5, 2 bytes are delivered; a negative
        // count delivers none.
        size_t left = _size - (_at < _size ? _at : _size);
        delivered = int32_t(count < 0 ? 0 : (size_t(count) < left ? size_t(count) : left));
        std::memcpy(buffer, _data + _at, size_t(delivered));
        _at += size_t(delivered);
    }
    bool write(int32_t, const void*) override { return false; }
    bool open(int32_t) override { return true; }
    bool rewind() override { return (_at = 0) == 0; }
    void close() override {}
    int32_t seek(int32_t offset, int32_t origin) override
    {
        int64_t target = 0;
        // When seekTarget refuses the request the position stays put, and the caller gets the
        // unchanged position back.
        if (seekTarget(int64_t(_at), int64_t(_size), offset, origin, target))
            _at = size_t(target);
        return int32_t(_at);
    }

private:
    const uint8_t* _data;
    size_t _size;
    size_t _at;
};

void exercise(ReadImageFileInterface* file)
{
    if (!file)
        return;
    // At most four frames are visited, so a file with a long chain of frames stays quick; the
    // first null frame ends the walk.
    for (int32_t index = 0; index < 4; ++index) {
        std::unique_ptr<ReadImageFileFrameInterface> frame(file->openFrame(index));
        if (!frame)
            break;
        int32_t height = 0, width = 0;
        frame->getSize(height, width);
        frame->getOrientation();
        uint8_t palette[3 * 256];
        frame->getPalette(256, palette);
        // The property objects belong to the caller, so they are deleted at once; otherwise the
        // leak checker would report them.
        delete frame->getProperties();
        delete frame->getProperty(7);
        // The length 24 counts the 23 characters and the terminating zero.
        StringBuffer name(24, "$TIFF_Private_Tag#33535", StringBuffer::kNarrow);
        delete frame->getProperty(name);
        // The product is taken in 64 bits, since 65536 by 65536 would overflow 32. A frame that is
        // too large is skipped rather than ending the loop, as later ones may be small.
        if (int64_t(height) * width > kMaxPixels)
            continue;
        std::unique_ptr<RowIteratorInterface> rows(frame->getRowIterator());
        if (rows) {
            DataBuffer row(uint32_t(rows->getBytesPerRow()));
            rows->start();
            for (int32_t y = 0; y < rows->getRowCount(); ++y) {
                rows->getRow(row);
                rows->next();
            }
            rows->finish();
        }
        // Only frames that also implement the direct tile interface take this path.
        if (auto* tiles = dynamic_cast<DirectTileReadInterface*>(frame.get())) {
            int32_t edge = tiles->getTileEdge(0);
            // The edge comes from the input, so it is bounded before allocating: at 8 bytes a
            // pixel, an edge of 1024 needs 8 MiB.
            if (edge > 0 && edge <= 1024) {
                std::vector<uint8_t> tile(size_t(edge) * size_t(edge) * 8);
                tiles->readTile(0, 0, tile.data());
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TiffFormatCodec codec(1);
    if (!kvxFuzzWriteScratch(data, size))
        return 0;
    const std::string& path = kvxFuzzScratchPath();
    std::u16string wide(path.begin(), path.end());
    FileSpecifier file(wide.c_str());
    try {
        codec.identifyFile(file, nullptr);
        std::unique_ptr<ReadImageFileInterface> read(codec.openReadFile(file));
        exercise(read.get());
        // Declared before the reader that uses it, so the stream is destroyed after that reader,
        // also when an exception unwinds.
        BytesStream stream(data, size);
        std::unique_ptr<ReadImageFileInterface> streamed(codec.openReadStream(&stream));
        exercise(streamed.get());
    } catch (PIXLOREException* raised) {
        CaughtException owned(raised);
    }
    return 0;
}
