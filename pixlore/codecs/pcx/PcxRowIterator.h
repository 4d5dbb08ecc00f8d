#ifndef PIXLORE_CODECS_PCX_PCXROWITERATOR_H
#define PIXLORE_CODECS_PCX_PCXROWITERATOR_H

#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/SequentialRowIterator.h"
#include "pixlore/codecs/pcx/PcxHeader.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixlore {

class CodecInputFile;

// How decoded pixels become delivered ones.
struct PcxPixelTables {
    // 4 bits: each value through this table (v x 17 in a gray frame).
    uint8_t nibbles[16] = {};
    // 8 bits: in a gray frame the red value of each palette entry.
    bool gray = false;
    uint8_t grayMap[256] = {};
};

// The rows of a PCX frame, top row first. Every plane line is run-length
// encoded: a byte of 192 or more is a run of its low six bits' count of the
// byte that follows, any other byte stands for itself. A run that reaches
// past its line goes on in the next one; lines longer than the pixels need
// drop the rest, lines the file does not hold are 0 (and noted).
class PcxRowIteratorUC : public SequentialRowIterator {
protected:
    PcxRowIteratorUC(std::shared_ptr<CodecInputFile> file, const PcxHeader& header, int32_t bytesPerRow,
                     const PcxPixelTables& tables);

    void _beginRows() override;
    void _endRows() override;
    // Decodes one plane line: its first limit bytes into line, the rest dropped.
    void _decodeLine(uint8_t* line, size_t limit);

    std::shared_ptr<CodecInputFile> _file;
    size_t _bytesPerLine;
    size_t _pixelBytes; // of one plane line
    int32_t _planes;
    PcxPixelTables _tables;
    std::vector<uint8_t> _planeLines;

private:
    std::unique_ptr<CodecByteReader> _reader;
    size_t _pendingCount;
    uint8_t _pendingValue;
};

// One member per layout of the delivered pixel: 1 packed bit, 4 bits as
// one byte, 8 bits, 24 bits as red, green, blue, 255.
template <int kPixelBits>
class PcxRowIterator : public PcxRowIteratorUC {
public:
    PcxRowIterator(std::shared_ptr<CodecInputFile> file, const PcxHeader& header, const PcxPixelTables& tables);

protected:
    void _decodeRow(uint8_t* row) override;
};

using PcxRowIterator_1_1 = PcxRowIterator<1>;
using PcxRowIterator_4_8 = PcxRowIterator<4>;
using PcxRowIterator_8_8 = PcxRowIterator<8>;
using PcxRowIterator_24_32 = PcxRowIterator<24>;

} // namespace Pixlore

#endif
