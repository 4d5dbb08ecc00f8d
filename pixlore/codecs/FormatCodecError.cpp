/*
 * Defines the shared error texts as single constants for the whole library, and the function that
 * turns a text and a numeric code into a thrown FormatCodecException. The two are passed
 * separately, so the caller must pair them: nothing here checks that they match.
 */
#include "pixlore/codecs/FormatCodecError.h"

#include "pixlore/runtime/PIXLOREException.h"

namespace Pixlore {
namespace FormatCodecError {

const char* const kNullParameterText = "NULL parameter";
const char* const kInvalidFrameText = "Invalid Frame Attributes";
const char* const kPropertiesNotSetText = "Required Properties Not Set";
const char* const kInvalidRowDimensionsText = "Invalid RowIterator dimensions";
const char* const kRowsMismatchText = "RowIterator-Set Parameters mismatch";
const char* const kParametersMismatchText = "Parameters Set mismatch";
const char* const kInvalidParameterText = "Invalid parameter";
const char* const kInvalidBitsPerPixelText = "Invalid Bits Per Pixel";
const char* const kInvalidColorModelText = "Invalid Color Model";
const char* const kCorruptImageText = "Corrupt image file";

void raise(const char* text, int32_t code)
{
    throwException<FormatCodecException>(text, code);
}

} // namespace FormatCodecError
} // namespace Pixlore
