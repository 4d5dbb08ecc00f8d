#ifndef PIXLORE_CODECS_CODECVERSION_H
#define PIXLORE_CODECS_CODECVERSION_H

#include <cstdint>

namespace Pixlore {

// Version texts are comma-separated fields. A codec's text begins with a
// comma (field 1 empty); field 2 is the interface major version, 3 the
// interface minor, 4 to 6 the codec's own major, minor and build, 7 a further
// number, 8 the class name and 9 the build tag:
// ",4,0,1,1,0068,0002,PngFormatCodec,KESTRELBUILD".

// The integer at the start of field `field` (1 for the first): an optional
// sign and decimal digits, leading zeros allowed, held at the 32-bit limits.
// 0 for a null text, a missing field or one that starts otherwise.
int32_t versionField(const char* text, int32_t field);

// Fields 4, 5 and 6 of a codec's version text.
void readCodecVersion(const char* text, int32_t& major, int32_t& minor, int32_t& build);

// Fields 2 and 3 of a codec's version text.
void readCodecApiVersion(const char* text, int32_t& major, int32_t& minor);

} // namespace Pixlore

#endif
