#ifndef BENCH_PIXLORE_SQUARERGBAROWS_H
#define BENCH_PIXLORE_SQUARERGBAROWS_H

#include "pixlore/models/ColorModel.h"
#include "pixlore/models/RowProviderInterface.h"

#include <cstdint>

namespace PixloreBench {

// The rows of a square RGBA picture of edge pixels a side, without runs;
// a subclass writes the bytes of each row.
class SquareRgbaRows : public Pixlore::RowProviderInterface {
public:
    explicit SquareRgbaRows(int32_t edge) : _edge(edge) {}

    void getNextRow(Pixlore::DataBuffer& row) override
    {
        if (_next < _edge)
            _fill(Pixlore::prepareRow(row, getRowBytes()), _next++);
    }
    int32_t rowsRemaining() override { return _edge - _next; }
    Pixlore::Size getSize() override { return Pixlore::Size{_edge, _edge}; }
    Pixlore::DataModel* getDataModel() override { return &_model; }
    bool hasRuns() override { return false; }
    bool getNextRun(int32_t& start, int32_t& length) override
    {
        start = 0;
        length = _edge;
        return true;
    }
    void hint() override {}
    int32_t getRunCount() override { return 1; }
    int32_t getRowBytes() override { return _edge * 4; }
    bool isValid() override { return true; }

protected:
    // Writes the row bytes of row y into row.
    virtual void _fill(uint8_t* row, int32_t y) = 0;

    int32_t _edge;

private:
    int32_t _next = 0;
    Pixlore::RgbModel _model{Pixlore::kRgbKind, Pixlore::kThirtyTwoBit, 32};
};

} // namespace PixloreBench

#endif
