#ifndef PIXLORE_CODECS_STRINGSEQUAL_H
#define PIXLORE_CODECS_STRINGSEQUAL_H

#include "pixlore/runtime/StringBuffer.h"

namespace Pixlore {

// Whether two names are the same text: both narrow (encodings 0 and 4) or
// both UTF-16, compared up to their terminators; any other pairing differs.
bool stringsEqual(const StringBuffer& a, const StringBuffer& b);

} // namespace Pixlore

#endif
