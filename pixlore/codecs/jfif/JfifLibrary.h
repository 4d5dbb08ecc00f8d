#ifndef PIXLORE_CODECS_JFIF_JFIFLIBRARY_H
#define PIXLORE_CODECS_JFIF_JFIFLIBRARY_H

// How the codec calls libjpeg. libjpeg reports an error through the error
// manager's exit, which here jumps back to the innermost jfifCall: the
// jump must never pass over a C++ frame with something to destroy, and C++
// exceptions must never pass through libjpeg's C frames. So every call into
// libjpeg goes through jfifCall, whose body holds nothing with a
// destructor; when libjpeg fails, jfifCall raises from C++ alone. The
// sources and destinations libjpeg calls catch what their streams raise,
// keep it in the error manager, and leave through the error exit.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <exception>

namespace Pixlore {

// libjpeg's error manager with the jump back and what a callback raised.
// Warnings print nothing; the first that tells of lost or corrupt image data
// (the file ending early, a bad code, a segment cut short) is kept, while
// decoding goes on as libjpeg chooses.
struct JfifErrors {
    jpeg_error_mgr manager; // first, so libjpeg's pointer to it leads here
    jmp_buf jump;
    std::exception_ptr raised;
    int damageCode = 0; // 0 while the data is whole
    char damageText[JMSG_LENGTH_MAX] = {};
};

// Fills the manager for a structure about to be created.
jpeg_error_mgr* jfifErrorManager(JfifErrors& errors);
// Raises what a callback kept, or else "Corrupt image file" (8).
[[noreturn]] void jfifRaiseFailure(JfifErrors& errors);
// Leaves libjpeg from a callback, with what it caught kept for raising.
[[noreturn]] void jfifFail(j_common_ptr info, int messageCode);

template <class Body>
bool jfifTry(JfifErrors& errors, Body&& body)
{
    if (setjmp(errors.jump))
        return false;
    body();
    return true;
}

template <class Body>
void jfifCall(JfifErrors& errors, Body&& body)
{
    if (!jfifTry(errors, body))
        jfifRaiseFailure(errors);
}

} // namespace Pixlore

#endif
