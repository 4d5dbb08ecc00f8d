/*
 * Turns a libpng error into a jump, and once that has landed in C++ code, into an exception.
 */
#include "pixlore/codecs/png/PngLibrary.h"

#include "pixlore/codecs/FormatCodecError.h"

namespace Pixlore {

void pngErrorFunction(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarningFunction(png_structp, png_const_charp) {}

void pngRaiseFailure(png_structp png)
{
    PngFailure* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    if (failure && failure->raised) {
        // The slot is cleared before rethrowing, so a later failure cannot raise this exception
        // again.
        std::exception_ptr raised = failure->raised;
        failure->raised = nullptr;
        std::rethrow_exception(raised);
    }
    FormatCodecError::raise(FormatCodecError::kCorruptImageText, FormatCodecError::kCorruptImage);
}

} // namespace Pixlore
