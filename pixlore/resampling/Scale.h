#ifndef PIXLORE_RESAMPLING_SCALE_H
#define PIXLORE_RESAMPLING_SCALE_H

#include "pixlore/models/ImageFilter.h"
#include "pixlore/runtime/DataBuffer.h"

#include <memory>
#include <vector>

namespace Pixlore {

class RowComposer;

// Scales one row to another width, nearest neighbour. Enlarging by 2 or
// more it replicates each source pixel over a run of target pixels;
// otherwise it picks one source pixel for each target pixel.
class RowPixel {
public:
    virtual ~RowPixel();
    virtual void init(int sourceWidth, int targetWidth);
    virtual void setRows(const void* source, void* target);
    // Another source row into the same target.
    void setSource(const void* source) { _source = static_cast<const uint8_t*>(source); }
    virtual void copyPixel(int sourceIndex, int targetIndex) = 0;
    virtual void scaleRow() = 0;

    bool isReplicating() const { return _replicate; }
    // Replicating: target pixels of each source pixel; otherwise the source
    // pixel of each target pixel.
    const std::vector<int32_t>& table() const { return _table; }

protected:
    void _buildReplicateTable();
    void _buildIndexTable();

    int _sourceWidth = 0;
    int _targetWidth = 0;
    double _ratio = 1.0;
    bool _replicate = false;
    bool _replicateByFills = false;
    std::vector<int32_t> _table;
    const uint8_t* _source = nullptr;
    uint8_t* _target = nullptr;
};

// Pixels of 8 to 64 bits.
template <class Pixel>
class RowPixelOf : public RowPixel {
public:
    void copyPixel(int sourceIndex, int targetIndex) override;
    void scaleRow() override;
};

using RowPixelEight = RowPixelOf<uint8_t>;
using RowPixelSixteen = RowPixelOf<uint16_t>;
using RowPixelThirtyTwo = RowPixelOf<uint32_t>;
using RowPixelSixtyFour = RowPixelOf<uint64_t>;

// One-bit pixels, first pixel in the most significant bit. The target row
// starts from zeros at setRows and bits are only ever set, so several rows
// scaled into it are OR-ed together.
class RowPixelOne : public RowPixel {
public:
    void init(int sourceWidth, int targetWidth) override;
    void setRows(const void* source, void* target) override;
    void copyPixel(int sourceIndex, int targetIndex) override;
    void scaleRow() override;
};

// The row scaler of the data type; null for any other.
RowPixel* createRowPixel(int dataType);

// Delivers its input at another size, nearest neighbour: each output row is
// the input row its centre falls in. Reducing a bitonal image more than
// five times, it ORs up to 20 of the skipped odd rows into each output row
// so that thin lines survive.
class Scale : public ImageFilter {
public:
    // Takes the input; a size below 1 x 1 leaves the filter unconnected.
    Scale(RowProviderInterface* input, const Size& size);
    ~Scale() override;

    void getNextRow(DataBuffer& row) override;
    int32_t rowsRemaining() override;

    // The input row output row r is taken from.
    int32_t sourceRowOf(int32_t r) const;
    int32_t mergeLimit() const { return _merging ? _mergeLimit : 0; }

private:
    // Passes over input rows up to (not including) row; reads row into the buffer.
    void _readUpTo(int32_t row);
    void _skipOne();

    RowProviderInterface* _input = nullptr; // owned by the filter
    RowComposer* _composer = nullptr;       // the input, when it is one
    DataBuffer _inputRow;
    std::unique_ptr<RowPixel> _scaler;
    int32_t _inputHeight = 0;
    int32_t _outputHeight = 0;
    double _ratio = 1.0;
    int32_t _lastRead = -1;
    int32_t _delivered = 0;
    int32_t _mergeLimit = 0;
    bool _widthChanges = false;
    bool _merging = false;
};

} // namespace Pixlore

#endif
