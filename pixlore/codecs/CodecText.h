#ifndef PIXLORE_CODECS_CODECTEXT_H
#define PIXLORE_CODECS_CODECTEXT_H

#include "pixlore/runtime/StringBuffer.h"

#include <cstdint>

namespace Pixlore {

// The text of a codec string id: format names, descriptions, extensions and
// property names. There is no text module on this platform, so every text is
// the empty narrow text (one zero byte, encoding 0) and the answer is false;
// by-name lookups therefore see one name for every property.
bool loadCodecString(int32_t id, StringBuffer& text);

} // namespace Pixlore

#endif
