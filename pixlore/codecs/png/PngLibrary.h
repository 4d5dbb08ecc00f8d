#ifndef PIXLORE_CODECS_PNG_PNGLIBRARY_H
#define PIXLORE_CODECS_PNG_PNGLIBRARY_H

// How the codec calls libpng. libpng reports an error by a longjmp to the
// jump buffer of its structure, which must never pass over a C++ frame that
// has something to destroy, and C++ exceptions must never pass through
// libpng's C frames. So every call into libpng goes through pngCall, whose
// body holds nothing with a destructor; when libpng fails the jump lands in
// pngCall, which then raises from C++ alone. Callbacks that libpng calls
// catch whatever they raise, keep it in the structure's PngFailure, and
// leave through png_error.
#include <png.h>

#include <csetjmp>
#include <exception>

namespace Pixlore {

// What went wrong in a callback, raised again once libpng has been left.
struct PngFailure {
    std::exception_ptr raised;
};

// Error and warning functions of every structure the codec makes: errors
// jump back to the innermost pngCall, warnings are dropped.
[[noreturn]] void pngErrorFunction(png_structp png, png_const_charp message);
void pngWarningFunction(png_structp png, png_const_charp message);

// Raises what the structure's callbacks kept, or else "Corrupt image file" (8).
[[noreturn]] void pngRaiseFailure(png_structp png);

// Runs body, which calls libpng and owns nothing that needs destroying;
// false when libpng reported an error.
template <class Body>
bool pngTry(png_structp png, Body&& body)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    body();
    return true;
}

// The same, raising when libpng reported an error.
template <class Body>
void pngCall(png_structp png, Body&& body)
{
    if (!pngTry(png, body))
        pngRaiseFailure(png);
}

} // namespace Pixlore

#endif
