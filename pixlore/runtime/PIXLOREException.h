#ifndef PIXLORE_RUNTIME_PIXLOREEXCEPTION_H
#define PIXLORE_RUNTIME_PIXLOREEXCEPTION_H

#include "pixlore/runtime/StringBuffer.h"

#include <memory>

namespace Pixlore {

// Root of the library's exceptions. They are created on the heap and thrown
// as pointers; the catcher deletes them. Cases are told apart by getCode,
// since several codes share one text, and catchers catch PIXLOREException*:
// a throw typed as the base is not seen by a handler for the concrete class.
class PIXLOREException {
public:
    explicit PIXLOREException(const AsciiStringBuffer& message, int32_t code = 0);
    PIXLOREException(const PIXLOREException& other) = default;
    PIXLOREException& operator=(const PIXLOREException& other) = default;
    virtual ~PIXLOREException();

    virtual AsciiStringBuffer& getMessage();
    virtual const AsciiStringBuffer& getMessage() const;
    virtual int32_t getCode() const;

private:
    AsciiStringBuffer _message;
    int32_t _code;
};

#define PIXLORE_DECLARE_EXCEPTION(Name)                                                                  \
    class Name : public PIXLOREException {                                                               \
    public:                                                                                              \
        Name(const AsciiStringBuffer& message, int32_t code) : PIXLOREException(message, code) {}        \
    };

PIXLORE_DECLARE_EXCEPTION(PIXLORESettingsException)
PIXLORE_DECLARE_EXCEPTION(SystemException)
PIXLORE_DECLARE_EXCEPTION(FileIOException)
PIXLORE_DECLARE_EXCEPTION(ImageConstructionException)
PIXLORE_DECLARE_EXCEPTION(ImageException)
PIXLORE_DECLARE_EXCEPTION(ImageContextException)
PIXLORE_DECLARE_EXCEPTION(ImageFilterException)
PIXLORE_DECLARE_EXCEPTION(FileDescriptorException)
PIXLORE_DECLARE_EXCEPTION(RgbPalettzAreziException)
PIXLORE_DECLARE_EXCEPTION(FormatCodecException)

#undef PIXLORE_DECLARE_EXCEPTION

// Owns a caught exception: catch (PIXLOREException* e) { CaughtException owned(e); ... }
using CaughtException = std::unique_ptr<PIXLOREException>;

// Raises a new exception of the given class, thrown as a pointer to that class.
template <class Exception>
[[noreturn]] void throwException(const char* message, int32_t code)
{
    throw new Exception(AsciiStringBuffer(message), code);
}

// The same, thrown typed as the base class, as some raise sites do.
template <class Exception>
[[noreturn]] void throwExceptionAsBase(const char* message, int32_t code)
{
    PIXLOREException* raised = new Exception(AsciiStringBuffer(message), code);
    throw raised;
}

} // namespace Pixlore

#endif
