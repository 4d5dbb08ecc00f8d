#ifndef PLATFORM_COM_HRESULTERROR_H
#define PLATFORM_COM_HRESULTERROR_H

#include "platform/com/ComTypes.h"

#include <exception>

namespace Platform {

// A failure raised as an exception that carries its HRESULT, for code that
// reports failed allocations and conversions by throwing.
class HResultError : public std::exception {
public:
    explicit HResultError(HRESULT hr) noexcept;
    HRESULT hr() const noexcept { return _hr; }
    const char* what() const noexcept override { return _text; }

private:
    HRESULT _hr;
    char _text[32];
};

[[noreturn]] void throwHResult(HRESULT hr);

} // namespace Platform

#endif
