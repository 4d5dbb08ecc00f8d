/*
 * Copies the message into the exception's own buffer, while function and file are taken over as
 * bare pointers.
 */
#include "kvxcore/base/Exception.h"

namespace KVXCore {

KVXException::KVXException(const KVXWChar* message, const char* function, const KVXWChar* file, int32_t line)
    : _function(function), _file(file), _line(line)
{
    _copyMessage(message);
}

KVXException::KVXException(const KVXException& other)
    : KVXCoreMemory(), _function(other._function), _file(other._file), _line(other._line)
{
    _copyMessage(other._message);
}

KVXException& KVXException::operator=(const KVXException& other)
{
    if (this != &other) {
        _copyMessage(other._message);
        _function = other._function;
        _file = other._file;
        _line = other._line;
    }
    return *this;
}

KVXException::~KVXException() = default;

void KVXException::_copyMessage(const KVXWChar* message)
{
    // Stops at 511 units so the closing zero fits: a 600-unit message keeps its first 511, and a
    // null one becomes the empty text.
    size_t n = 0;
    if (message) {
        while (n < kMessageUnits - 1 && message[n]) {
            _message[n] = message[n];
            ++n;
        }
    }
    _message[n] = 0;
}

} // namespace KVXCore
