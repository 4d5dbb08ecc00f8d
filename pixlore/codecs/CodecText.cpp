/*
 * Gives every string id the same empty text and answers false.
 */
#include "pixlore/codecs/CodecText.h"

namespace Pixlore {

bool loadCodecString(int32_t, StringBuffer& text)
{
    static const char kEmpty = 0;
    text.set(1, &kEmpty, StringBuffer::kNarrow);
    return false;
}

} // namespace Pixlore
