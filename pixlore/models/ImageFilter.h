#ifndef PIXLORE_MODELS_IMAGEFILTER_H
#define PIXLORE_MODELS_IMAGEFILTER_H

#include "pixlore/models/PixelValue.h"
#include "pixlore/models/RowProviderInterface.h"

#include <vector>

namespace Pixlore {

// A row provider that pulls from one or more inputs and transforms their
// rows. The filter owns its inputs and its output model; each filter
// implements getNextRow and rowsRemaining. Failures raise ImageFilterException.
class ImageFilter : public RowProviderInterface {
public:
    enum ErrorCode : int32_t {
        kInitNotCalled = 0,
        kNoValidInputs = 1,
        kTooManyInputs = 3,
        kInitAlreadyCalled = 4,
    };

    ImageFilter();
    ~ImageFilter() override;
    ImageFilter(const ImageFilter&) = delete;
    ImageFilter& operator=(const ImageFilter&) = delete;

    Size getSize() override;
    DataModel* getDataModel() override;
    int32_t getRowBytes() override;
    // With exactly one input of the output's size, the input's runs;
    // otherwise every row is one run over the whole width.
    bool hasRuns() override;
    bool getNextRun(int32_t& start, int32_t& length) override;
    int32_t getRunCount() override;
    void hint() override;
    bool isValid() override;

    // Converts a value given in the source's model into this filter's output
    // model, along the chain: the value itself once some filter converted
    // it, null when none did.
    virtual PixelValue* convertPixelValue(PixelValue& value);

    // Appends the provider (taking ownership) when it is not null; once the
    // filter is initialised, the rows are first brought to its output model.
    // Whether a provider was taken.
    bool addInput(RowProviderInterface*& provider);
    // Appends the provider, put behind a colour conversion when its model
    // differs from the target; provider then points at the converter. False,
    // appending nothing, when the rows cannot be brought to the target.
    bool addInput(RowProviderInterface*& provider, const DataModel& target);
    // The output is the only input's model at the given size.
    void init(const Size& size);
    void init(const Size& size, const DataModel& model);
    RowProviderInterface* getInput(int32_t index);
    int32_t inputCount() const { return static_cast<int32_t>(_inputs.size()); }
    bool isInitialized() const { return _outputModel != nullptr; }

private:
    void _requireInit() const;
    RowProviderInterface* _onlyInputOfOutputSize();

    std::vector<RowProviderInterface*> _inputs;
    DataModel* _outputModel;
    int32_t _outputWidth;
    int32_t _outputHeight;
};

} // namespace Pixlore

#endif
