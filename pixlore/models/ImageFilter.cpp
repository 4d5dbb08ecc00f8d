/*
 * Holds the inputs and output description that row filters share, and answers every provider
 * question except the rows themselves. Inputs are normally added first, then init fixes the output
 * model and size, once. The output model pointer doubles as the initialised flag: size, model and
 * row bytes throw while it is null, and addInput converts only once it is set. Run queries pass to
 * a lone input of the same size. The destructor deletes the inputs and the model.
 */
#include "pixlore/models/ImageFilter.h"

#include "pixlore/models/ColorModel.h"
#include "pixlore/runtime/PIXLOREException.h"

namespace Pixlore {

ImageFilter::ImageFilter() : _outputModel(nullptr), _outputWidth(0), _outputHeight(0)
{
    // Reserves capacity only; the list starts empty and may grow past five.
    _inputs.reserve(5);
}

ImageFilter::~ImageFilter()
{
    // Each provider must be added once only and not be deleted elsewhere, since every entry is
    // deleted here.
    for (RowProviderInterface* input : _inputs)
        delete input;
    delete _outputModel;
}

void ImageFilter::_requireInit() const
{
    if (!_outputModel)
        throwException<ImageFilterException>("Init has not been called", kInitNotCalled);
}

Size ImageFilter::getSize()
{
    _requireInit();
    return Size{_outputWidth, _outputHeight};
}

// The filter keeps ownership, so the pointer is good only as long as the filter lives.
DataModel* ImageFilter::getDataModel()
{
    _requireInit();
    return _outputModel;
}

int32_t ImageFilter::getRowBytes()
{
    _requireInit();
    return dataTypeRowBytes(_outputWidth, _outputModel->dataType());
}

// Runs are positions in the input's rows, so they hold for the output only if both have the same
// size. Null before init too, which is why the run methods do not throw then.
RowProviderInterface* ImageFilter::_onlyInputOfOutputSize()
{
    if (_inputs.size() != 1 || !_outputModel)
        return nullptr;
    Size size = _inputs[0]->getSize();
    return size.width == _outputWidth && size.height == _outputHeight ? _inputs[0] : nullptr;
}

bool ImageFilter::hasRuns()
{
    RowProviderInterface* input = _onlyInputOfOutputSize();
    return input ? input->hasRuns() : false;
}

bool ImageFilter::getNextRun(int32_t& start, int32_t& length)
{
    if (RowProviderInterface* input = _onlyInputOfOutputSize())
        return input->getNextRun(start, length);
    // This fallback returns true on every call, so a caller must stop after getRunCount runs, here
    // 1, and not wait for false.
    start = 0;
    length = _outputWidth;
    return true;
}

int32_t ImageFilter::getRunCount()
{
    RowProviderInterface* input = _onlyInputOfOutputSize();
    return input ? input->getRunCount() : 1;
}

void ImageFilter::hint()
{
    if (_inputs.size() == 1)
        _inputs[0]->hint();
}

bool ImageFilter::isValid()
{
    if (_inputs.empty() || !_outputModel)
        return false;
    for (RowProviderInterface* input : _inputs)
        if (!input->isValid())
            return false;
    return true;
}

// Converts nothing itself: it follows the first input that is an ImageFilter and returns that
// one's answer, ignoring later inputs. A converting filter overrides this; a chain without one
// ends in null.
PixelValue* ImageFilter::convertPixelValue(PixelValue& value)
{
    for (RowProviderInterface* input : _inputs)
        if (ImageFilter* filter = dynamic_cast<ImageFilter*>(input))
            return filter->convertPixelValue(value);
    return nullptr;
}

bool ImageFilter::addInput(RowProviderInterface*& provider)
{
    if (_outputModel)
        return addInput(provider, *_outputModel);
    if (!provider)
        return false;
    // Before init there is no model to convert to, so the provider is stored as it is; a later
    // init does not convert it either.
    _inputs.push_back(provider);
    return true;
}

bool ImageFilter::addInput(RowProviderInterface*& provider, const DataModel& target)
{
    if (!provider)
        return false;
    // Room first, so that a converter once made is never lost to a failed append.
    _inputs.reserve(_inputs.size() + 1);
    if (!convertColorModel(provider, target))
        return false;
    _inputs.push_back(provider);
    return true;
}

void ImageFilter::init(const Size& size)
{
    if (_outputModel)
        throwException<ImageFilterException>("Init has already been called", kInitAlreadyCalled);
    // With several inputs there is no single model to take over, so the caller must use the form
    // that names one.
    if (_inputs.size() > 1)
        throwException<ImageFilterException>("Too many connected inputs", kTooManyInputs);
    if (_inputs.empty())
        throwException<ImageFilterException>("No valid inputs", kNoValidInputs);
    DataModel* model = _inputs[0]->getDataModel();
    if (!model)
        throwException<ImageFilterException>("No valid inputs", kNoValidInputs);
    init(size, *model);
}

void ImageFilter::init(const Size& size, const DataModel& model)
{
    if (_outputModel)
        throwException<ImageFilterException>("Init has already been called", kInitAlreadyCalled);
    // Cloned, so the caller's model need not outlive the call. If the clone throws, the pointer
    // stays null and the filter still counts as uninitialised.
    _outputModel = model.clone();
    _outputWidth = size.width;
    _outputHeight = size.height;
}

RowProviderInterface* ImageFilter::getInput(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(_inputs.size()))
        throwException<ImageFilterException>("No valid inputs", kNoValidInputs);
    // The input remains owned by the filter.
    return _inputs[static_cast<size_t>(index)];
}

} // namespace Pixlore
