/*
 * Builds the exception's message in its own fixed buffer, so constructing it allocates no string.
 */
#include "platform/com/HResultError.h"

#include <cstdio>

namespace Platform {

HResultError::HResultError(HRESULT hr) noexcept : _hr(hr)
{
    std::snprintf(_text, sizeof _text, "HRESULT 0x%08X", static_cast<unsigned>(hr));
}

void throwHResult(HRESULT hr)
{
    throw HResultError(hr);
}

} // namespace Platform
