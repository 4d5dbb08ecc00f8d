#ifndef PIXLORE_MODELS_PROMOTEDATAMODEL_H
#define PIXLORE_MODELS_PROMOTEDATAMODEL_H

#include "pixlore/models/ImageFilter.h"

namespace PixloreFilters {

// Brings rows to a richer colour model before they are written: palette to
// RGB; gray to palette or RGB; bitonal to gray, palette or RGB. Other pairs
// pass the rows unchanged; the filter reports the target model in every
// case, and is valid only when the rows it delivers have the target's data type.
class PromoteDataModel : public Pixlore::ImageFilter {
public:
    // Takes ownership of the input; a null input leaves the filter unconnected.
    PromoteDataModel(Pixlore::RowProviderInterface* input, const Pixlore::DataModel& target);

    void getNextRow(Pixlore::DataBuffer& row) override;
    int32_t rowsRemaining() override;
    bool isValid() override;

    // Whether the pair of colour model kinds is promoted.
    static bool isPromotion(int32_t sourceKind, int32_t targetKind);

private:
    bool _connected;
    bool _sameDataType;
    Pixlore::RowProviderInterface* _connectedInput;
};

} // namespace PixloreFilters

#endif
