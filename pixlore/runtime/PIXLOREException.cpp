/*
 * Holds a message and a code; the virtual destructor lets a catcher delete a derived exception
 * through a base pointer.
 */
#include "pixlore/runtime/PIXLOREException.h"

namespace Pixlore {

PIXLOREException::PIXLOREException(const AsciiStringBuffer& message, int32_t code) : _message(message), _code(code)
{
}

PIXLOREException::~PIXLOREException() = default;

AsciiStringBuffer& PIXLOREException::getMessage()
{
    return _message;
}

const AsciiStringBuffer& PIXLOREException::getMessage() const
{
    return _message;
}

int32_t PIXLOREException::getCode() const
{
    return _code;
}

} // namespace Pixlore
