/*
 * Resizes images by picking or repeating whole pixels and rows, without blending. A RowPixel works
 * out a table from the two widths in init, is pointed at its rows by setRows, and then applies the
 * table in scaleRow. Scale maps each output row to an input row, reads its input strictly forwards
 * until that row is in _inputRow, and passes it through the row scaler or copies it. _lastRead and
 * _delivered carry the position from one getNextRow to the next.
 */
#include "pixlore/resampling/Scale.h"

#include "pixlore/images/RowComposers.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/runtime/BlockCopy.h"

#include <algorithm>
#include <cstring>

namespace Pixlore {

// RowPixel ---------------------------------------------------------------------

RowPixel::~RowPixel() = default;

void RowPixel::init(int sourceWidth, int targetWidth)
{
    // Widths below 1 are raised to 1, so the divisions and the first table entry are valid.
    _sourceWidth = std::max(sourceWidth, 1);
    _targetWidth = std::max(targetWidth, 1);
    _ratio = double(_sourceWidth) / double(_targetWidth);
    // Decides what _table means: run lengths indexed by source pixel, or source indices indexed by
    // target pixel. Halving is in integers, so 5 to 11 replicates and 5 to 9 does not.
    _replicate = _sourceWidth <= _targetWidth / 2;
    _replicateByFills = _sourceWidth <= _targetWidth / 8;
    if (_replicate)
        _buildReplicateTable();
    else
        _buildIndexTable();
}

void RowPixel::_buildReplicateTable()
{
    const double f = double(_targetWidth) / double(_sourceWidth);
    _table.assign(size_t(_sourceWidth), 0);
    // Each run is the difference of two rounded end positions, so rounding errors do not add up
    // and the runs sum to the target width. 3 to 8 pixels gives ends 3, 5, 8 and runs 3, 2, 3.
    _table[0] = int32_t(f + 0.5);
    for (int i = 1; i < _sourceWidth; ++i)
        _table[size_t(i)] = int32_t(f * (i + 1) + 0.5) - int32_t(f * i + 0.5);
}

void RowPixel::_buildIndexTable()
{
    _table.assign(size_t(_targetWidth), 0);
    // Entry 0 stays 0 from the assign. 10 to 4 pixels gives 0, 3, 5, 8.
    for (int i = 1; i < _targetWidth; ++i)
        _table[size_t(i)] = std::min(int32_t(_ratio * i + 0.5), int32_t(_sourceWidth - 1));
}

void RowPixel::setRows(const void* source, void* target)
{
    _source = static_cast<const uint8_t*>(source);
    _target = static_cast<uint8_t*>(target);
}

template <class Pixel>
void RowPixelOf<Pixel>::copyPixel(int sourceIndex, int targetIndex)
{
    // A byte copy, so the rows need not be aligned for Pixel.
    std::memcpy(_target + size_t(targetIndex) * sizeof(Pixel), _source + size_t(sourceIndex) * sizeof(Pixel),
                sizeof(Pixel));
}

namespace {

template <class Pixel>
void fillPixels(uint8_t* target, Pixel value, int count)
{
    // All four branches are compiled for each Pixel, hence the widening to 64 bits before the
    // shift by 32, which a narrower type could not take.
    if (sizeof(Pixel) == 1)
        fillBytes(target, int(value), count);
    else if (sizeof(Pixel) == 2)
        fillShorts(target, uint16_t(value), count);
    else if (sizeof(Pixel) == 4)
        fillWords(target, uint32_t(value), count);
    else
        fillDoubleWords(target, uint32_t(uint64_t(value)), uint32_t(uint64_t(value) >> 32), count);
}

} // namespace

template <class Pixel>
void RowPixelOf<Pixel>::scaleRow()
{
    if (!_replicate) {
        for (int i = 0; i < _targetWidth; ++i)
            copyPixel(_table[size_t(i)], i);
        return;
    }
    int at = 0;
    for (int i = 0; i < _sourceWidth && at < _targetWidth; ++i) {
        // Held to the room left, so a run cannot write past the target row.
        const int count = std::min(_table[size_t(i)], _targetWidth - at);
        if (_replicateByFills) {
            Pixel value;
            std::memcpy(&value, _source + size_t(i) * sizeof(Pixel), sizeof(Pixel));
            fillPixels<Pixel>(_target + size_t(at) * sizeof(Pixel), value, count);
            at += count;
        } else {
            for (int k = 0; k < count; ++k)
                copyPixel(i, at++);
        }
    }
}

// The template bodies are visible only here, so each pixel type in use needs its instantiation in
// this list.
template class RowPixelOf<uint8_t>;
template class RowPixelOf<uint16_t>;
template class RowPixelOf<uint32_t>;
template class RowPixelOf<uint64_t>;

void RowPixelOne::init(int sourceWidth, int targetWidth)
{
    RowPixel::init(sourceWidth, targetWidth);
    // Runs are painted for any enlargement, not only from twice the width.
    if (_targetWidth >= _sourceWidth && !_replicate) {
        // The flag and the table must change together, as the base class has just built an index
        // table. 3 to 4 pixels now gives runs 1, 2, 1; equal widths give runs of 1.
        _replicate = true;
        _buildReplicateTable();
    }
}

void RowPixelOne::setRows(const void* source, void* target)
{
    RowPixel::setRows(source, target);
    // Needs the width from init. setSource leaves the target alone, which is what lets further
    // rows be added to it.
    std::memset(_target, 0, size_t((_targetWidth + 7) / 8));
}

void RowPixelOne::copyPixel(int sourceIndex, int targetIndex)
{
    // A clear source bit writes nothing, so bits set by an earlier row survive.
    if (_source[sourceIndex >> 3] & (0x80 >> (sourceIndex & 7)))
        _target[targetIndex >> 3] |= uint8_t(0x80 >> (targetIndex & 7));
}

namespace {

void setBits(uint8_t* row, int first, int count)
{
    for (int bit = first; bit < first + count;) {
        // Whole bytes are written only on a byte boundary with 8 or more bits left. For first 6
        // and count 12, bits 6 and 7 go singly, byte 1 at once, then bits 16 and 17 singly.
        if ((bit & 7) == 0 && first + count - bit >= 8) {
            row[bit >> 3] = 0xFF;
            bit += 8;
        } else {
            row[bit >> 3] |= uint8_t(0x80 >> (bit & 7));
            ++bit;
        }
    }
}

} // namespace

void RowPixelOne::scaleRow()
{
    if (!_replicate) {
        for (int i = 0; i < _targetWidth; ++i)
            copyPixel(_table[size_t(i)], i);
        return;
    }
    // at is the target position of source pixel i. Neighbouring set pixels are joined into one
    // run, painted when a clear pixel ends it.
    int at = 0, runStart = 0;
    bool inRun = false;
    for (int i = 0; i < _sourceWidth; ++i) {
        // Not taken while a run is open, since the first clear pixel must go through the code
        // below to close it.
        if ((i & 7) == 0 && _source[i >> 3] == 0 && i + 8 <= _sourceWidth && !inRun) {
            // A white byte moves on by its eight entries at once.
            for (int k = 0; k < 8; ++k)
                at += _table[size_t(i + k)];
            // The loop's own increment supplies the eighth step.
            i += 7;
            continue;
        }
        const bool set = (_source[i >> 3] & (0x80 >> (i & 7))) != 0;
        if (set && !inRun) {
            runStart = at;
            inRun = true;
        } else if (!set && inRun) {
            setBits(_target, runStart, std::min(at, _targetWidth) - runStart);
            inRun = false;
        }
        at += _table[size_t(i)];
    }
    // A run that touches the right edge has no clear pixel after it to close it.
    if (inRun)
        setBits(_target, runStart, std::min(at, _targetWidth) - runStart);
}

RowPixel* createRowPixel(int dataType)
{
    switch (dataType) {
    case kOneBit:
        return new RowPixelOne;
    case kEightBit:
        return new RowPixelEight;
    case kSixteenBit:
        return new RowPixelSixteen;
    case kThirtyTwoBit:
        return new RowPixelThirtyTwo;
    case kSixtyFourBit:
        return new RowPixelSixtyFour;
    default:
        return nullptr;
    }
}

// Scale ------------------------------------------------------------------------

Scale::Scale(RowProviderInterface* input, const Size& size)
{
    // The constructor owns the input even when it refuses it. _input then stays null, and
    // getNextRow does nothing.
    if (size.width < 1 || size.height < 1 || !input) {
        delete input;
        return;
    }
    const Size inputSize = input->getSize();
    if (!addInput(input))
        return;
    _input = input;
    _composer = dynamic_cast<RowComposer*>(input);
    init(size);
    const int32_t dataType = getDataModel()->dataType();
    _inputHeight = inputSize.height;
    _outputHeight = size.height;
    _ratio = double(_inputHeight) / double(_outputHeight);
    _widthChanges = inputSize.width != size.width;
    if (_widthChanges) {
        _scaler.reset(createRowPixel(dataType));
        if (_scaler)
            _scaler->init(inputSize.width, size.width);
    }
    // Widened to 64 bits so that the product cannot overflow.
    if (getDataModel()->colorModelKind() == kBitonalKind && int64_t(_outputHeight) * 5 < _inputHeight) {
        int32_t g = _inputHeight / _outputHeight;
        if (g > 5) {
            // The limit is about three quarters of the reduction, capped at 20: 1000 to 100 rows
            // gives g = 10 and limit 8, while 3000 to 100 gives 23, held to 20.
            g = g >= 100 ? g / 2 : g - g / 4;
            _mergeLimit = std::min(g, 20);
            _merging = true;
            // Merging needs a scaler even at an unchanged width, because a plain copy would
            // overwrite the rows already merged.
            if (!_scaler) {
                _scaler.reset(createRowPixel(dataType));
                if (_scaler)
                    _scaler->init(inputSize.width, inputSize.width);
            }
        }
    }
    prepareRow(_inputRow, _input->getRowBytes());
}

Scale::~Scale() = default;

int32_t Scale::rowsRemaining()
{
    return _outputHeight - _delivered;
}

int32_t Scale::sourceRowOf(int32_t r) const
{
    // The half takes the centre of the output row: 10 to 4 rows reads input rows 1, 3, 6, 8.
    int64_t row = int64_t((r + 0.5) * _ratio);
    return int32_t(std::min<int64_t>(std::max<int64_t>(row, 0), _inputHeight - 1));
}

void Scale::_skipOne()
{
    // A composer can pass over a row without delivering it; any other input has to be read, which
    // overwrites _inputRow.
    if (_composer)
        _composer->skipRow();
    else
        fetchRow(*_input, _inputRow, _input->getRowBytes());
    ++_lastRead;
}

void Scale::_readUpTo(int32_t row)
{
    while (_lastRead < row - 1)
        _skipOne();
    // When enlarging, several output rows share one input row; nothing is read then and _inputRow
    // is used again. Rows must be asked for in rising order, as there is no way back.
    if (_lastRead < row) {
        fetchRow(*_input, _inputRow, _input->getRowBytes());
        ++_lastRead;
    }
}

void Scale::getNextRow(DataBuffer& row)
{
    if (!_input || _delivered >= _outputHeight)
        return;
    uint8_t* out = prepareRow(row, getRowBytes());
    const int32_t d = sourceRowOf(_delivered);
    if (_merging && _scaler) {
        _scaler->setRows(_inputRow.data(), out); // the row starts from zeros
        int32_t merged = 0;
        // Stops just before row d, which is always added below, whatever the limit.
        while (_lastRead < d - 1) {
            // Tests the number of the row about to be read. With 1000 to 100 rows, the first
            // output row merges rows 1 and 3 with row 5, the next 7, 9, 11 and 13 with row 15.
            if (((_lastRead + 1) & 1) && merged < _mergeLimit) {
                fetchRow(*_input, _inputRow, _input->getRowBytes());
                ++_lastRead;
                // setRows here would clear what has been merged so far.
                _scaler->setSource(_inputRow.data());
                _scaler->scaleRow(); // ORed in
                ++merged;
            } else {
                _skipOne();
            }
        }
        _readUpTo(d);
        _scaler->setSource(_inputRow.data());
        _scaler->scaleRow();
        ++_delivered;
        return;
    }
    _readUpTo(d);
    if (_scaler) {
        _scaler->setRows(_inputRow.data(), out);
        _scaler->scaleRow();
    } else {
        // The smaller of the two sizes keeps the copy inside both buffers.
        fastCopy(out, _inputRow.data(), unsigned(std::min(getRowBytes(), _inputRow.size())));
    }
    ++_delivered;
}

} // namespace Pixlore
