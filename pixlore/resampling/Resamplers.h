#ifndef PIXLORE_RESAMPLING_RESAMPLERS_H
#define PIXLORE_RESAMPLING_RESAMPLERS_H

#include "pixlore/models/ImageFilter.h"
#include "pixlore/resampling/ResamplerArithmetic.h"
#include "pixlore/resampling/ResamplingKernels.h"
#include "pixlore/runtime/DataBuffer.h"

#include <memory>
#include <vector>

namespace Pixlore {

class OneBitScanner;
class RowComposer;

// What a horizontal resampler is to the vertical one after it: rows it
// can pass over without computing them.
class XResampler {
public:
    virtual ~XResampler();
    // Passes over the next input row (read into scratch unless the input is
    // a row composer).
    virtual void skipRow(DataBuffer* scratch);
    // Answers whether the input is a row composer.
    virtual bool setInput(RowProviderInterface* input);

protected:
    RowProviderInterface* _xInput = nullptr; // owned by the filter
    RowComposer* _composer = nullptr;
    DataBuffer _inputRow;
    int32_t _rowsRead = 0;
    int32_t _inputHeight = 0;
};

// Changes the width of every row. The input is brought to the model given,
// or taken as it is without one.
template <class Arithmetic>
class HorizontalResampler : public ImageFilter, public XResampler {
public:
    HorizontalResampler(RowProviderInterface* input, int32_t width, int32_t kernel, const DataModel* model,
                        Arithmetic arithmetic);
    void getNextRow(DataBuffer& row) override;
    int32_t rowsRemaining() override;

protected:
    Arithmetic _arithmetic;
    int32_t _outputWidth = 0;
    std::vector<ContributionList> _lists;
    std::vector<Contribution> _pool;
};

// Changes the number of rows, keeping a window of input rows.
template <class Arithmetic>
class VerticalResampler : public ImageFilter {
public:
    VerticalResampler(RowProviderInterface* input, int32_t height, int32_t kernel, const DataModel* model,
                      Arithmetic arithmetic);
    void getNextRow(DataBuffer& row) override;
    int32_t rowsRemaining() override;

private:
    // The buffer that holds input row p, reading up to it.
    const uint8_t* _rowFor(int32_t p);

    Arithmetic _arithmetic;
    RowProviderInterface* _input = nullptr; // owned by the filter
    XResampler* _horizontal = nullptr;      // the input, when it is one
    std::unique_ptr<Resampler> _kernel;
    int32_t _outputHeight = 0;
    int32_t _delivered = 0;
    int32_t _inputWidth = 0;
    int32_t _inputHeight = 0;
    double _scale = 1.0;
    int32_t _window = 0;
    std::vector<DataBuffer> _ring; // input row j lives in _ring[j % _window]
    int32_t _lastRead = -1;
    DataBuffer _scratch;
    std::vector<Contribution> _pool;
    std::vector<const uint8_t*> _rows;
};

class GrayXResampler : public HorizontalResampler<GrayArithmetic> {
public:
    GrayXResampler(RowProviderInterface* input, int32_t width, int32_t kernel);
};

class GrayYResampler : public VerticalResampler<GrayArithmetic> {
public:
    GrayYResampler(RowProviderInterface* input, int32_t height, int32_t kernel);
};

class Data16XResampler : public HorizontalResampler<Data16Arithmetic> {
public:
    Data16XResampler(RowProviderInterface* input, int32_t width, int32_t kernel);
};

class Data16YResampler : public VerticalResampler<Data16Arithmetic> {
public:
    Data16YResampler(RowProviderInterface* input, int32_t height, int32_t kernel);
};

class Float32XResampler : public HorizontalResampler<Float32Arithmetic> {
public:
    Float32XResampler(RowProviderInterface* input, int32_t width, int32_t kernel, const float* noData = nullptr);
};

class Float32YResampler : public VerticalResampler<Float32Arithmetic> {
public:
    Float32YResampler(RowProviderInterface* input, int32_t height, int32_t kernel, const float* noData = nullptr);
};

class RgbXResampler : public HorizontalResampler<RgbArithmetic> {
public:
    RgbXResampler(RowProviderInterface* input, int32_t width, int32_t kernel, bool alpha = false);
};

class RgbYResampler : public VerticalResampler<RgbArithmetic> {
public:
    RgbYResampler(RowProviderInterface* input, int32_t height, int32_t kernel, bool alpha = false);
};

// Bitonal rows to gray rows of another width: each output pixel weighs the
// white source bits it covers; black stretches are written without weights.
class BitonalXResampler : public ImageFilter, public XResampler {
public:
    BitonalXResampler(RowProviderInterface* input, int32_t width, int32_t kernel);
    ~BitonalXResampler() override;
    void getNextRow(DataBuffer& row) override;
    int32_t rowsRemaining() override;
    // A bitonal value becomes a gray one.
    PixelValue* convertPixelValue(PixelValue& value) override;

private:
    int32_t _outputWidth = 0;
    std::vector<ContributionList> _lists;
    std::vector<Contribution> _pool;
    std::unique_ptr<OneBitScanner> _scanner;
};

} // namespace Pixlore

#endif
