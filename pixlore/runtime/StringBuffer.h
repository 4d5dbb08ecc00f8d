#ifndef PIXLORE_RUNTIME_STRINGBUFFER_H
#define PIXLORE_RUNTIME_STRINGBUFFER_H

#include <cstdint>

namespace Pixlore {

// A counted byte buffer holding a text and the tag of its encoding. Storing
// never throws: when memory runs out the buffer is left empty (no data).
class StringBuffer {
public:
    enum Encoding : int32_t {
        kNarrow = 0,    // text in the ANSI code page
        kUtf8 = 1,
        kUtf16 = 2,     // native-order 16-bit units
        kWide = 3,      // a second 16-bit form: counted like UTF-16, never converted
        kMultibyte = 4, // multibyte text in the ANSI code page
    };

    StringBuffer();
    StringBuffer(int32_t byteLength, const void* bytes, int32_t encoding);
    StringBuffer(const StringBuffer& other);
    virtual ~StringBuffer();

    virtual char* data();
    virtual const char* data() const;
    virtual int32_t byteLength() const;
    virtual int32_t encoding() const;
    // Replaces the content by a copy of byteLength bytes; null bytes leave the
    // new array zeroed for the caller to fill. A negative length stores nothing.
    virtual void set(int32_t byteLength, const void* bytes, int32_t encoding);
    virtual StringBuffer& operator=(const StringBuffer& other);
    // True when nothing is held or every byte is zero.
    virtual bool isEmpty() const;

    // Same encoding, same length and same bytes; a buffer without data equals nothing.
    bool operator==(const StringBuffer& other) const;
    bool operator!=(const StringBuffer& other) const { return !(*this == other); }

private:
    void _release();

    int32_t _byteLength;
    char* _data;
    int32_t _encoding;
};

// The narrow text of exception messages: the text with its terminator, encoding 0.
class AsciiStringBuffer : public StringBuffer {
public:
    using StringBuffer::operator=;
    using StringBuffer::set;

    AsciiStringBuffer() = default;
    explicit AsciiStringBuffer(const char* text);
    AsciiStringBuffer(const AsciiStringBuffer& other) = default;
    AsciiStringBuffer& operator=(const AsciiStringBuffer& other) = default;

    virtual void set(const char* text);
};

// Bytes of a zero-terminated text, terminator included; 0 for an unknown encoding.
int32_t stringByteLength(const void* text, int32_t encoding);

// Converts between UTF-16 and the ANSI code page (and from UTF-8 to UTF-16);
// every other pairing copies the source, encoding included.
void convertString(const StringBuffer& from, StringBuffer& to, int32_t targetEncoding);

// The process-wide empty text (length 0, no data, encoding 0).
const StringBuffer& emptyString();

} // namespace Pixlore

#endif
