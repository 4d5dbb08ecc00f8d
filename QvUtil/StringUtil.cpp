/*
 * Converts wide text to a given code page and builds a KVXString from the resulting bytes. A first
 * conversion call measures, a second fills a temporary buffer that is wiped whichever way the
 * function is left. Failures surface as exceptions, not as a null result.
 */
#include "QvUtil/StringUtil.h"

#include "kvxcore/base/Exception.h"
#include "platform/win/CodePage.h"
#include "platform/win/WinError.h"

#include <string.h>

#include <memory>
#include <new>

using KVXCore::KVXString;

namespace {

const char kFunction[] = "StringLocalizer::Create";

// Takes the error code as an argument so that callers read GetLastError directly after the failed
// call, before anything else can change it.
[[noreturn]] void raiseConversionError(DWORD error)
{
    switch (error) {
    case ERROR_INSUFFICIENT_BUFFER:
        KVX_THROW(KVXCore::KVXUnexpectedException,
                  u"Not able to convert the incoming string buffer to MBCS - insuffifient buffer.", kFunction);
    case ERROR_INVALID_FLAGS:
        KVX_THROW(KVXCore::KVXUnexpectedException,
                  u"Not able to convert the incoming string buffer to MBCS - invalid flags.", kFunction);
    case ERROR_INVALID_PARAMETER:
        KVX_THROW(KVXCore::KVXUnexpectedException,
                  u"Not able to convert the incoming string buffer to MBCS - invalid param.", kFunction);
    default:
        KVX_THROW(KVXCore::KVXUnexpectedException, u"Not able to convert the incoming string buffer to MBCS.",
                  kFunction);
    }
}

// Clears the converted bytes before they are freed: the text may be a password.
struct WipedBuffer {
    void operator()(char* bytes) const
    {
        // explicit_bzero is used since a plain memset right before the delete could be optimised
        // away.
        explicit_bzero(bytes, size);
        delete[] bytes;
    }
    size_t size;
};

} // namespace

KVXString* StringLocalizer::Create(const KVXCore::KVXWChar* text, UINT codePage)
{
    int length = 0;
    try {
        // The length -1 means zero-terminated input, and the count returned includes the
        // terminator: "abc" in a single-byte code page gives 4, so the buffer below has 8 bytes.
        length = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    } catch (...) {
        KVX_THROW(KVXCore::KVXUnexpectedException, u"Not able to determine the length of the incoming string buffer.",
                  kFunction);
    }
    if (length <= 0)
        raiseConversionError(GetLastError());
    // Twice the asked length, zero-filled, so the text always ends in a zero.
    const size_t size = size_t(length) * 2;
    std::unique_ptr<char[], WipedBuffer> buffer(new (std::nothrow) char[size](), WipedBuffer{size});
    if (!buffer)
        KVX_THROW(KVXCore::KVXMemoryException, u"Unable to allocate buffer for localized string.", kFunction);
    if (WideCharToMultiByte(codePage, 0, text, -1, buffer.get(), int(size), nullptr, nullptr) <= 0)
        raiseConversionError(GetLastError());
    KVXString* localized = KVXString::BuildFixedASCIIString(buffer.get());
    if (!localized)
        KVX_THROW(KVXCore::KVXMemoryException, u"Unable to allocate buffer for localized string.", kFunction);
    return localized;
}
