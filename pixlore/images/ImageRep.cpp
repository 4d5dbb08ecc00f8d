/*
 * Supplies the interfaces' destructors and a tile notification that ignores the change.
 */
#include "pixlore/images/ImageRep.h"

namespace Pixlore {

ImageReactorInterface::~ImageReactorInterface() = default;

void ImageReactorInterface::tileModified(int32_t, int32_t) {}

ImageRep::~ImageRep() = default;

} // namespace Pixlore
