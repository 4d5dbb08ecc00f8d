#include "pixlore/codecs/pcx/PcxRowIterator.h"

#include "pixlore/codecs/base/CodecFile.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

namespace {

int32_t deliveredRowBytes(int kPixelBits, int32_t width)
{
    return kPixelBits == 1 ? (width + 7) / 8 : kPixelBits == 24 ? 4 * width : width;
}

} // namespace

PcxRowIteratorUC::PcxRowIteratorUC(std::shared_ptr<CodecInputFile> file, const PcxHeader& header,
                                   int32_t bytesPerRow, const PcxPixelTables& tables)
    : SequentialRowIterator(header.height(), header.width(), bytesPerRow), _file(std::move(file)),
      _bytesPerLine(static_cast<size_t>(header.bytesPerLine())),
      _pixelBytes(static_cast<size_t>(header.pixelBytesPerLine())), _planes(header.planes()), _tables(tables),
      _pendingCount(0), _pendingValue(0)
{
}

void PcxRowIteratorUC::_beginRows()
{
    _reader.reset(new CodecByteReader(*_file, PcxHeader::kBytes));
    _pendingCount = 0;
    _pendingValue = 0;
    _planeLines.assign(_pixelBytes * size_t(_planes), 0);
}

void PcxRowIteratorUC::_endRows()
{
    _reader.reset();
    std::vector<uint8_t>().swap(_planeLines);
}

void PcxRowIteratorUC::_decodeLine(uint8_t* line, size_t limit)
{
    std::memset(line, 0, limit);
    size_t produced = 0;
    auto fill = [&](uint8_t value, size_t count) {
        if (produced < limit)
            std::memset(line + produced, value, std::min(count, limit - produced));
        produced += count;
    };
    if (_pendingCount > 0) {
        const size_t count = std::min(_pendingCount, _bytesPerLine);
        fill(_pendingValue, count);
        _pendingCount -= count;
    }
    CodecByteReader& reader = *_reader;
    while (produced < _bytesPerLine) {
        const size_t available = reader.ensure(2);
        if (available == 0) {
            _noteRowDamage(kDataEndsEarlyText);
            return;
        }
        // Literal bytes straight from the buffer, as many as lie there.
        const uint8_t* data = reader.data();
        size_t at = 0;
        while (at < available && data[at] < 192 && produced < _bytesPerLine) {
            if (produced < limit)
                line[produced] = data[at];
            ++produced;
            ++at;
        }
        reader.consume(at);
        if (produced >= _bytesPerLine)
            return;
        if (at == available)
            continue;
        // A run: its code and the value after it.
        if (reader.ensure(2) < 2) {
            _noteRowDamage(kDataEndsEarlyText);
            return;
        }
        const uint8_t code = reader.data()[0];
        const uint8_t value = reader.data()[1];
        reader.consume(2);
        const size_t count = code & 63;
        const size_t fitting = std::min(count, _bytesPerLine - produced);
        fill(value, fitting);
        _pendingCount = count - fitting;
        _pendingValue = value;
    }
}

template <int kPixelBits>
PcxRowIterator<kPixelBits>::PcxRowIterator(std::shared_ptr<CodecInputFile> file, const PcxHeader& header,
                                           const PcxPixelTables& tables)
    : PcxRowIteratorUC(std::move(file), header, deliveredRowBytes(kPixelBits, header.width()), tables)
{
}

template <int kPixelBits>
void PcxRowIterator<kPixelBits>::_decodeRow(uint8_t* row)
{
    const int32_t width = getWidth();
    if constexpr (kPixelBits == 1) {
        const size_t bytes = static_cast<size_t>(getBytesPerRow());
        _decodeLine(row, bytes);
        // White is a set bit in the file, black in the library.
        for (size_t at = 0; at < bytes; ++at)
            row[at] = static_cast<uint8_t>(~row[at]);
        // The bits past the width stay clear.
        if (width % 8)
            row[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    } else if constexpr (kPixelBits == 4) {
        uint8_t* lines = _planeLines.data();
        for (int32_t plane = 0; plane < _planes; ++plane)
            _decodeLine(lines + size_t(plane) * _pixelBytes, _pixelBytes);
        if (_planes == 1) {
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t byte = lines[x / 2];
                row[x] = _tables.nibbles[x & 1 ? byte & 15 : byte >> 4];
            }
        } else {
            // Four planes of one bit: plane p gives bit p of the value.
            for (int32_t x = 0; x < width; ++x) {
                const int shift = 7 - (x & 7);
                uint8_t value = 0;
                for (int32_t plane = 0; plane < 4; ++plane)
                    value |= static_cast<uint8_t>(((lines[size_t(plane) * _pixelBytes + x / 8] >> shift) & 1) << plane);
                row[x] = _tables.nibbles[value];
            }
        }
    } else if constexpr (kPixelBits == 8) {
        _decodeLine(row, static_cast<size_t>(width));
        if (_tables.gray)
            for (int32_t x = 0; x < width; ++x)
                row[x] = _tables.grayMap[row[x]];
    } else {
        uint8_t* lines = _planeLines.data();
        for (int32_t plane = 0; plane < 3; ++plane)
            _decodeLine(lines + size_t(plane) * _pixelBytes, _pixelBytes);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = row + 4 * size_t(x);
            pixel[0] = lines[x];
            pixel[1] = lines[_pixelBytes + x];
            pixel[2] = lines[2 * _pixelBytes + x];
            pixel[3] = 255;
        }
    }
}

template class PcxRowIterator<1>;
template class PcxRowIterator<4>;
template class PcxRowIterator<8>;
template class PcxRowIterator<24>;

} // namespace Pixlore
