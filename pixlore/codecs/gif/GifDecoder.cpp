/*
 * Decodes the first image of a GIF file from LZW codes into rows of colour indexes. open walks the
 * blocks up to the first image descriptor, gathers colours and transparency on the way and notes
 * where the image data starts; restart returns there and has to come before the rows. Bytes pass
 * through _nextDataByte, which strips the block lengths, to _readCode and on to _decodeInto. A
 * plain image is decoded as decodeRow is called, so its rows come in order; an interlaced one is
 * decoded whole by restart and then looked up by row.
 */
#include "pixlore/codecs/gif/GifDecoder.h"

#include "pixlore/codecs/base/CodecByteReader.h"
#include "pixlore/codecs/base/CodecFile.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Pixlore {

namespace {

const uint8_t kExtension = 0x21;
const uint8_t kImageDescriptor = 0x2C;
const uint8_t kGraphicControl = 0xF9;
const int32_t kLargestMinimumCodeSize = 11;
// A string of the table is at most every code long, plus its first character.
const size_t kStackSize = 2 * GifDecoder::kTableSize;
const uint8_t kMissingPixel = 255;

int32_t paletteEntries(uint8_t packed)
{
    // The low three bits give the size as a power of two: 0 means 2 entries, 7 means 256.
    return 1 << ((packed & 7) + 1);
}

} // namespace

GifDecoder::GifDecoder(std::shared_ptr<const CodecInputFile> input)
    : _input(std::move(input)), _position(0), _dataStart(0), _width(0), _height(0), _entries(0),
      _transparentIndex(-1), _interlaced(false), _wholeImage(false), _minimumCodeSize(0), _codeSize(0), _codeMask(0),
      _clearCode(0), _endCode(0), _nextCode(0), _codeLimit(0), _previousCode(0), _firstCharacter(0), _stackSize(0),
      _bits(0), _bitCount(0), _blockLeft(0), _endOfData(true), _endedEarly(false), _storedRows(0)
{
    std::memset(_colorTable, 255, sizeof _colorTable);
}

GifDecoder::~GifDecoder() = default;

bool GifDecoder::_readByte(uint8_t& byte)
{
    if (!_reader->readByte(byte))
        return false;
    // open takes the start of the image data from this count, so bytes have to be consumed here or
    // in _skip for it to stay true.
    ++_position;
    return true;
}

bool GifDecoder::_skip(int64_t count)
{
    while (count > 0) {
        const size_t there = _reader->ensure(static_cast<size_t>(std::min<int64_t>(count, CodecByteReader::kBlockSize)));
        if (there == 0)
            return false;
        const size_t step = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(there)));
        _reader->consume(step);
        _position += static_cast<int64_t>(step);
        count -= static_cast<int64_t>(step);
    }
    return true;
}

bool GifDecoder::_skipSubBlocks()
{
    uint8_t length;
    // A zero length ends the list. The end of the file ends it too and still answers true; the
    // next read in open then fails.
    while (_readByte(length) && length != 0)
        if (!_skip(length))
            return false;
    return true;
}

bool GifDecoder::open()
{
    if (!_input || !_input->isOpen())
        return false;
    _reader.reset(new CodecByteReader(*_input, 0));
    _position = 0;
    uint8_t screen[13];
    for (uint8_t& byte : screen)
        if (!_readByte(byte))
            return false;
    const uint8_t screenPacked = screen[10];
    // The size bits are read even when the flag for a global table is not set; the entry count
    // then stands without a table behind it.
    int32_t globalEntries = paletteEntries(screenPacked);
    std::vector<uint8_t> globalTable;
    if (screenPacked & 0x80) {
        globalTable.resize(3 * size_t(globalEntries));
        for (uint8_t& byte : globalTable)
            if (!_readByte(byte))
                return false;
    }
    uint8_t byte;
    while (_readByte(byte)) {
        if (byte == kExtension) {
            uint8_t label;
            if (!_readByte(label))
                return false;
            // Other extensions are passed over whole, as sub-blocks.
            if (label == kGraphicControl) {
                uint8_t size;
                if (!_readByte(size))
                    return false;
                if (size == 4) {
                    uint8_t control[4];
                    for (uint8_t& value : control)
                        if (!_readByte(value))
                            return false;
                    // A later block without a transparent colour leaves an earlier one.
                    if (control[0] & 1)
                        _transparentIndex = control[3];
                } else if (!_skip(size)) {
                    return false;
                }
            }
            if (!_skipSubBlocks())
                return false;
            continue;
        }
        // Other bytes between blocks are stepped over one at a time; without an image descriptor
        // the search runs to the end of the file and fails.
        if (byte != kImageDescriptor)
            continue;
        uint8_t descriptor[9];
        for (uint8_t& value : descriptor)
            if (!_readByte(value))
                return false;
        const uint8_t packed = descriptor[8];
        const uint8_t* table = globalTable.data();
        // The image's own table, if it has one, replaces the global one together with its entry
        // count.
        _entries = globalEntries;
        std::vector<uint8_t> localTable;
        if (packed & 0x80) {
            _entries = paletteEntries(packed);
            localTable.resize(3 * size_t(_entries));
            for (uint8_t& value : localTable)
                if (!_readByte(value))
                    return false;
            table = localTable.data();
        }
        // Entries that the table does not fill stay 255 in each channel, as does the whole table
        // when the file has none.
        std::memset(_colorTable, 255, sizeof _colorTable);
        if (table && (packed & 0x80 || !globalTable.empty()))
            std::memcpy(_colorTable, table, 3 * size_t(_entries));
        uint8_t minimum;
        if (!_readByte(minimum) || minimum > kLargestMinimumCodeSize)
            return false;
        _width = littleEndian16(descriptor + 4);
        _height = littleEndian16(descriptor + 6);
        // Both sides can be 65535, whose product does not fit in 32 bits, hence the 64-bit
        // multiplication.
        if (int64_t(_width) * _height > kMaxImageBytes)
            return false;
        _interlaced = (packed & 0x40) != 0;
        _dataStart = _position;
        _minimumCodeSize = minimum;
        // Codes below the clear code stand for single pixels. A minimum size of 8 gives clear code
        // 256 and end code 257, so strings start at 258.
        _clearCode = 1 << minimum;
        _endCode = _clearCode + 1;
        _prefix.assign(kTableSize, 0);
        _suffix.assign(kTableSize, 0);
        _stack.assign(kStackSize, 0);
        for (int32_t code = 0; code < _clearCode; ++code)
            _suffix[size_t(code)] = static_cast<uint8_t>(code);
        return true;
    }
    return false;
}

// Forgets the strings learnt so far and returns to the shortest codes. With a minimum size of 8
// that is 9 bits, mask 511, next code 258 and limit 512. The suffixes stay, because the lowest of
// them are the single pixels set by open.
void GifDecoder::_resetTables()
{
    std::fill(_prefix.begin(), _prefix.end(), 0);
    _codeSize = _minimumCodeSize + 1;
    _nextCode = _clearCode + 2;
    _codeLimit = 2 * _clearCode;
    _codeMask = (1 << _codeSize) - 1;
    _stackSize = 0;
}

bool GifDecoder::restart()
{
    _reader.reset(new CodecByteReader(*_input, _dataStart));
    _position = _dataStart;
    _resetTables();
    _bits = 0;
    _bitCount = 0;
    _blockLeft = 0;
    _endOfData = false;
    _endedEarly = false;
    _wholeImage = false;
    if (!_interlaced)
        return true;
    // The stored rows are counted from the buffer's size, so it has to start empty.
    freeWholeImage();
    // Rows are kept in file order as far as the data reaches, so a short
    // file that names a huge picture holds only what it codes.
    const size_t rowBytes = size_t(_width);
    try {
        // The result of _decodeInto needs no test here: an end code also sets _endOfData, which
        // stops the loop.
        for (int32_t row = 0; row < _height && !_endOfData; ++row) {
            _image.resize(_image.size() + rowBytes, 0);
            _decodeInto(_image.data() + _image.size() - rowBytes);
        }
    } catch (const std::bad_alloc&) {
        freeWholeImage();
        return false;
    }
    // A width of 0 would divide by zero; such rows hold nothing, so all of them count as stored.
    _storedRows = _width > 0 ? static_cast<int32_t>(_image.size() / rowBytes) : _height;
    _endedEarly = _endedEarly || _storedRows < _height;
    _wholeImage = true;
    return true;
}

int32_t GifDecoder::_storedRow(int32_t row) const
{
    // Pass 1 holds every eighth row from 0, pass 2 every eighth from 4,
    // pass 3 every fourth from 2, pass 4 every other from 1.
    const int32_t first = (_height + 7) / 8;
    // Counts of the rows in the first three passes. A height of 10 gives 2, 1 and 2, for the file
    // order 0 8, 4, 2 6, 1 3 5 7 9; row 5 is then stored at 2 + 1 + 2 + 2 = 7.
    const int32_t second = (_height + 3) / 8;
    const int32_t third = (_height + 1) / 4;
    if (row % 8 == 0)
        return row / 8;
    if (row % 8 == 4)
        return first + row / 8;
    if (row % 4 == 2)
        return first + second + row / 4;
    return first + second + third + row / 2;
}

void GifDecoder::freeWholeImage()
{
    // Swapping with an empty vector gives the memory back, which clear() need not do. decodeRow
    // then reads from the stream again, so an interlaced image needs another restart.
    std::vector<uint8_t>().swap(_image);
    _wholeImage = false;
}

bool GifDecoder::_nextDataByte(uint8_t& byte)
{
    if (_endOfData)
        return false;
    // Image data comes in blocks led by their length, and a length of 0 ends it. Codes may run
    // across blocks, so _readCode sees one unbroken row of bytes.
    while (_blockLeft == 0) {
        uint8_t length;
        if (!_readByte(length) || length == 0) {
            _endOfData = true;
            return false;
        }
        _blockLeft = length;
    }
    if (!_readByte(byte)) {
        _endOfData = true;
        return false;
    }
    --_blockLeft;
    return true;
}

int32_t GifDecoder::_readCode()
{
    while (_bitCount < _codeSize) {
        uint8_t byte;
        // A code cut off by the end of the data is no code.
        if (!_nextDataByte(byte))
            return -1;
        // Codes are packed from the lowest bit up. For a 9-bit code the first byte gives the low 8
        // bits and the second its lowest bit; the other 7 bits wait for the next code.
        _bits |= uint32_t(byte) << _bitCount;
        _bitCount += 8;
    }
    const int32_t code = static_cast<int32_t>(_bits & uint32_t(_codeMask));
    _bits >>= _codeSize;
    _bitCount -= _codeSize;
    return code;
}

bool GifDecoder::decodeRow(int32_t row, uint8_t* destination)
{
    if (_wholeImage) {
        if (row < 0 || row >= _height)
            return true;
        const int32_t stored = _storedRow(row);
        // Rows that the data did not reach are filled with the missing pixel instead of being read
        // past the buffer.
        if (stored < _storedRows)
            std::memcpy(destination, &_image[size_t(stored) * size_t(_width)], size_t(_width));
        else
            std::memset(destination, kMissingPixel, size_t(_width));
        return true;
    }
    // The row number plays no part here: the stream gives whichever row comes next.
    return _decodeInto(destination);
}

bool GifDecoder::_decodeInto(uint8_t* destination)
{
    for (int32_t column = 0; column < _width; ++column) {
        // Pixels left over from the last string come first. The stack lives on between calls,
        // because a string may run from one row into the next.
        if (_stackSize > 0) {
            destination[column] = _stack[--_stackSize];
            continue;
        }
        if (_endOfData && _bitCount < _codeSize) {
            _endedEarly = true;
            std::memset(destination + column, kMissingPixel, size_t(_width - column));
            return true;
        }
        int32_t code = _readCode();
        if (code < 0) {
            _endedEarly = true;
            destination[column] = kMissingPixel;
            continue;
        }
        if (code == _clearCode) {
            _resetTables();
            // Clear codes in a row count as one. The code after them is written directly and adds
            // no string, since there is no earlier one to extend.
            do
                code = _readCode();
            while (code == _clearCode);
            if (code == _endCode) {
                _endOfData = true;
                _endedEarly = true;
                return false;
            }
            _endedEarly = _endedEarly || code < 0;
            _previousCode = code < 0 ? 0 : code;
            _firstCharacter = code < 0 ? kMissingPixel : _suffix[size_t(code)];
            destination[column] = code < 0 ? kMissingPixel : static_cast<uint8_t>(_firstCharacter);
            continue;
        }
        if (code == _endCode) {
            // Whatever follows the end code is not image data.
            _endOfData = true;
            _endedEarly = true;
            return false;
        }
        const int32_t incoming = code;
        // The code may name the string that is only now being made: the previous string plus its
        // own first character. With a minimum size of 2, codes 1 and 6 after a clear give pixel 1
        // and then 1 1, as 6 is the next free code. The last character is pushed first because the
        // stack reverses the order.
        if (code >= _nextCode) {
            _stack[_stackSize++] = static_cast<uint8_t>(_firstCharacter);
            code = _previousCode;
        }
        // A chain longer than the table is a loop in damaged data.
        while (code >= _clearCode && _stackSize < kStackSize - 1) {
            _stack[_stackSize++] = _suffix[size_t(code)];
            code = _prefix[size_t(code)];
        }
        // The end of the chain is the string's first character, which also completes the new table
        // entry below. The mask keeps the index inside the table when the loop stopped at its
        // limit.
        _firstCharacter = _suffix[size_t(code) & (kTableSize - 1)];
        _stack[_stackSize++] = static_cast<uint8_t>(_firstCharacter);
        // Once the table is full no strings are added, and the codes keep their size until a clear
        // code.
        if (_nextCode < kTableSize) {
            _prefix[size_t(_nextCode)] = static_cast<uint16_t>(_previousCode);
            _suffix[size_t(_nextCode)] = static_cast<uint8_t>(_firstCharacter);
            ++_nextCode;
            // Codes grow by a bit when the next one would no longer fit: from 9 bits to 10 when it
            // reaches 512.
            if (_nextCode >= _codeLimit && _codeLimit < kTableSize) {
                ++_codeSize;
                _codeLimit *= 2;
                _codeMask = (1 << _codeSize) - 1;
            }
        }
        // The code as read is kept, not the one the loop above walked down to, because the next
        // entry extends the whole string.
        _previousCode = incoming;
        destination[column] = _stack[--_stackSize];
    }
    return true;
}

} // namespace Pixlore
