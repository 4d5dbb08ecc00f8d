#include "pixlore/codecs/ccitt/CCITTDecoder.h"

#include "pixlore/codecs/ccitt/CCITTCodes.h"
#include "pixlore/codecs/ccitt/DecodeBlockStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace Pixlore {

using namespace CCITTCodes;

CCITTDecoder::~CCITTDecoder() = default;

namespace {

uint8_t kIdentity[256];
const bool kIdentityMade = [] {
    for (int value = 0; value < 256; ++value)
        kIdentity[value] = static_cast<uint8_t>(value);
    return true;
}();

// Pixels from..to of a row set (black) or cleared, bit 7 of byte 0 first.
void fillBits(uint8_t* row, uint32_t from, uint32_t to, bool black)
{
    if (from >= to)
        return;
    uint32_t firstByte = from / 8;
    const uint32_t lastByte = (to - 1) / 8;
    const uint8_t head = static_cast<uint8_t>(0xFF >> (from % 8));
    const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - (to - 1) % 8));
    if (firstByte == lastByte) {
        const uint8_t mask = head & tail;
        row[firstByte] = black ? row[firstByte] | mask : row[firstByte] & ~mask;
        return;
    }
    row[firstByte] = black ? row[firstByte] | head : row[firstByte] & ~head;
    ++firstByte;
    if (lastByte > firstByte)
        std::memset(row + firstByte, black ? 0xFF : 0x00, lastByte - firstByte);
    row[lastByte] = black ? row[lastByte] | tail : row[lastByte] & ~tail;
}

class Decoder : public CCITTDecoder {
public:
    uint32_t* setup(int32_t coding, int32_t msbFirst, int32_t width) override;
    bool decodeBlock(const uint8_t* block, int32_t size, uint8_t* rows, int32_t byteCount) override;
    void beginDecode(DataStreamInterface* stream) override;
    bool decodeRows(uint8_t* rows, int32_t byteCount) override;

private:
    enum Outcome { kRowDone, kEndOfLineMet, kBadCode, kDataEnded };

    bool _need(int bits);
    void _drop(int bits)
    {
        _accumulator >>= bits;
        _bits -= bits;
    }
    int _nextByte();
    // Drops fill bits up to and including the one bit that ends an end of line.
    bool _synchronise();
    Outcome _decodeRun(bool black, uint32_t& run);
    Outcome _decodeOneDimensional();
    Outcome _decodeTwoDimensional();
    // Appends a changing element; one at the place of the last cancels it.
    bool _change(uint32_t at);
    void _badCode(const char* table, int64_t at);
    // Completes the row with white from a0 and fills it.
    void _finishRow(uint8_t* row);

    int32_t _coding = kOneDimensional;
    int32_t _width = 0;
    size_t _rowBytes = 0;
    const uint8_t* _bitOrder = kIdentity;
    const uint8_t* _order = kIdentity;
    DataStreamInterface* _stream = nullptr;
    DecodeBlockStream* _block = nullptr; // the stream, when it is a block
    uint64_t _accumulator = 0;
    int _bits = 0;
    bool _endOfLineSeen = false;
    // Changing elements of the current and the reference row: where the
    // colour turns, black at even indexes, white at odd ones, ascending.
    std::vector<uint32_t> _runArrays;
    uint32_t* _current = nullptr;
    uint32_t* _reference = nullptr;
    size_t _capacity = 0;
    size_t _count = 0;
    size_t _referenceCount = 0;
    int64_t _a0 = 0;
};

uint32_t* Decoder::setup(int32_t coding, int32_t msbFirst, int32_t width)
{
    _runArrays.clear();
    _current = _reference = nullptr;
    if (width < 1 || width > kMaxWidth)
        return nullptr;
    _coding = coding == kTwoDimensional || coding == kGroup4 ? coding : kOneDimensional;
    _order = msbFirst == 1 ? reversedBits : kIdentity;
    _width = width;
    _rowBytes = (size_t(width) + 7) / 8;
    // A row has at most width changes; the reference row ends with sentinels.
    _capacity = size_t(width) + 1;
    try {
        _runArrays.assign(2 * (_capacity + 4), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    _current = _runArrays.data();
    _reference = _current + _capacity + 4;
    return _runArrays.data();
}

bool Decoder::decodeBlock(const uint8_t* block, int32_t size, uint8_t* rows, int32_t byteCount)
{
    DecodeBlockStream stream(block, size);
    stream.open(DataStreamInterface::kRead);
    beginDecode(&stream);
    const bool whole = decodeRows(rows, byteCount);
    _stream = nullptr;
    _block = nullptr;
    return whole;
}

void Decoder::beginDecode(DataStreamInterface* stream)
{
    _stream = stream;
    _block = dynamic_cast<DecodeBlockStream*>(stream);
    _accumulator = 0;
    _bits = 0;
    _endOfLineSeen = false;
    _bitOrder = _order;
    // The first row is coded against an all-white row.
    _referenceCount = 0;
    if (_reference)
        std::fill_n(_reference, 4, uint32_t(_width));
}

int Decoder::_nextByte()
{
    if (_block) {
        if (_block->left() <= 0)
            return -1;
        const uint8_t byte = *_block->position();
        _block->skip(1);
        return byte;
    }
    if (!_stream)
        return -1;
    uint8_t byte;
    int32_t delivered = 0;
    _stream->read(1, &byte, delivered);
    return delivered == 1 ? byte : -1;
}

bool Decoder::_need(int bits)
{
    if (_bits >= bits)
        return true;
    if (_block) {
        // From memory the accumulator is filled as far as it goes.
        const uint8_t* at = _block->position();
        const int32_t left = _block->left();
        int32_t taken = 0;
        while (_bits <= 56 && taken < left) {
            _accumulator |= uint64_t(_bitOrder[at[taken++]]) << _bits;
            _bits += 8;
        }
        _block->skip(taken);
        if (_bits >= bits)
            return true;
        if (_bits == 0)
            return false;
        _bits = bits;
        return true;
    }
    while (_bits < bits) {
        const int byte = _nextByte();
        if (byte < 0) {
            if (_bits == 0)
                return false;
            // What is missing counts as zeros.
            _bits = bits;
            return true;
        }
        _accumulator |= uint64_t(_bitOrder[byte]) << _bits;
        _bits += 8;
    }
    return true;
}

bool Decoder::_synchronise()
{
    if (!_endOfLineSeen) {
        for (;;) {
            if (!_need(11))
                return false;
            if ((_accumulator & 0x7FF) == 0)
                break;
            _drop(1);
        }
    }
    while (_need(8) && (_accumulator & 0xFF) == 0)
        _drop(8);
    for (;;) {
        if (!_need(1))
            return false;
        const bool one = _accumulator & 1;
        _drop(1);
        if (one)
            break;
    }
    _endOfLineSeen = false;
    return true;
}

void Decoder::_badCode(const char* table, int64_t at)
{
    std::fprintf(stderr, "Bad code word in %s at scanline (x %lu)", table, static_cast<unsigned long>(std::max<int64_t>(at, 0)));
}

bool Decoder::_change(uint32_t at)
{
    if (_count > 0 && _current[_count - 1] == at) {
        --_count;
        return true;
    }
    if (_count >= _capacity)
        return false;
    _current[_count++] = at;
    return true;
}

Decoder::Outcome Decoder::_decodeRun(bool black, uint32_t& run)
{
    const Entry* table = black ? blackTable : whiteTable;
    const int bits = black ? kBlackBits : kWhiteBits;
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    run = 0;
    for (;;) {
        if (!_need(bits))
            return kDataEnded;
        const Entry& entry = table[_accumulator & mask];
        switch (entry.state) {
        case kWhiteMakeUp:
        case kBlackMakeUp:
        case kSharedMakeUp:
            _drop(entry.width);
            run += entry.param;
            // Make-up codes beyond the row are corrupt, and must not wrap round.
            if (run > uint32_t(_width) + 2560) {
                _badCode(black ? "BlackTable" : "WhiteTable", _a0);
                return kBadCode;
            }
            continue;
        case kWhiteTerminating:
        case kBlackTerminating:
            _drop(entry.width);
            run += entry.param;
            return kRowDone;
        case kEndOfLine:
            _drop(entry.width);
            _endOfLineSeen = true;
            return kEndOfLineMet;
        default:
            _badCode(black ? "BlackTable" : "WhiteTable", _a0);
            return kBadCode;
        }
    }
}

Decoder::Outcome Decoder::_decodeOneDimensional()
{
    bool black = false;
    while (_a0 < _width) {
        uint32_t run;
        const Outcome outcome = _decodeRun(black, run);
        if (outcome != kRowDone)
            return outcome;
        _a0 += run;
        if (_a0 < _width && !_change(static_cast<uint32_t>(_a0)))
            return kBadCode;
        black = !black;
    }
    return kRowDone;
}

Decoder::Outcome Decoder::_decodeTwoDimensional()
{
    const uint32_t width = static_cast<uint32_t>(_width);
    uint32_t* reference = _reference;
    size_t at = 0; // index of b1 in the reference row
    bool black = false;
    _a0 = -1;
    while (_a0 < _width) {
        // b1: the first change of the reference row right of a0 to the
        // colour opposite a0's; b2 the one after it.
        while (at > 0 && int64_t(reference[at - 1]) > _a0)
            --at;
        while (int64_t(reference[at]) <= _a0 && reference[at] < width)
            ++at;
        if ((at & 1) != size_t(black) && reference[at] < width)
            ++at;
        const uint32_t b1 = reference[at];
        const uint32_t b2 = b1 < width ? reference[at + 1] : width;
        const int64_t start = std::max<int64_t>(_a0, 0);
        if (!_need(kMainBits))
            return kDataEnded;
        const Entry& entry = mainTable[_accumulator & ((1u << kMainBits) - 1)];
        switch (entry.state) {
        case kPass:
            _drop(entry.width);
            _a0 = b2;
            break;
        case kHorizontal: {
            _drop(entry.width);
            uint32_t first, second;
            Outcome outcome = _decodeRun(black, first);
            if (outcome == kRowDone)
                outcome = _decodeRun(!black, second);
            if (outcome != kRowDone) {
                if (outcome == kEndOfLineMet) {
                    _endOfLineSeen = false;
                    _badCode(black ? "BlackTable" : "WhiteTable", _a0);
                    return kBadCode;
                }
                _a0 = start;
                return outcome;
            }
            const int64_t a1 = std::min<int64_t>(start + first, _width);
            const int64_t a2 = std::min<int64_t>(a1 + second, _width);
            if (!_change(static_cast<uint32_t>(a1)) || !_change(static_cast<uint32_t>(a2)))
                return kBadCode;
            _a0 = a2;
            break;
        }
        case kV0:
        case kVerticalRight:
        case kVerticalLeft: {
            _drop(entry.width);
            const int64_t offset = entry.state == kVerticalRight  ? int64_t(entry.param)
                                   : entry.state == kVerticalLeft ? -int64_t(entry.param)
                                                                  : 0;
            const int64_t a1 = int64_t(b1) + offset;
            // A change before a0, or past the row, is corrupt code.
            if (a1 < start || a1 > _width || !_change(static_cast<uint32_t>(a1))) {
                _a0 = start;
                _badCode("MainTable", _a0);
                return kBadCode;
            }
            _a0 = a1;
            black = !black;
            break;
        }
        case kExtension:
            _drop(entry.width);
            std::fprintf(stderr, "Unsupported extentsion (x %lu)", static_cast<unsigned long>(start));
            // The colour being coded runs to the end of the row.
            _a0 = _width;
            return kBadCode;
        case kEndOfLine: {
            _drop(entry.width);
            if (!_need(4) || (_accumulator & 15) != 0)
                _badCode("EOL", start);
            _drop(std::min(_bits, 4));
            _endOfLineSeen = true;
            _a0 = _width;
            return kEndOfLineMet;
        }
        default:
            _a0 = start;
            _badCode("MainTable", _a0);
            return kBadCode;
        }
    }
    return kRowDone;
}

void Decoder::_finishRow(uint8_t* row)
{
    if (_a0 < 0)
        _a0 = 0;
    if (_a0 != _width)
        std::fprintf(stderr, "BadLength: (x %lu) : %d", static_cast<unsigned long>(_a0), _width);
    // Changes at or past the width are not changes within the row.
    while (_count > 0 && _current[_count - 1] >= uint32_t(_width))
        --_count;
    // A row cut short goes on in white.
    if (_a0 < _width && (_count & 1))
        _change(static_cast<uint32_t>(_a0));
    // The bits behind the last pixel stay as the caller left them.
    const uint8_t keep = row[_rowBytes - 1];
    const uint8_t keptBits = static_cast<uint8_t>(_width % 8 ? 0xFF >> (_width % 8) : 0);
    std::memset(row, 0, _rowBytes);
    for (size_t index = 0; index < _count; index += 2) {
        const uint32_t end = index + 1 < _count ? _current[index + 1] : uint32_t(_width);
        fillBits(row, _current[index], end, true);
    }
    row[_rowBytes - 1] = static_cast<uint8_t>((row[_rowBytes - 1] & ~keptBits) | (keep & keptBits));
}

bool Decoder::decodeRows(uint8_t* rows, int32_t byteCount)
{
    if (!_current || !rows || byteCount < 0)
        return false;
    const size_t rowCount = size_t(byteCount) / _rowBytes;
    for (size_t index = 0; index < rowCount; ++index) {
        uint8_t* row = rows + index * _rowBytes;
        _count = 0;
        _a0 = 0;
        Outcome outcome;
        bool twoDimensional = _coding == kGroup4;
        if (_coding != kGroup4) {
            if (!_synchronise()) {
                _finishRow(row);
                return false;
            }
            if (_coding == kTwoDimensional) {
                if (!_need(1)) {
                    _finishRow(row);
                    return false;
                }
                twoDimensional = !(_accumulator & 1);
                _drop(1);
            }
        }
        outcome = twoDimensional ? _decodeTwoDimensional() : _decodeOneDimensional();
        if (outcome == kDataEnded)
            std::fprintf(stderr, "PrematureEOF:: %d\n", static_cast<int>(std::max<int64_t>(_a0, 0)));
        const bool groupFourEnd = outcome == kEndOfLineMet && _coding == kGroup4;
        if (groupFourEnd) {
            // The second half of the end-of-block, as far as it is there.
            for (int bit = 0; bit < 13 && _need(1); ++bit)
                _drop(1);
        } else if (outcome == kEndOfLineMet && _a0 >= _width) {
            // A row that ended on an end of line keeps its pixels.
        }
        _finishRow(row);
        if (outcome == kDataEnded || groupFourEnd)
            return false;
        if (_coding != kOneDimensional) {
            // This row is the reference of the next, ended by sentinels.
            std::swap(_current, _reference);
            _referenceCount = _count;
            std::fill_n(_reference + _referenceCount, 4, uint32_t(_width));
        }
    }
    return true;
}

} // namespace

CCITTDecoder* createCCITTDecoder()
{
    return new (std::nothrow) Decoder;
}

} // namespace Pixlore
