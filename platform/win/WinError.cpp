/*
 * Keeps a separate last error code for each thread, starting at 0.
 */
#include "platform/win/WinError.h"

namespace {

thread_local DWORD lastError = 0;

} // namespace

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD code)
{
    lastError = code;
}
