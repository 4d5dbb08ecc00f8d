#ifndef PIXLORE_CODECS_PICT_PICTTRANSFERMODE_H
#define PIXLORE_CODECS_PICT_PICTTRANSFERMODE_H

#include "pixlore/codecs/pict/PictPixelData.h"

#include <cstdint>

namespace Pixlore {

// The colour a transfer mode other than source copy leaves where a source
// colour meets a destination colour; the operation colour weighs the blend
// and pins the two pinned modes.
PictColor applyTransferMode(int32_t mode, const PictColor& source, const PictColor& destination,
                            const PictColor& operation);

} // namespace Pixlore

#endif
