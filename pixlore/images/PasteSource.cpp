/*
 * Readies a source for pasting and reports the paste's progress. preparePasteSource converts the
 * rows to the target model when the models differ, then decides from the resulting model whether
 * pixels are to be skipped and by which key. PasteProgress passes row numbers to the session's
 * monitor and hands back its wish to go on or stop.
 */
#include "pixlore/images/PasteSource.h"

#include "pixlore/images/KeyColorMapper.h"
#include "pixlore/models/ColorModel.h"
#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/runtime/SessionCallbacks.h"
#include "pixlore/session/PIXLORESession.h"

namespace Pixlore {

PasteSource preparePasteSource(RowProviderInterface* source, const DataModel& model, bool transparent,
                               const char* failureText)
{
    PasteSource prepared;
    std::unique_ptr<RowProviderInterface> rows(source);
    const DataModel* sourceModel = rows ? rows->getDataModel() : nullptr;
    if (!sourceModel)
        throwException<ImageException>(failureText, 1);
    if (*sourceModel != model) {
        // Ownership is given up while convertColorModel works on the raw pointer; failure deletes
        // the rows before throwing, success wraps them again.
        RowProviderInterface* converted = rows.release();
        if (!convertColorModel(converted, model)) {
            delete converted;
            throwException<ImageException>(failureText, 1);
        }
        rows.reset(converted);
        sourceModel = rows->getDataModel();
    }
    if (transparent && sourceModel && hasTransparency(*sourceModel)) {
        prepared.transparent = true;
        if (sourceModel->colorModelKind() == kRgbKind) {
            prepared.key = PixelValue(kRgbPixel);
        } else {
            // The mapper owns the rows from its construction on.
            KeyColorMapper* mapper = new KeyColorMapper(rows.release());
            rows.reset(mapper);
            prepared.key = mapper->getKeyColor();
        }
    }
    prepared.rows = std::move(rows);
    return prepared;
}

PasteProgress::PasteProgress(int32_t total)
    : _monitor(nullptr), _total(total), _step(total < 101 ? 1 : total / 100), _counter(0)
{
    // The monitor is looked up once, here; one set later in the session goes unnoticed by this
    // object.
    if (PIXLORESession* session = PIXLORESession::getSession())
        _monitor = session->getProgressMonitor();
}

bool PasteProgress::rowDone(int32_t index)
{
    // Without a monitor the answer is true, so the paste goes on.
    if (!_monitor || ++_counter <= _step)
        return true;
    _counter = 0;
    return _monitor->progress(index, _total);
}

bool PasteProgress::everyRow(int32_t index)
{
    return !_monitor || _monitor->progress(index, _total);
}

void PasteProgress::finished()
{
    // The monitor's answer is ignored, as no row is left to stop.
    if (_monitor)
        _monitor->progress(_total, _total);
}

} // namespace Pixlore
