#include "pixlore/codecs/ccitt/CCITTEncoder.h"

#include "pixlore/codecs/ccitt/CCITTCodes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace Pixlore {

using namespace CCITTCodes;

CCITTEncoder::~CCITTEncoder() = default;

namespace {

inline bool pixel(const uint8_t* row, uint32_t at)
{
    return (row[at >> 3] >> (7 - (at & 7))) & 1;
}

// The first position from start on whose pixel is not of the colour, or
// the width: a byte, then eight bytes at a time.
uint32_t nextChange(const uint8_t* row, uint32_t start, uint32_t width, bool black)
{
    if (start >= width)
        return width;
    const uint8_t flip = black ? 0xFF : 0x00;
    size_t index = start >> 3;
    uint8_t other = static_cast<uint8_t>((row[index] ^ flip) & (0xFF >> (start & 7)));
    if (other)
        return std::min(uint32_t(index * 8 + __builtin_clz(uint32_t(other) << 24)), width);
    ++index;
    const uint64_t flipWord = black ? ~uint64_t(0) : 0;
    while (index * 8 + 64 <= width) {
        uint64_t word;
        std::memcpy(&word, row + index, 8);
        word = __builtin_bswap64(word ^ flipWord);
        if (word)
            return uint32_t(index * 8 + __builtin_clzll(word));
        index += 8;
    }
    for (; index * 8 < width; ++index) {
        other = static_cast<uint8_t>(row[index] ^ flip);
        if (other)
            return std::min(uint32_t(index * 8 + __builtin_clz(uint32_t(other) << 24)), width);
    }
    return width;
}

class Encoder : public CCITTEncoder {
public:
    bool setup(int32_t coding, int32_t msbFirst, int32_t options, int32_t width) override;
    bool encodeImage(const uint8_t* rows, int32_t byteCount, uint8_t* output, int32_t capacity,
                     int32_t& produced) override;
    void beginEncode(uint8_t* output, int32_t capacity) override;
    void rewindOutput() override;
    bool encodeRows(const uint8_t* rows, int32_t byteCount, int32_t& produced) override;
    int32_t endEncode(int32_t& produced) override;

private:
    void _put(uint32_t bits, int length);
    void _put(const Code& code) { _put(code.bits, code.length); }
    void _putByte(uint8_t byte);
    void _completeByte();
    void _putRun(uint32_t run, bool black);
    void _endOfLine(bool oneDimensionalNext);
    void _oneDimensional(const uint8_t* row);
    void _twoDimensional(const uint8_t* row);
    // Reverses the bits of the bytes written since written0, when the first code bit is the lowest.
    void _order(int32_t written0);

    int32_t _coding = kOneDimensional;
    bool _msbFirst = true;
    int32_t _options = 0;
    uint32_t _width = 0;
    size_t _rowBytes = 0;
    std::vector<uint8_t> _referenceRow;
    uint8_t _byte = 0;
    int _free = 8;
    bool _nextOneDimensional = true;
    int _k = 0;
    int _K = 0;
    uint8_t* _output = nullptr;
    int32_t _capacity = 0;
    int32_t _written = 0;
    bool _overflow = false;
};

bool Encoder::setup(int32_t coding, int32_t msbFirst, int32_t options, int32_t width)
{
    _referenceRow.clear();
    _width = 0;
    if (width < 1 || width > kMaxWidth)
        return false;
    _coding = coding == kTwoDimensional || coding == kGroup4 ? coding : kOneDimensional;
    _msbFirst = msbFirst != 0;
    _options = options;
    _width = static_cast<uint32_t>(width);
    _rowBytes = (size_t(width) + 7) / 8;
    if (_coding != kOneDimensional) {
        try {
            _referenceRow.assign(_rowBytes, 0);
        } catch (const std::bad_alloc&) {
            _width = 0;
            return false;
        }
    }
    return true;
}

void Encoder::beginEncode(uint8_t* output, int32_t capacity)
{
    _output = output;
    _capacity = std::max(capacity, 0);
    _written = 0;
    _overflow = false;
    _byte = 0;
    _free = 8;
    std::fill(_referenceRow.begin(), _referenceRow.end(), 0);
    _nextOneDimensional = true;
    _K = _k = _coding == kOneDimensional ? 0 : 2;
    if (_coding != kOneDimensional)
        _k = 1;
}

void Encoder::rewindOutput()
{
    _written = 0;
}

void Encoder::_putByte(uint8_t byte)
{
    if (_written >= _capacity) {
        // The buffer is spent: what it holds is unusable from here on.
        _written = 0;
        _overflow = true;
        if (_capacity == 0)
            return;
    }
    _output[_written++] = byte;
}

void Encoder::_put(uint32_t bits, int length)
{
    while (length > 0) {
        const int take = std::min(length, _free);
        const uint32_t part = (bits >> (length - take)) & ((1u << take) - 1);
        _byte = static_cast<uint8_t>(_byte | (part << (_free - take)));
        _free -= take;
        length -= take;
        if (_free == 0) {
            _putByte(_byte);
            _byte = 0;
            _free = 8;
        }
    }
}

void Encoder::_completeByte()
{
    if (_free < 8) {
        _putByte(_byte);
        _byte = 0;
        _free = 8;
    }
}

void Encoder::_putRun(uint32_t run, bool black)
{
    const Code* codes = black ? blackCodes : whiteCodes;
    while (run >= 2624) {
        _put(codes[63 + 40]);
        run -= 2560;
    }
    if (run >= 64) {
        _put(codes[63 + run / 64]);
        run %= 64;
    }
    _put(codes[run]);
}

void Encoder::_endOfLine(bool oneDimensionalNext)
{
    if (_options & kNoEndOfLines)
        return;
    if (_options & kEndOfLineFill)
        while (_free != 4)
            _put(0, 1);
    _put(kEndOfLineCode);
    if (_coding == kTwoDimensional)
        _put(oneDimensionalNext ? 1 : 0, 1);
}

void Encoder::_oneDimensional(const uint8_t* row)
{
    uint32_t at = 0;
    bool black = false;
    while (at < _width) {
        const uint32_t end = nextChange(row, at, _width, black);
        _putRun(end - at, black);
        at = end;
        black = !black;
    }
    if (_options & (kRowAlignment | kRowAlignmentToo)) {
        _completeByte();
        if (_written & 1)
            _putByte(0);
    }
}

void Encoder::_twoDimensional(const uint8_t* row)
{
    const uint8_t* reference = _referenceRow.data();
    const uint32_t width = _width;
    uint32_t a0 = 0;
    uint32_t a1 = pixel(row, 0) ? 0 : nextChange(row, 0, width, false);
    uint32_t b1 = pixel(reference, 0) ? 0 : nextChange(reference, 0, width, false);
    for (;;) {
        const uint32_t b2 = b1 < width ? nextChange(reference, b1, width, pixel(reference, b1)) : width;
        if (b2 < a1) {
            _put(kPassCode);
            a0 = b2;
        } else {
            const int64_t d = int64_t(b1) - int64_t(a1);
            if (d >= -3 && d <= 3) {
                _put(verticalCodes[d + 3]);
                a0 = a1;
            } else {
                const uint32_t a2 = a1 < width ? nextChange(row, a1, width, pixel(row, a1)) : width;
                _put(kHorizontalCode);
                const bool whiteFirst = (a0 == 0 && a1 == 0) || a0 >= width || !pixel(row, a0);
                _putRun(a1 - a0, !whiteFirst);
                _putRun(a2 - a1, whiteFirst);
                a0 = a2;
            }
        }
        if (a0 >= width || _overflow)
            break;
        const bool colour = pixel(row, a0);
        a1 = nextChange(row, a0, width, colour);
        b1 = nextChange(reference, a0, width, !colour);
        b1 = nextChange(reference, b1, width, colour);
    }
}

void Encoder::_order(int32_t written0)
{
    if (_msbFirst || _overflow)
        return;
    for (int32_t at = written0; at < _written; ++at)
        _output[at] = reversedBits[_output[at]];
}

bool Encoder::encodeRows(const uint8_t* rows, int32_t byteCount, int32_t& produced)
{
    produced = 0;
    if (_width == 0 || !rows || byteCount < 0)
        return false;
    const int32_t written0 = _written;
    const size_t rowCount = size_t(byteCount) / _rowBytes;
    for (size_t index = 0; index < rowCount && !_overflow; ++index) {
        const uint8_t* row = rows + index * _rowBytes;
        const bool oneDimensional = _coding == kOneDimensional || (_coding == kTwoDimensional && _nextOneDimensional);
        if (_coding != kGroup4)
            _endOfLine(oneDimensional);
        if (oneDimensional)
            _oneDimensional(row);
        else
            _twoDimensional(row);
        if (_coding == kTwoDimensional) {
            if (oneDimensional) {
                _nextOneDimensional = false;
            } else if (--_k == 0) {
                _nextOneDimensional = true;
                _k = _K - 1;
            }
        }
        if (_coding == kGroup4 || (_coding == kTwoDimensional && !_nextOneDimensional))
            std::memcpy(_referenceRow.data(), row, _rowBytes);
    }
    produced = _written - written0;
    _order(written0);
    return !_overflow;
}

int32_t Encoder::endEncode(int32_t& produced)
{
    const int32_t written0 = _written;
    if (_coding == kGroup4) {
        _put(kEndOfLineCode);
        _put(kEndOfLineCode);
    }
    _completeByte();
    produced = _overflow ? 0 : _written - written0;
    _order(written0);
    return produced;
}

bool Encoder::encodeImage(const uint8_t* rows, int32_t byteCount, uint8_t* output, int32_t capacity,
                          int32_t& produced)
{
    produced = 0;
    beginEncode(output, capacity);
    int32_t part = 0;
    if (!encodeRows(rows, byteCount, part))
        return false;
    int32_t ending = 0;
    endEncode(ending);
    produced = _written;
    return !_overflow;
}

} // namespace

CCITTEncoder* createCCITTEncoder()
{
    return new (std::nothrow) Encoder;
}

} // namespace Pixlore
