/*
 * Holds a text as ASCII bytes or as 16-bit characters and codes it to and from the stream. The set
 * overloads choose the form: characters all below 128 make it ASCII, anything higher Unicode, no
 * characters Empty. Between calls at most one of the two buffers is held; an ASCII text may stand
 * in either, since ascii() and unicode() convert it on demand, but a Unicode text stands only in
 * _wide. materialize keeps its place in _stage and passes what it read through set, so that equals
 * can rely on the form.
 */
#include "y2d/values/StreamString.h"

#include "y2d/stream/Stream.h"

#include <cstring>
#include <new>
#include <string>

namespace {

// Room for length characters and a closing zero, which is written here, so callers copy only the
// characters themselves. The rest is left unset. Failure is thrown as a WT_Result, not as
// std::bad_alloc; length must not be negative.
template <typename Char>
std::unique_ptr<Char[]> allocate(int32_t length)
{
    Char* text = new (std::nothrow) Char[size_t(length) + 1];
    if (!text)
        throw WT_Result::Out_Of_Memory;
    text[length] = 0;
    return std::unique_ptr<Char[]>(text);
}

// A fixed case folding, independent of the process locale: ASCII, Latin-1,
// the pairs of Latin Extended-A, Greek and Cyrillic capitals.
char16_t fold_case(char16_t c)
{
    // 0xD7 is the multiplication sign, which stands among the Latin-1 capitals but has no small
    // form.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return char16_t(c + 0x20);
    // Here capitals are even and the small letter follows: 0x100 gives 0x101, and 0x101 stays.
    // 0x130, the dotted capital I, does not pair with 0x131 and is left alone.
    if (((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && c != 0x130)
        return c % 2 == 0 ? char16_t(c + 1) : c;
    // In these two ranges the parity is reversed: the capital 0x139 is odd and gives 0x13A.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return c % 2 == 1 ? char16_t(c + 1) : c;
    // The small form of this letter lies back in Latin-1, outside the pairs.
    if (c == 0x178)
        return 0xFF;
    // 0x3A2 is an unassigned place among the Greek capitals.
    if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return char16_t(c + 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return char16_t(c + 0x50);
    return c;
}

// Anything but a hex digit counts as 0; no error is reported from here.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

} // namespace

WT_Stream_String::WT_Stream_String(const WT_Stream_String& other)
{
    *this = other;
}

WT_Stream_String::WT_Stream_String(const char* text)
{
    *this = text;
}

WT_Stream_String::~WT_Stream_String() = default;

// The read stage is left alone, as materialize calls this in the middle of a read.
void WT_Stream_String::clear()
{
    _wide.reset();
    _narrow.reset();
    _format = Empty;
    _length = 0;
}

WT_Stream_String& WT_Stream_String::operator=(const WT_Stream_String& other)
{
    if (this == &other)
        return *this;
    if (other._format == ASCII) {
        // Asked for through ascii(), because the other string may hold its ASCII text wide at the
        // moment; that call then converts the other's buffer.
        const char* text = other.ascii();
        std::unique_ptr<char[]> copy = allocate<char>(other._length);
        std::memcpy(copy.get(), text, size_t(other._length));
        // Only now does the old text go: had the allocation thrown, this string would be
        // unchanged.
        clear();
        _narrow = std::move(copy);
    } else if (other._format == Unicode) {
        std::unique_ptr<char16_t[]> copy = allocate<char16_t>(other._length);
        std::memcpy(copy.get(), other._wide.get(), size_t(other._length) * sizeof(char16_t));
        clear();
        _wide = std::move(copy);
    } else {
        clear();
        return *this;
    }
    _format = other._format;
    _length = other._length;
    return *this;
}

WT_Stream_String& WT_Stream_String::operator=(const char* text)
{
    set(text, text ? int32_t(std::strlen(text)) : 0);
    return *this;
}

// The text may be this string's own: it is copied before the old text goes.
void WT_Stream_String::set(const char* text, int32_t length)
{
    if (!text || length <= 0) {
        clear();
        return;
    }
    bool narrow = true;
    for (int32_t i = 0; i < length; ++i)
        narrow = narrow && uint8_t(text[i]) < 128;
    if (narrow) {
        std::unique_ptr<char[]> copy = allocate<char>(length);
        std::memcpy(copy.get(), text, size_t(length));
        clear();
        _narrow = std::move(copy);
        _format = ASCII;
    } else {
        // Bytes from 128 up are taken as Latin-1: 0xE9 becomes the character 0x00E9. The cast to
        // uint8_t keeps a signed char from being extended to 0xFFE9.
        std::unique_ptr<char16_t[]> copy = allocate<char16_t>(length);
        for (int32_t i = 0; i < length; ++i)
            copy[i] = char16_t(uint8_t(text[i]));
        clear();
        _wide = std::move(copy);
        _format = Unicode;
    }
    _length = length;
}

// Wide input is narrowed where it can be, so u"AB" ends up as the same ASCII text as "AB". As with
// the byte overload, the copy is complete before clear(), so text may point into this string.
void WT_Stream_String::set(const char16_t* text, int32_t length)
{
    if (!text || length <= 0) {
        clear();
        return;
    }
    bool narrow = true;
    for (int32_t i = 0; i < length; ++i)
        narrow = narrow && text[i] < 128;
    if (narrow) {
        std::unique_ptr<char[]> copy = allocate<char>(length);
        for (int32_t i = 0; i < length; ++i)
            copy[i] = char(text[i]);
        clear();
        _narrow = std::move(copy);
        _format = ASCII;
    } else {
        std::unique_ptr<char16_t[]> copy = allocate<char16_t>(length);
        std::memcpy(copy.get(), text, size_t(length) * sizeof(char16_t));
        clear();
        _wide = std::move(copy);
        _format = Unicode;
    }
    _length = length;
}

// The result is null for a Unicode text. Converting an ASCII text drops the wide buffer, so a
// pointer got earlier from unicode() no longer holds, though the method is const.
const char* WT_Stream_String::ascii() const
{
    if (_format == Empty)
        return "";
    if (_format != ASCII)
        return nullptr;
    if (!_narrow) {
        std::unique_ptr<char[]> narrow = allocate<char>(_length);
        for (int32_t i = 0; i < _length; ++i)
            narrow[i] = char(_wide[i]);
        _narrow = std::move(narrow);
        _wide.reset();
    }
    return _narrow.get();
}

// The counterpart of ascii(): widening drops the narrow buffer and with it any pointer ascii()
// gave. A Unicode text is returned as it stands, without allocating.
const char16_t* WT_Stream_String::unicode() const
{
    if (_format == Empty)
        return u"";
    if (!_wide) {
        std::unique_ptr<char16_t[]> wide = allocate<char16_t>(_length);
        for (int32_t i = 0; i < _length; ++i)
            wide[i] = char16_t(uint8_t(_narrow[i]));
        _wide = std::move(wide);
        _narrow.reset();
    }
    return _wide.get();
}

bool WT_Stream_String::equals(const WT_Stream_String& other, bool case_sensitive) const
{
    // Differing forms settle it even when case is ignored: fold_case never takes a character from
    // 128 up to one below.
    if (_format != other._format || _length != other._length)
        return false;
    if (_format == Empty)
        return true;
    if (_format == ASCII) {
        const char* mine = ascii();
        const char* theirs = other.ascii();
        for (int32_t i = 0; i < _length; ++i) {
            char16_t a = char16_t(uint8_t(mine[i]));
            char16_t b = char16_t(uint8_t(theirs[i]));
            if (a != b && (case_sensitive || fold_case(a) != fold_case(b)))
                return false;
        }
        return true;
    }
    for (int32_t i = 0; i < _length; ++i) {
        char16_t a = _wide[i];
        char16_t b = other._wide[i];
        if (a != b && (case_sensitive || fold_case(a) != fold_case(b)))
            return false;
    }
    return true;
}

bool WT_Stream_String::equals(const char* text, bool case_sensitive) const
{
    // The temporary is classified by set, so bytes from 128 up compare as Latin-1 characters, and
    // a null text equals an empty string.
    return equals(WT_Stream_String(text), case_sensitive);
}

int32_t WT_Stream_String::wide_length(const char16_t* text)
{
    int32_t length = 0;
    if (text)
        while (text[length])
            ++length;
    return length;
}

bool WT_Stream_String::fits_one_operand(bool binary_data) const
{
    // A token holds at most Max_Count bytes with its closing delimiter; a
    // wide text in it takes four digits a character.
    switch (_format) {
    case ASCII:
        return _length < Max_Count;
    case Unicode:
        // In binary the limit is the count materialize accepts. In a token, one byte goes to the
        // delimiter and the division rounds down: 4 * length + 1 stays within Max_Count.
        return _length <= (binary_data ? Max_Count : (Max_Count - 1) / 4);
    default:
        return true;
    }
}

WT_Result WT_Stream_String::serialize(WT_Stream& stream, bool always_quote) const
{
    if (!fits_one_operand(stream.options().allow_binary_data))
        return WT_Result::Not_Valid_Here;
    switch (_format) {
    case ASCII:
        return stream.write_quoted_text(ascii(), size_t(_length), always_quote);
    case Unicode:
        // _wide can be used directly, since a Unicode text is never held narrow.
        return stream.write_wide_text(size_t(_length), _wide.get());
    default:
        return stream.write_text("''");
    }
}

// Stages: 0 skip white space, 1 peek at the first byte; then for the counted
// form 2 the "{", 3 the count, 4 the characters, 5 the "}"; for a token 2.
WT_Result WT_Stream_String::materialize(WT_Stream& stream)
{
    // A failed or waiting stream call returns with _stage unchanged, so the next call enters at
    // the same step. Each stage sets the next one only once its own input is consumed.
    switch (_stage) {
    case 0:
        WT_RETURN_IF_FAILED(stream.skip_whitespace());
        _stage = 1;
        // fall through
    case 1: {
        uint8_t first;
        WT_RETURN_IF_FAILED(stream.read_byte(first));
        // The byte goes back because the token reader needs the opening delimiter; _peeked
        // remembers it for a call that resumes at stage 2.
        WT_RETURN_IF_FAILED(stream.put_back_byte(first));
        _peeked = char(first);
        _stage = 2;
    }
        // fall through
    case 2:
        if (_peeked != '{') {
            std::string token;
            WT_RETURN_IF_FAILED(stream.read_ascii_token(token, Max_Count));
            // Reset before the text is built, so that a throw from set or allocate leaves the
            // string ready for a new operand.
            _stage = 0;
            if (_peeked != '"') {
                set(token.data(), int32_t(token.size()));
                return WT_Result::Success;
            }
            // Each character takes four digits. With a remainder, the raw digits are kept as the
            // text and the result reports the damage.
            if (token.size() % 4 != 0) {
                set(token.data(), int32_t(token.size()));
                return WT_Result::Corrupt_Data;
            }
            int32_t count = int32_t(token.size() / 4);
            std::unique_ptr<char16_t[]> wide = allocate<char16_t>(count);
            for (int32_t i = 0; i < count; ++i) {
                const char* digits = token.data() + 4 * i;
                // The highest digit comes first: "0041" gives 0x0041, which set then stores as the
                // ASCII text "A".
                wide[i] = char16_t(hex_value(digits[0]) << 12 | hex_value(digits[1]) << 8 |
                                   hex_value(digits[2]) << 4 | hex_value(digits[3]));
            }
            set(wide.get(), count);
            return WT_Result::Success;
        }
        {
            uint8_t brace;
            WT_RETURN_IF_FAILED(stream.read_byte(brace));
        }
        clear();
        _stage = 3;
        // fall through
    case 3: {
        int32_t count;
        WT_RETURN_IF_FAILED(stream.read_int32(count));
        // A count from the file is checked before anything is allocated.
        if (count < 0 || count > Max_Count) {
            _stage = 0;
            return WT_Result::Corrupt_Data;
        }
        _wide = allocate<char16_t>(count);
        _length = count;
        _format = Unicode;
        _stage = 4;
    }
        // fall through
    case 4: {
        // Straight into the array, so that a call waiting for data costs
        // nothing more than the bytes that arrived.
        uint8_t* bytes = reinterpret_cast<uint8_t*>(_wide.get());
        WT_RETURN_IF_FAILED(stream.read(size_t(_length) * 2, bytes));
        // The low byte comes first in the stream: 0x41 0x00 gives 0x0041 on any host. Working in
        // place is sound because both bytes of a character are read before those same two are
        // overwritten.
        for (int32_t i = 0; i < _length; ++i)
            _wide[i] = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        _stage = 5;
    }
        // fall through
    case 5: {
        uint8_t brace;
        WT_RETURN_IF_FAILED(stream.read_byte(brace));
        // Whatever the closing byte is, the next call starts a new operand. A count of 0 arrives
        // here too, and set turns it into Empty.
        _stage = 0;
        if (brace != '}')
            return WT_Result::Corrupt_Data;
        // Classified like any other text, so equal texts compare equal
        // whatever form they came in.
        std::unique_ptr<char16_t[]> wide = std::move(_wide);
        set(wide.get(), _length);
        return WT_Result::Success;
    }
    default:
        return WT_Result::Internal_Error;
    }
}
