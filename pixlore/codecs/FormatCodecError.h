#ifndef PIXLORE_CODECS_FORMATCODECERROR_H
#define PIXLORE_CODECS_FORMATCODECERROR_H

#include <cstdint>

namespace Pixlore {

// Codes and texts of the FormatCodecException that codecs raise.
namespace FormatCodecError {

// Checks of a write file before it writes a frame, in the order they are made.
const int32_t kNullParameter = 0;
const int32_t kInvalidFrame = 0;
const int32_t kPropertiesNotSet = 1;
const int32_t kInvalidRowDimensions = 2;
const int32_t kRowsMismatch = 3;
const int32_t kParametersMismatch = 4;
const int32_t kMultipleFrames = 5;
// Shared by every codec.
const int32_t kInvalidParameter = 6;
const int32_t kInvalidBitsPerPixel = 7;
const int32_t kCorruptImage = 8;

extern const char* const kNullParameterText;      // "NULL parameter"
extern const char* const kInvalidFrameText;       // "Invalid Frame Attributes"
extern const char* const kPropertiesNotSetText;   // "Required Properties Not Set"
extern const char* const kInvalidRowDimensionsText;
extern const char* const kRowsMismatchText;
extern const char* const kParametersMismatchText;
extern const char* const kInvalidParameterText;   // "Invalid parameter"
extern const char* const kInvalidBitsPerPixelText; // "Invalid Bits Per Pixel", of the frame setters
extern const char* const kInvalidColorModelText;
extern const char* const kCorruptImageText;       // "Corrupt image file"

// Raises FormatCodecException with that text and code.
[[noreturn]] void raise(const char* text, int32_t code);

} // namespace FormatCodecError
} // namespace Pixlore

#endif
