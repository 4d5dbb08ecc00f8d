#ifndef PIXLORE_CODECS_JFIF_JFIFROWITERATOR_H
#define PIXLORE_CODECS_JFIF_JFIFROWITERATOR_H

#include "pixlore/codecs/RowDamageRecord.h"
#include "pixlore/codecs/base/RegionRowIterator.h"
#include "pixlore/codecs/jfif/JfifSource.h"

#include <memory>
#include <vector>

namespace Pixlore {

// The rows of a JPEG image, decoded in batches of up to four: gray rows of
// one byte a pixel, RGB and CMYK rows of red, green, blue and 255 (CMYK as
// stored, inverted inks: red = c k / 255). After the last row getRow gives zeros.
// libjpeg goes on past a short file or corrupt data (with gray rows); the
// warning it gave is noted against the batch it came in. Once the last row
// is read the decoder reads on to the end of the image, and what it warns
// of there is noted against the last row.
// Reduced by 2, 4 or 8, the rows are those libjpeg's scaled transforms
// give: ceil(width / reduction) by ceil(height / reduction) pixels; damage
// is still noted against the image's own rows.
class JfifRowIterator : public RegionRowIterator, public RowDamageRecord {
public:
    static constexpr int32_t kBatchRows = 4;

    explicit JfifRowIterator(std::shared_ptr<JfifSource> source, int32_t reduction = 1);

    void getRow(DataBuffer& row) override;
    // Rows in the batch decoded last.
    int32_t getBatchRowCount() const { return _batchRows; }

protected:
    void _beginRows() override;
    void _readRow(int32_t index, uint8_t* row) override;
    const uint8_t* _frameRow(int32_t index, uint8_t* own) override;
    void _endRows() override;

private:
    void _readBatch();

    void _finishImage();

    std::shared_ptr<JfifSource> _source;
    int32_t _reduction;
    int32_t _height; // of the rows delivered
    int32_t _width;
    std::unique_ptr<JfifDecoder> _decoder;
    size_t _decodedRowBytes;
    std::vector<uint8_t> _batch;
    uint8_t* _batchRowsAt[kBatchRows];
    int32_t _batchFirst; // frame row of the batch's first row
    int32_t _batchRows;
};

} // namespace Pixlore

#endif
