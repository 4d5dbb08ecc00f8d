#ifndef Y2D_STREAMSTRING_H
#define Y2D_STREAMSTRING_H

#include "y2d/stream/Result.h"

#include <cstdint>
#include <memory>

class WT_Stream;

// The toolkit's text: held narrow (one byte a character) while every
// character is below 128, wide (16-bit characters) otherwise. A narrow
// string holds one form at a time, the one last asked for. On the wire it
// is a plain or apostrophe-quoted narrow token, a double-quoted run of four
// hexadecimal digits per character, or "{", an int32 count of characters,
// the characters as 16-bit little-endian values, and "}".
class WT_Stream_String {
public:
    enum Format : int32_t { Empty = 0, ASCII = 1, Unicode = 2 };
    // The counted form and the token reader hold no longer text.
    static constexpr int32_t Max_Count = 65536;

    WT_Stream_String() = default;
    WT_Stream_String(const WT_Stream_String& other);
    // A null text gives the empty string.
    WT_Stream_String(const char* text);
    ~WT_Stream_String();

    // Out-of-memory failures throw WT_Result::Out_Of_Memory.
    WT_Stream_String& operator=(const WT_Stream_String& other);
    WT_Stream_String& operator=(const char* text);
    // Bytes above 127 are taken as the characters 128 to 255. A null text or
    // a length of 0 or less gives the empty string.
    void set(const char* text, int32_t length);
    void set(const char16_t* text, int32_t length);

    // The narrow text; none for a wide string.
    const char* ascii() const;
    const char16_t* unicode() const;
    bool is_ascii() const { return _format == ASCII; }
    Format format() const { return _format; }
    int32_t length() const { return _length; }
    // Whether a reader takes the text back as one operand, in the form a
    // stream that does (or does not) allow binary data writes it.
    bool fits_one_operand(bool binary_data) const;

    bool equals(const WT_Stream_String& other, bool case_sensitive = true) const;
    bool equals(const char* text, bool case_sensitive = true) const;
    bool equals_no_case(const char* text) const { return equals(text, false); }
    bool operator==(const WT_Stream_String& other) const { return equals(other, true); }
    bool operator!=(const WT_Stream_String& other) const { return !equals(other, true); }
    bool operator==(const char* text) const { return equals(text, true); }

    // Reads any of the three forms; resumable.
    WT_Result materialize(WT_Stream& stream);
    WT_Result serialize(WT_Stream& stream, bool always_quote = false) const;

    static int32_t wide_length(const char16_t* text);

private:
    void clear();

    int32_t _stage = 0;
    Format _format = Empty;
    int32_t _length = 0;
    mutable std::unique_ptr<char16_t[]> _wide;
    mutable std::unique_ptr<char[]> _narrow;
    char _peeked = 0;
};

#endif
