#ifndef PIXLORE_CODECS_PNG_PNGROWITERATOR_H
#define PIXLORE_CODECS_PNG_PNGROWITERATOR_H

#include "pixlore/codecs/base/RegionRowIterator.h"
#include "pixlore/codecs/png/PngSource.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Pixlore {

// What both iterators share: the frame kind, the reader of the pass and how
// libpng's rows become delivered rows.
class PngRowIteratorBase : public RegionRowIterator {
public:
    // Bits of one delivered pixel for each kind.
    static int32_t bitsPerPixel(PngFrameKind kind);

protected:
    PngRowIteratorBase(std::shared_ptr<PngSource> source);

    // Takes a reader for the pass and has it deliver the frame's rows;
    // answers the number of passes.
    int _startReader();
    // A row as libpng delivers it, turned into the frame's row.
    void _deliver(const uint8_t* decoded, uint8_t* row) const;
    // libpng's rows are already the frame's rows.
    bool _decodesInPlace() const { return _conversion == kAsDecoded; }

    std::shared_ptr<PngSource> _source;
    PngFrameKind _kind;
    std::unique_ptr<PngReader> _reader;
    size_t _decodedRowBytes;

private:
    enum Conversion { kAsDecoded, kGrayOfPairs, kRgbOfTriples };
    Conversion _conversion;
};

// Rows of a plain file, decoded one by one as they are asked for.
class PngRowIterator : public PngRowIteratorBase {
public:
    explicit PngRowIterator(std::shared_ptr<PngSource> source);

protected:
    void _beginRows() override;
    void _readRow(int32_t index, uint8_t* row) override;
    void _endRows() override;

private:
    int32_t _nextRow;
    std::vector<uint8_t> _decoded;
};

// Rows of an Adam7 file: the whole image is decoded, pass by pass, when the
// iteration starts, and held until it ends.
class PngInterlacedRowIterator : public PngRowIteratorBase {
public:
    // The most an image may take in memory while it is deinterlaced.
    static constexpr size_t kMaxImageBytes = size_t(1) << 30;

    explicit PngInterlacedRowIterator(std::shared_ptr<PngSource> source);

protected:
    void _beginRows() override;
    void _readRow(int32_t index, uint8_t* row) override;
    void _endRows() override;

private:
    std::unique_ptr<uint8_t[]> _image;
    std::vector<uint8_t*> _rows;
};

} // namespace Pixlore

#endif
