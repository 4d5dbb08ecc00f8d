#ifndef TESTS_PIXLORE_ROWPROVIDERFIXTURE_H
#define TESTS_PIXLORE_ROWPROVIDERFIXTURE_H

#include "pixlore/models/ColorModel.h"
#include "pixlore/models/RowProviderInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace PixloreTest {

// Rows held in memory, delivered as a provider that writes exactly its row
// bytes into the buffer it is given and grows none: a buffer shorter than
// its rows is recorded as a fault instead of being written past.
class MemoryRows : public Pixlore::RowProviderInterface {
public:
    MemoryRows(const Pixlore::DataModel& model, int32_t width, std::vector<std::vector<uint8_t>> rows,
               int* deletions = nullptr)
        : _model(model.clone()), _width(width), _rows(std::move(rows)), _deletions(deletions)
    {
    }
    ~MemoryRows() override
    {
        if (_deletions)
            ++*_deletions;
    }

    void getNextRow(Pixlore::DataBuffer& row) override
    {
        ++rowsAsked;
        if (_next >= _rows.size())
            return;
        const std::vector<uint8_t>& source = _rows[_next++];
        if (row.size() < getRowBytes()) {
            ++shortBuffers;
            return;
        }
        std::memcpy(row.data(), source.data(), std::min(source.size(), size_t(getRowBytes())));
    }
    int32_t rowsRemaining() override { return int32_t(_rows.size() - _next); }
    Pixlore::Size getSize() override { return Pixlore::Size{_width, int32_t(_rows.size())}; }
    Pixlore::DataModel* getDataModel() override { return _model.get(); }
    bool hasRuns() override { return runs; }
    bool getNextRun(int32_t& start, int32_t& length) override
    {
        start = 3;
        length = 2;
        return runs;
    }
    void hint() override { ++hints; }
    int32_t getRunCount() override { return runs ? 7 : 1; }
    int32_t getRowBytes() override { return Pixlore::dataTypeRowBytes(_width, _model->dataType()); }
    bool isValid() override { return valid; }

    bool runs = false;
    bool valid = true;
    int hints = 0;
    int rowsAsked = 0;
    int shortBuffers = 0;

private:
    std::unique_ptr<Pixlore::DataModel> _model;
    int32_t _width;
    std::vector<std::vector<uint8_t>> _rows;
    size_t _next = 0;
    int* _deletions;
};

// count rows of random bytes, each the model's row bytes long.
inline std::vector<std::vector<uint8_t>> randomRows(const Pixlore::DataModel& model, int32_t width, int count,
                                                    unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(count));
    for (auto& row : rows) {
        row.resize(size_t(Pixlore::dataTypeRowBytes(width, model.dataType())));
        for (uint8_t& byte : row)
            byte = uint8_t(random());
    }
    return rows;
}

// Pixel i of a row of the data type, as an integer.
inline uint64_t pixelAt(const uint8_t* row, int dataType, int64_t i)
{
    switch (dataType) {
    case Pixlore::kOneBit:
        return (row[i >> 3] >> (7 - (i & 7))) & 1u;
    case Pixlore::kEightBit:
        return row[i];
    case Pixlore::kSixteenBit:
        return uint64_t(row[2 * i]) | uint64_t(row[2 * i + 1]) << 8;
    case Pixlore::kThirtyTwoBit: {
        uint64_t v = 0;
        for (int b = 3; b >= 0; --b)
            v = v << 8 | row[4 * i + b];
        return v;
    }
    default: {
        uint64_t v = 0;
        for (int b = 7; b >= 0; --b)
            v = v << 8 | row[8 * i + b];
        return v;
    }
    }
}

} // namespace PixloreTest

#endif
