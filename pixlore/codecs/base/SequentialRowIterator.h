#ifndef PIXLORE_CODECS_BASE_SEQUENTIALROWITERATOR_H
#define PIXLORE_CODECS_BASE_SEQUENTIALROWITERATOR_H

#include "pixlore/codecs/RowDamageRecord.h"
#include "pixlore/codecs/RowIteratorInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Pixlore {

// The calling order of a row iterator over data that can only be decoded
// from its first row on (run-length encodings), for codecs to derive from.
// A pass runs from start to finish; each row is decoded once, when it or a
// later one is asked for, so rows stepped over with next are decoded and
// dropped. Rows come in the order the file stores them. getRow without a
// current row (before start, past the last row, after finish) or into a
// buffer shorter than a row raises FormatCodecException "Invalid parameter"
// (6) instead of touching anything. A codec that fills rows its data does
// not give notes it, for callers that must know.
class SequentialRowIterator : public RowIteratorInterface, public RowDamageRecord {
public:
    int32_t getBytesPerRow() const override;
    void getRow(DataBuffer& row) override;
    // True while the pass runs, including the step past the last row; false
    // outside a pass and for steps beyond the end.
    bool next() override;
    int32_t getRowCount() const override;
    int32_t getWidth() const override;
    void start() override;
    void finish() override;

protected:
    // Negative sizes raise "Invalid parameter".
    SequentialRowIterator(int32_t height, int32_t width, int32_t bytesPerRow);

    // A pass begins (again): position on the first stored row.
    virtual void _beginRows() = 0;
    // Decodes the next stored row into row, getBytesPerRow bytes.
    virtual void _decodeRow(uint8_t* row) = 0;
    // The pass ends; free what it held.
    virtual void _endRows() {}
    // The row being decoded did not come whole from the file.
    void _noteRowDamage(const std::string& what) { _noteDamage(_decodedRows, _height, what); }

private:
    void _endPass();

    int32_t _height;
    int32_t _width;
    int32_t _bytesPerRow;
    bool _running;
    int32_t _currentRow;
    int32_t _decodedRows;
    std::vector<uint8_t> _row;
};

} // namespace Pixlore

#endif
