/*
 * Resizes rows by weighing source pixels with a kernel, one class working along the row and
 * another down the columns. Rows are pulled: asking the outermost filter for a row makes it fetch
 * what it needs from its input. Horizontal weights are the same for each row and are computed once
 * at construction, while the vertical side computes them per output row and keeps a ring of input
 * rows. A vertical filter that sits on a horizontal one tells it to skip rows that no output
 * needs. The bitonal class does the horizontal work on bits and delivers gray.
 */
#include "pixlore/resampling/Resamplers.h"

#include "pixlore/resampling/ResamplerArithmetic.h"

#include "pixlore/images/RowComposers.h"
#include "pixlore/models/ColorModel.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/rows/OneBitRowOperations.h"
#include "pixlore/runtime/BlockCopy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Pixlore {

namespace {

// The index counts samples, not bytes. Copying the bytes avoids any alignment or aliasing demand
// on the row buffer.
template <class Sample>
Sample load(const uint8_t* row, int64_t index)
{
    Sample value;
    std::memcpy(&value, row + index * int64_t(sizeof(Sample)), sizeof(Sample));
    return value;
}

template <class Sample>
void store(uint8_t* row, int64_t index, Sample value)
{
    std::memcpy(row + index * int64_t(sizeof(Sample)), &value, sizeof(Sample));
}

// The pool holds the weights of all output pixels together: a maximum of 7 contributors and 100
// pixels reserve 9 * 100 entries.
size_t poolSize(int sourceSize, int targetSize, int kernel)
{
    // A little room beyond the largest count, for weights that round in.
    return size_t(maxContributors(sourceSize, targetSize, kernel) + 2) * size_t(std::max(targetSize, 1));
}

// The weights of every output pixel of a row; false for an unknown kernel.
bool rowWeights(int32_t kernel, int32_t inputWidth, int32_t width, std::vector<ContributionList>& lists,
                std::vector<Contribution>& pool)
{
    // A failure leaves lists empty, which getNextRow tests for before it works.
    std::unique_ptr<Resampler> resampler = createResampler(kernel);
    if (!resampler || inputWidth < 1)
        return false;
    lists.resize(size_t(width));
    pool.resize(poolSize(inputWidth, width, kernel));
    // The lists point into the pool, so the pool must not be resized after this call.
    resampler->computeContributions(double(width) / double(inputWidth), inputWidth, width, lists.data(), pool.data());
    return true;
}

} // namespace

// XResampler --------------------------------------------------------------------

XResampler::~XResampler() = default;

// A composer can pass over a row without making it. Any other input has to deliver the row into
// scratch, or the next fetch would return the wrong one. The row is counted in both cases, so
// rowsRemaining stays in step.
void XResampler::skipRow(DataBuffer* scratch)
{
    if (_rowsRead >= _inputHeight)
        return;
    if (_composer)
        _composer->skipRow();
    else if (scratch && _xInput)
        fetchRow(*_xInput, *scratch, _xInput->getRowBytes());
    ++_rowsRead;
}

bool XResampler::setInput(RowProviderInterface* input)
{
    _xInput = input;
    // Looked up once here, so that skipRow need not repeat the cast for each row.
    _composer = dynamic_cast<RowComposer*>(input);
    _inputHeight = input ? input->getSize().height : 0;
    return _composer != nullptr;
}

// Horizontal --------------------------------------------------------------------

namespace {

// Connects the input, brought to the model when one is given; the input as
// connected, or null.
RowProviderInterface* connect(ImageFilter& filter, RowProviderInterface* input, const DataModel* model)
{
    if (!input)
        return nullptr;
    const bool taken = model ? filter.addInput(input, *model) : filter.addInput(input);
    // A refused input is deleted here, so the constructors can simply return on null without
    // leaking it.
    if (!taken) {
        delete input;
        return nullptr;
    }
    return input;
}

} // namespace

// The input is connected before the width is checked, so the filter already owns it if the
// constructor stops early. In that case _xInput stays null and getNextRow leaves the caller's row
// alone.
template <class Arithmetic>
HorizontalResampler<Arithmetic>::HorizontalResampler(RowProviderInterface* input, int32_t width, int32_t kernel,
                                                     const DataModel* model, Arithmetic arithmetic)
    : _arithmetic(arithmetic), _outputWidth(width)
{
    input = connect(*this, input, model);
    if (!input || width < 1)
        return;
    setInput(input);
    const Size in = input->getSize();
    init(Size{width, in.height});
    // The result needs no check, since an unknown kernel shows later as empty _lists.
    rowWeights(kernel, in.width, width, _lists, _pool);
}

template <class Arithmetic>
int32_t HorizontalResampler<Arithmetic>::rowsRemaining()
{
    // Each input row gives one output row, and rows passed over by skipRow count as used.
    return _inputHeight - _rowsRead;
}

template <class Arithmetic>
void HorizontalResampler<Arithmetic>::getNextRow(DataBuffer& row)
{
    using Sample = typename Arithmetic::Sample;
    if (!_xInput || _rowsRead >= _inputHeight || _lists.empty())
        return;
    const uint8_t* in = fetchRow(*_xInput, _inputRow, _xInput->getRowBytes());
    uint8_t* out = prepareRow(row, getRowBytes());
    for (int32_t i = 0; i < _outputWidth; ++i) {
        const ContributionList& list = _lists[size_t(i)];
        const Contribution* c = list.first;
        // The callback maps contributor k to its source column in the single row just read.
        store<Sample>(out, i, _arithmetic.combine(c, list.count, [&](int k) { return load<Sample>(in, c[k].pixel); }));
    }
    ++_rowsRead;
}

// Vertical ----------------------------------------------------------------------

template <class Arithmetic>
VerticalResampler<Arithmetic>::VerticalResampler(RowProviderInterface* input, int32_t height, int32_t kernel,
                                                 const DataModel* model, Arithmetic arithmetic)
    : _arithmetic(arithmetic), _kernel(createResampler(kernel)), _outputHeight(height)
{
    input = connect(*this, input, model);
    if (!input || height < 1)
        return;
    _input = input;
    // Stays null for other kinds of input, whose rows are then all read in turn.
    _horizontal = dynamic_cast<XResampler*>(input);
    const Size in = input->getSize();
    _inputWidth = in.width;
    _inputHeight = in.height;
    init(Size{in.width, height});
    if (!_kernel || in.height < 1)
        return;
    _scale = double(height) / double(in.height);
    // When reducing, the kernel is stretched over more input rows. A support of 2 needs 2 * 2 + 1
    // = 5 rows when enlarging, but at a scale of 0.5 the half width becomes 4 and the window 9.
    double halfWidth = std::min(_kernel->support(), double(in.height));
    if (_scale < 1.0)
        halfWidth /= _scale;
    _window = std::max(int32_t(2.0 * halfWidth + 1.0), 1);
    _ring.resize(size_t(_window));
    // The two spare entries give room for weights that round in, as in poolSize.
    _pool.resize(size_t(_window) + 2);
    _rows.resize(_pool.size());
    // The first rows of the window; past the input's end, copies of its last.
    for (int32_t k = 0; k < _window; ++k) {
        // _lastRead counts only rows really read. With 3 input rows and a window of 5 it ends at
        // 2, and slots 3 and 4 repeat row 2, so that no slot is left empty.
        if (_lastRead + 1 < _inputHeight) {
            fetchRow(*_input, _ring[size_t(k)], _input->getRowBytes());
            ++_lastRead;
        } else if (k > 0) {
            _ring[size_t(k)] = _ring[size_t(k - 1)];
        }
    }
}

template <class Arithmetic>
int32_t VerticalResampler<Arithmetic>::rowsRemaining()
{
    return _outputHeight - _delivered;
}

// Reads forward until row p is in the ring, each new row replacing the one _window rows before it.
// With a window of 5 and rows 0 to 4 held, asking for row 6 puts rows 5 and 6 into slots 0 and 1,
// leaving 2 to 6 available. The pointer returned is good until its slot is used again.
template <class Arithmetic>
const uint8_t* VerticalResampler<Arithmetic>::_rowFor(int32_t p)
{
    while (_lastRead < p) {
        ++_lastRead;
        fetchRow(*_input, _ring[size_t(_lastRead % _window)], _input->getRowBytes());
    }
    // Rows before the window are gone; its oldest stands in (outputs only
    // move forward, so this does not happen for a kernel's own window).
    p = std::max(p, _lastRead - _window + 1);
    return _ring[size_t(p % _window)].data();
}

template <class Arithmetic>
void VerticalResampler<Arithmetic>::getNextRow(DataBuffer& row)
{
    using Sample = typename Arithmetic::Sample;
    if (!_input || !_kernel || _delivered >= _outputHeight || _inputHeight < 1)
        return;
    const int n = _kernel->contributionsOf(_scale, _inputHeight, _delivered, _pool.data());
    // The cap keeps the indexes below within _rows.
    const int count = std::min<int>(n, int(_rows.size()));
    int32_t lo = _inputHeight, hi = -1;
    for (int k = 0; k < count; ++k) {
        lo = std::min(lo, _pool[size_t(k)].pixel);
        hi = std::max(hi, _pool[size_t(k)].pixel);
    }
    // Stops one short of lo so that _rowFor reads that row itself: with _lastRead at 4 and lo at
    // 10, rows 5 to 9 are skipped. Their ring slots keep older rows, which is acceptable only
    // because later outputs never reach back before lo.
    if (_horizontal) {
        // No horizontal work on rows no output row needs.
        while (_lastRead < lo - 1) {
            _horizontal->skipRow(&_scratch);
            ++_lastRead;
        }
    }
    // The row pointers are gathered before any pixel is made. They stay good together as long as
    // the contributors span no more than _window rows, since a wider span would reuse a slot.
    for (int k = 0; k < count; ++k)
        _rows[size_t(k)] = _rowFor(_pool[size_t(k)].pixel);
    uint8_t* out = prepareRow(row, getRowBytes());
    const Contribution* c = _pool.data();
    // Here contributor k is a whole row, and the callback reads column x of it.
    for (int32_t x = 0; x < _inputWidth; ++x)
        store<Sample>(out, x,
                      _arithmetic.combine(c, count, [&](int k) { return load<Sample>(_rows[size_t(k)], x); }));
    ++_delivered;
}

// The template bodies are in this source file, so other files can link only to the kinds
// instantiated here. A new arithmetic needs its own pair of lines.
template class HorizontalResampler<GrayArithmetic>;
template class HorizontalResampler<Data16Arithmetic>;
template class HorizontalResampler<Float32Arithmetic>;
template class HorizontalResampler<RgbArithmetic>;
template class VerticalResampler<GrayArithmetic>;
template class VerticalResampler<Data16Arithmetic>;
template class VerticalResampler<Float32Arithmetic>;
template class VerticalResampler<RgbArithmetic>;

// The nine classes ----------------------------------------------------------------

namespace {

// A local static is built on first use and lasts until the program ends, so filters can share one
// model.
const DataModel& grayModel()
{
    static const RgbGrayModel gray;
    return gray;
}

const DataModel& rgbModel()
{
    static const RgbModel rgb(kRgbKind, kThirtyTwoBit, 32);
    return rgb;
}

Data16Arithmetic data16For(RowProviderInterface* input)
{
    Data16Arithmetic arithmetic;
    const int32_t bits = input && input->getDataModel() ? input->getDataModel()->bitsUsedPerPixel() : 16;
    // Data using 12 bits is limited to 4095, so overshoot cannot spill into unused bits. A missing
    // model or a count outside 1 to 15 gives the full 16-bit range, which also keeps the shift in
    // range.
    arithmetic.maximum = bits >= 1 && bits < 16 ? (1u << bits) - 1 : 0xFFFF;
    return arithmetic;
}

Float32Arithmetic float32For(const float* noData)
{
    Float32Arithmetic arithmetic;
    arithmetic.hasNoData = noData != nullptr;
    // The zero is a filler that is not compared while hasNoData is false.
    arithmetic.noData = noData ? *noData : 0.0f;
    return arithmetic;
}

RgbArithmetic rgbFor(RowProviderInterface* input, bool alpha)
{
    RgbArithmetic arithmetic;
    // Looks at the input as it was handed in, before it is converted to the 32-bit model. Input
    // that does not already use 32 bits per pixel has transparency handling turned off.
    arithmetic.alpha = alpha && input && input->getDataModel() && input->getDataModel()->bitsUsedPerPixel() == 32;
    return arithmetic;
}

} // namespace

// Passing the gray model makes the filter convert other input to gray bytes first.
GrayXResampler::GrayXResampler(RowProviderInterface* input, int32_t width, int32_t kernel)
    : HorizontalResampler(input, width, kernel, &grayModel(), GrayArithmetic())
{
}

GrayYResampler::GrayYResampler(RowProviderInterface* input, int32_t height, int32_t kernel)
    : VerticalResampler(input, height, kernel, &grayModel(), GrayArithmetic())
{
}

// No model is passed, so samples arrive unconverted. data16For runs while the base's arguments are
// evaluated, before the input is connected and possibly deleted.
Data16XResampler::Data16XResampler(RowProviderInterface* input, int32_t width, int32_t kernel)
    : HorizontalResampler(input, width, kernel, nullptr, data16For(input))
{
}

Data16YResampler::Data16YResampler(RowProviderInterface* input, int32_t height, int32_t kernel)
    : VerticalResampler(input, height, kernel, nullptr, data16For(input))
{
}

// Floats too are taken as they come; the no-data value is copied, so the caller's pointer is not
// kept.
Float32XResampler::Float32XResampler(RowProviderInterface* input, int32_t width, int32_t kernel, const float* noData)
    : HorizontalResampler(input, width, kernel, nullptr, float32For(noData))
{
}

Float32YResampler::Float32YResampler(RowProviderInterface* input, int32_t height, int32_t kernel,
                                     const float* noData)
    : VerticalResampler(input, height, kernel, nullptr, float32For(noData))
{
}

RgbXResampler::RgbXResampler(RowProviderInterface* input, int32_t width, int32_t kernel, bool alpha)
    : HorizontalResampler(input, width, kernel, &rgbModel(), rgbFor(input, alpha))
{
}

RgbYResampler::RgbYResampler(RowProviderInterface* input, int32_t height, int32_t kernel, bool alpha)
    : VerticalResampler(input, height, kernel, &rgbModel(), rgbFor(input, alpha))
{
}

// Bitonal -------------------------------------------------------------------------

BitonalXResampler::BitonalXResampler(RowProviderInterface* input, int32_t width, int32_t kernel)
    : _outputWidth(width)
{
    static const BitonalModel bitonal;
    input = connect(*this, input, &bitonal);
    if (!input || width < 1)
        return;
    setInput(input);
    const Size in = input->getSize();
    RgbGrayModel gray;
    const RgbGrayModel* source = dynamic_cast<const RgbGrayModel*>(input->getDataModel());
    // A transparent level 0 is carried over to the gray output model.
    if (source && source->alpha(0) == 0)
        gray.setAlpha(0, 0);
    init(Size{width, in.height}, gray);
    if (!rowWeights(kernel, in.width, width, _lists, _pool))
        return;
    // Scaled once here, so that a row needs only additions: white bits weighing 0.25 and 0.5 give
    // 0.5 + 63.75 + 127.5 = 191.75, stored as 191.
    for (Contribution& c : _pool)
        c.weight *= 255.0f;
    // Made last, so its presence also tells getNextRow that the weights are ready.
    _scanner.reset(new OneBitScanner(in.width));
}

BitonalXResampler::~BitonalXResampler() = default;

int32_t BitonalXResampler::rowsRemaining()
{
    return _inputHeight - _rowsRead;
}

PixelValue* BitonalXResampler::convertPixelValue(PixelValue& value)
{
    // The base conversion runs first, and the type is tested on the value as it leaves it. A value
    // still bitonal is relabelled in place, and the caller gets its own object back.
    PixelValue* converted = ImageFilter::convertPixelValue(value);
    if (value.pixelType == kBitonalPixel) {
        value.pixelType = kGrayPixel;
        return &value;
    }
    return converted;
}

void BitonalXResampler::getNextRow(DataBuffer& row)
{
    if (!_xInput || _rowsRead >= _inputHeight || !_scanner)
        return;
    const uint8_t* in = fetchRow(*_xInput, _inputRow, _xInput->getRowBytes());
    uint8_t* out = prepareRow(row, getRowBytes());
    // The scanner must be given the row before runAt is asked about it.
    _scanner->startRow(in);
    for (int32_t i = 0; i < _outputWidth; ++i) {
        const ContributionList& list = _lists[size_t(i)];
        if (list.count <= 0) {
            out[i] = 0;
            continue;
        }
        const int32_t first = list.first[0].pixel, last = list.first[list.count - 1].pixel;
        int value = 1;
        const int length = _scanner->runAt(first, &value);
        // The shortcut needs the first and last contributors to lie in one black run. For
        // contributors 10 to 14 and a run of 8 starting at 10, 14 is below 18 and the pixel is 0.
        if (length > 0 && value == 0 && last >= first && last < first + length) {
            out[i] = 0; // inside a black stretch: no weights needed
            continue;
        }
        double x = 0.5;
        for (int k = 0; k < list.count; ++k) {
            const int32_t p = list.first[k].pixel;
            // The leftmost pixel is the highest bit: pixel 10 is in byte 1 under mask 0x20. Black
            // bits add nothing.
            if (in[p >> 3] & (0x80 >> (p & 7)))
                x += list.first[k].weight;
        }
        // Negative kernel weights can take the sum below 0 or above 255, so it is clamped before
        // narrowing.
        out[i] = uint8_t(ResamplerMath::clampTo(x, 255));
    }
    ++_rowsRead;
}

} // namespace Pixlore
