/*
 * Wraps one input so that its rows arrive in a richer colour model where the pair of kinds allows
 * it, and unchanged otherwise. The constructor does all the deciding: it tries the conversion,
 * falls back to the bare input, and only then initialises the filter with the target. Later calls
 * just forward to whichever provider was connected.
 */
#include "pixlore/models/PromoteDataModel.h"

#include "pixlore/models/DataModel.h"

namespace PixloreFilters {

using namespace Pixlore;

PromoteDataModel::PromoteDataModel(RowProviderInterface* input, const DataModel& target)
    : _connected(false), _sameDataType(false), _connectedInput(nullptr)
{
    if (!input)
        return;
    // A copy, because addInput may redirect the pointer to a converter while the fallback needs
    // the original.
    RowProviderInterface* connected = input;
    const DataModel* source = input->getDataModel();
    bool promoted = source && isPromotion(source->colorModelKind(), target.colorModelKind()) &&
                    addInput(connected, target);
    if (!promoted) {
        connected = input;
        // The filter is not initialised yet, so this form appends the input without converting it.
        // Calling init earlier would make it attempt the conversion again.
        addInput(connected);
    }
    _connected = true;
    _connectedInput = connected;
    // Asks the connected provider, not this filter, whose own model is the target in every case.
    const DataModel* delivered = connected->getDataModel();
    _sameDataType = delivered && delivered->dataType() == target.dataType();
    init(connected->getSize(), target);
}

bool PromoteDataModel::isPromotion(int32_t sourceKind, int32_t targetKind)
{
    switch (sourceKind) {
    case kPaletteKind:
        return targetKind == kRgbKind;
    case kGrayKind:
        return targetKind == kPaletteKind || targetKind == kRgbKind;
    case kBitonalKind:
        return targetKind == kGrayKind || targetKind == kPaletteKind || targetKind == kRgbKind;
    default:
        return false;
    }
}

void PromoteDataModel::getNextRow(DataBuffer& row)
{
    if (!_connected)
        return;
    // Rows that pass unchanged may be longer than the target's.
    prepareRow(row, _connectedInput->getRowBytes());
    _connectedInput->getNextRow(row);
}

int32_t PromoteDataModel::rowsRemaining()
{
    return _connected ? _connectedInput->rowsRemaining() : 0;
}

bool PromoteDataModel::isValid()
{
    return _connected && _sameDataType;
}

} // namespace PixloreFilters
