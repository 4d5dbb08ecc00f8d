#ifndef PIXLORE_CODECS_BMP_BMPROWITERATOR_H
#define PIXLORE_CODECS_BMP_BMPROWITERATOR_H

#include "pixlore/codecs/RowDamageRecord.h"
#include "pixlore/codecs/base/RegionRowIterator.h"
#include "pixlore/codecs/bmp/BmpHeader.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixlore {

class CodecInputFile;

// Rows of an uncompressed BMP frame, top row first, read straight from
// where each lies: only the bytes of the region's columns are read. Rows
// the file does not hold come out black, and are noted.
class BmpRowIteratorUC : public RegionRowIterator, public RowDamageRecord {
protected:
    BmpRowIteratorUC(std::shared_ptr<CodecInputFile> file, const BmpHeader& header);

    void _readRow(int32_t index, uint8_t* row) final;
    // Converts the stored pixels of columns first to last into row; stored
    // holds the stored row's bytes at their places in the row.
    virtual void _convert(const uint8_t* stored, uint8_t* row, int32_t first, int32_t last) const = 0;

private:
    std::shared_ptr<CodecInputFile> _file;
    int32_t _rows;
    int32_t _bitCount;
    int64_t _storedRowBytes;
    int64_t _firstRowAt; // the stored row of the top row
    int64_t _rowStep;    // from one row to the next one down
    std::vector<uint8_t> _stored;
};

// How stored pixels of each bit count become delivered ones.
struct BmpPixelTables {
    // 1 bit: the bits complemented.
    bool invert = false;
    // 4 bits: each value through this table.
    uint8_t nibbles[16] = {};
    // 16 bits: red, green, blue and alpha of the low and the high byte, ORed.
    uint32_t lowByte[256] = {};
    uint32_t highByte[256] = {};

    void setBitFields(const uint32_t masks[3]);
};

template <int kBitCount>
class BmpRowIterator : public BmpRowIteratorUC {
public:
    BmpRowIterator(std::shared_ptr<CodecInputFile> file, const BmpHeader& header, const BmpPixelTables& tables)
        : BmpRowIteratorUC(std::move(file), header), _tables(tables)
    {
    }

protected:
    void _convert(const uint8_t* stored, uint8_t* row, int32_t first, int32_t last) const override;

private:
    BmpPixelTables _tables;
};

using BmpRowIterator_1_1 = BmpRowIterator<1>;
using BmpRowIterator_4_8 = BmpRowIterator<4>;
using BmpRowIterator_8_8 = BmpRowIterator<8>;
using BmpRowIterator_bf16_32 = BmpRowIterator<16>;
using BmpRowIterator_24_32 = BmpRowIterator<24>;
using BmpRowIterator_32_32 = BmpRowIterator<32>;

} // namespace Pixlore

#endif
