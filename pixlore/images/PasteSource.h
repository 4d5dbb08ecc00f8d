#ifndef PIXLORE_IMAGES_PASTESOURCE_H
#define PIXLORE_IMAGES_PASTESOURCE_H

#include "pixlore/models/PixelValue.h"
#include "pixlore/models/RowProviderInterface.h"

#include <memory>

namespace Pixlore {

class DataModel;
class ProgressMonitor;

// The rows of a paste or blend, brought to the image's model, and whether
// they keep transparency, and with which key: RGB rows with 32 bits used skip
// pixels whose alpha is 0 (an RGB key); gray and palette rows with a
// transparent level skip the key colour of a key-colour mapper put in front
// of them; anything else is opaque.
struct PasteSource {
    std::unique_ptr<RowProviderInterface> rows;
    bool transparent = false;
    PixelValue key;
};

// Takes the source. Rows that cannot be brought to the model raise
// ImageException code 1 with the text; the source is deleted then.
PasteSource preparePasteSource(RowProviderInterface* source, const DataModel& model, bool transparent,
                               const char* failureText);

// Told after each row of a paste: step rows apart (1 up to 100 rows, else a
// hundredth), then once more at the end. Without the session's monitor it
// tells nothing.
class PasteProgress {
public:
    explicit PasteProgress(int32_t total);
    // The row just done, counted from 0; false when the monitor asks to stop.
    bool rowDone(int32_t index);
    // Every row, as blends report.
    bool everyRow(int32_t index);
    void finished();

private:
    ProgressMonitor* _monitor; // not owned
    int32_t _total;
    int32_t _step;
    int32_t _counter;
};

} // namespace Pixlore

#endif
