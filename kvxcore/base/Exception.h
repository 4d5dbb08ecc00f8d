/*
 * Defines the exceptions raised across the library and the macro that raises them. The base class
 * carries the message and the place of the raise, and one macro stamps out the concrete classes,
 * which differ only in their C++ type and the name they report. A raise builds a local exception
 * with the current source file and line, then throws a copy of it, so handlers can catch one class
 * or the common base.
 */
#ifndef KVXCORE_EXCEPTION_H
#define KVXCORE_EXCEPTION_H

#include "kvxcore/base/CoreMemory.h"

namespace KVXCore {

// Root of the KVX exception family: a copied message plus where it was raised.
class KVXException : public virtual KVXCoreMemory {
public:
    // Counts the closing zero, so a message holds at most 511 units of text.
    static const size_t kMessageUnits = 512;

    KVXException(const KVXWChar* message, const char* function, const KVXWChar* file, int32_t line);
    KVXException(const KVXException& other);
    KVXException& operator=(const KVXException& other);
    ~KVXException() override;

    // The class name, e.g. u"KVXIOException".
    virtual const KVXWChar* type() const = 0;

    const KVXWChar* message() const { return _message; }
    const char* function() const { return _function; }
    const KVXWChar* file() const { return _file; }
    int32_t line() const { return _line; }

private:
    void _copyMessage(const KVXWChar* message);

    // Held inside the object, so copying an exception allocates nothing for its text.
    KVXWChar _message[kMessageUnits];
    // Not copied: the function and file texts must outlive every copy of the exception. String
    // literals do, such as the one KVX_SOURCE_FILE gives.
    const char* _function;
    const KVXWChar* _file;
    int32_t _line;
};

// The override of type() is what makes each class concrete, as the base leaves it pure.
#define KVX_DECLARE_EXCEPTION(Name)                                                                  \
    class Name : public KVXException {                                                               \
    public:                                                                                          \
        Name(const KVXWChar* message, const char* function, const KVXWChar* file, int32_t line)      \
            : KVXException(message, function, file, line) {}                                         \
        Name(const Name& other) = default;                                                           \
        const KVXWChar* type() const override { return u## #Name; }                                  \
    };

KVX_DECLARE_EXCEPTION(KVXMemoryException)
KVX_DECLARE_EXCEPTION(KVXOverflowException)
KVX_DECLARE_EXCEPTION(KVXUnexpectedException)
KVX_DECLARE_EXCEPTION(KVXInvalidArgumentException)
KVX_DECLARE_EXCEPTION(KVXNotImplementedException)
KVX_DECLARE_EXCEPTION(KVXIOException)
KVX_DECLARE_EXCEPTION(KVXStringException)
KVX_DECLARE_EXCEPTION(KVXIllegalStateException)
KVX_DECLARE_EXCEPTION(KVXDoesNotExistException)
KVX_DECLARE_EXCEPTION(KVXNullPointerException)
KVX_DECLARE_EXCEPTION(KVXTypeMismatchException)
KVX_DECLARE_EXCEPTION(KVXInvalidTypeException)

#undef KVX_DECLARE_EXCEPTION

} // namespace KVXCore

// Two steps are needed because ## pastes its operand unexpanded: KVX_WIDEN first lets __FILE__
// become a literal, where pasting directly would give the identifier u__FILE__.
#define KVX_WIDEN2(text) u##text
#define KVX_WIDEN(text) KVX_WIDEN2(text)
#define KVX_SOURCE_FILE KVX_WIDEN(__FILE__)

// Raises a copy of a local exception of the given class, as every raise site does.
#define KVX_THROW(ExceptionClass, message, function)                                             \
    do {                                                                                         \
        ExceptionClass kvxRaised_(message, function, KVX_SOURCE_FILE, __LINE__);                 \
        throw ExceptionClass(kvxRaised_);                                                        \
    } while (0)

#endif
