/*
 * Converts text between UTF-16 and byte encodings with iconv, and turns StringBuffer paths into
 * file names. The public functions fetch a converter that belongs to the calling thread and run it
 * over the whole input. Conversions for text replace what cannot be decoded, while the conversion
 * for file names fails instead. StringBuffer input is first cut at its first zero.
 */
#include "pixlore/posix/CodePage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <limits>
#include <new>

namespace Pixlore {
namespace CodePage {

const char* const kAnsiCodePage = "UTF-8";

namespace {

#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
// The byte order is named because plain UTF-16 may make iconv write a byte order mark in front of
// the text.
const char* const kUtf16 = "UTF-16BE";
#else
const char* const kUtf16 = "UTF-16LE";
#endif

const char16_t kReplacement = 0xFFFD;

// One conversion direction; descriptors are not shareable between threads,
// so every thread keeps its own.
class Converter {
public:
    Converter(const char* to, const char* from) : _descriptor(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(_descriptor);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // iconv_open reports failure with the value -1 and not with null.
    bool valid() const { return _descriptor != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input. An undecodable unit of inputUnit bytes is
    // skipped and, unless strict, the replacement bytes are written instead.
    bool run(const char* input, size_t inputBytes, size_t inputUnit, const std::string& replacement, bool strict,
             std::string& output)
    {
        output.clear();
        if (!valid())
            return false;
        // Returns the descriptor to its initial state, since an earlier run may have stopped in
        // the middle of a sequence.
        iconv(_descriptor, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input);
        size_t inLeft = inputBytes;
        // Three output bytes per input byte hold any expansion between these encodings.
        output.resize(inputBytes * 3 + 16);
        size_t produced = 0;
        while (inLeft > 0) {
            // Worked out anew in each round, because a resize may have moved the storage.
            char* out = &output[produced];
            size_t outLeft = output.size() - produced;
            size_t result = iconv(_descriptor, &in, &inLeft, &out, &outLeft);
            produced = output.size() - outLeft;
            if (result != static_cast<size_t>(-1))
                break;
            // iconv has already advanced in and inLeft past what it converted, so the loop goes on
            // from there with more room.
            if (errno == E2BIG) {
                output.resize(output.size() * 2);
                continue;
            }
            // EILSEQ or a sequence cut off at the end of the input.
            if (strict)
                return false;
            // Skips one byte of narrow input or one 16-bit unit of UTF-16, so a lone surrogate
            // costs a single replacement. At the end of the input fewer bytes may be left.
            size_t skip = inLeft < inputUnit ? inLeft : inputUnit;
            in += skip;
            inLeft -= skip;
            if (output.size() - produced < replacement.size())
                output.resize(output.size() * 2 + replacement.size());
            std::memcpy(&output[produced], replacement.data(), replacement.size());
            produced += replacement.size();
            iconv(_descriptor, nullptr, nullptr, nullptr, nullptr);
        }
        output.resize(produced);
        return true;
    }

private:
    iconv_t _descriptor;
};

std::string replacementIn16()
{
    return std::string(reinterpret_cast<const char*>(&kReplacement), sizeof kReplacement);
}

std::u16string toUnits(const std::string& bytes)
{
    std::u16string units(bytes.size() / 2, u'\0');
    if (!units.empty())
        std::memcpy(&units[0], bytes.data(), units.size() * 2);
    return units;
}

std::u16string widen(Converter& converter, const char* bytes, size_t byteCount)
{
    std::string out;
    // The result is not checked: without a valid descriptor run has cleared out, and the text
    // comes back empty.
    converter.run(bytes, byteCount, 1, replacementIn16(), false, out);
    return toUnits(out);
}

Converter& ansiToWide()
{
    // Opened at the first use in each thread and closed when that thread ends.
    thread_local Converter converter(kUtf16, kAnsiCodePage);
    return converter;
}

Converter& utf8ToWide()
{
    thread_local Converter converter(kUtf16, "UTF-8");
    return converter;
}

Converter& wideToAnsi()
{
    thread_local Converter converter(kAnsiCodePage, kUtf16);
    return converter;
}

Converter& wideToUtf8()
{
    thread_local Converter converter("UTF-8", kUtf16);
    return converter;
}

// Length of a text up to its first zero, within the bytes held.
size_t narrowLength(const StringBuffer& text)
{
    if (!text.data() || text.byteLength() <= 0)
        return 0;
    const void* zero = std::memchr(text.data(), 0, static_cast<size_t>(text.byteLength()));
    return zero ? static_cast<size_t>(static_cast<const char*>(zero) - text.data())
                : static_cast<size_t>(text.byteLength());
}

// Copies the bytes into units, as the buffer need not be aligned for char16_t. An odd last byte is
// dropped, so 7 bytes give 3 units. Units after the zero stay in the vector; callers must use the
// returned length.
size_t wideLength(const StringBuffer& text, std::u16string& units)
{
    units.clear();
    if (!text.data() || text.byteLength() < 2)
        return 0;
    units.resize(static_cast<size_t>(text.byteLength()) / 2);
    std::memcpy(&units[0], text.data(), units.size() * 2);
    size_t length = units.find(u'\0');
    return length == std::u16string::npos ? units.size() : length;
}

bool isNarrow(int32_t encoding)
{
    return encoding == StringBuffer::kNarrow || encoding == StringBuffer::kMultibyte;
}

// Stores bytes plus a terminator of terminatorBytes zero bytes.
void store(StringBuffer& target, const char* bytes, size_t byteCount, size_t terminatorBytes, int32_t encoding)
{
    size_t total = byteCount + terminatorBytes;
    // StringBuffer lengths are int32_t, so a text too long for that leaves the target with length
    // 0.
    if (total > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        target.set(0, nullptr, encoding);
        return;
    }
    target.set(static_cast<int32_t>(total), nullptr, encoding);
    if (target.data() && byteCount > 0)
        std::memcpy(target.data(), bytes, byteCount);
}

} // namespace

std::u16string ansiToUtf16(const char* bytes, size_t byteCount)
{
    return widen(ansiToWide(), bytes, byteCount);
}

std::u16string utf8ToUtf16(const char* bytes, size_t byteCount)
{
    return widen(utf8ToWide(), bytes, byteCount);
}

std::string utf16ToAnsi(const char16_t* units, size_t unitCount)
{
    // U+FFFD in UTF-8. It has to match kAnsiCodePage if that is ever changed.
    static const std::string replacement = "\xEF\xBF\xBD";
    std::string out;
    wideToAnsi().run(reinterpret_cast<const char*>(units), unitCount * 2, 2, replacement, false, out);
    return out;
}

bool utf16ToFileName(const char16_t* units, size_t unitCount, std::string& name)
{
    // Strict, because a replaced or dropped character would name a different file. After a false
    // return name must not be used.
    return wideToUtf8().run(reinterpret_cast<const char*>(units), unitCount * 2, 2, std::string(), true, name);
}

// Counts the terminator: "ab" gives 3 and an empty text gives 1. Null and texts too long for
// int32_t give 0.
int32_t multibyteByteLength(const char* text)
{
    if (!text)
        return 0;
    size_t length = std::strlen(text);
    if (length >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return 0;
    return static_cast<int32_t>(length + 1);
}

// Source and target may be the same object, since the converted text is complete in a local string
// before store touches the target. A source that needs no conversion is copied with its own
// encoding. For other requested encodings the target stays unchanged.
void convertString(const StringBuffer& source, StringBuffer& target, int32_t encoding)
{
    if (isNarrow(encoding)) {
        if (source.encoding() != StringBuffer::kUtf16) {
            if (&source != &target)
                target = source;
            return;
        }
        std::u16string units;
        size_t length = wideLength(source, units);
        std::string narrow = utf16ToAnsi(units.data(), length);
        // The result is marked kMultibyte even when kNarrow was requested.
        store(target, narrow.data(), narrow.size(), 1, StringBuffer::kMultibyte);
    } else if (encoding == StringBuffer::kUtf16) {
        std::u16string wide;
        if (isNarrow(source.encoding()))
            wide = ansiToUtf16(source.data(), narrowLength(source));
        else if (source.encoding() == StringBuffer::kUtf8)
            wide = utf8ToUtf16(source.data(), narrowLength(source));
        else {
            if (&source != &target)
                target = source;
            return;
        }
        store(target, reinterpret_cast<const char*>(wide.data()), wide.size() * 2, 2, StringBuffer::kUtf16);
    }
}

void convertToWide(const StringBuffer& source, StringBuffer& target)
{
    if (source.encoding() == StringBuffer::kUtf16) {
        if (&source != &target)
            target = source;
        return;
    }
    CodePage::convertString(source, target, StringBuffer::kUtf16);
}

bool fileSystemPath(const StringBuffer& path, std::string& name)
{
    name.clear();
    switch (path.encoding()) {
    case StringBuffer::kNarrow:
    case StringBuffer::kUtf8:
    case StringBuffer::kMultibyte:
        // Byte encodings pass through unconverted, up to the first zero.
        name.assign(path.data() ? path.data() : "", narrowLength(path));
        break;
    case StringBuffer::kUtf16:
    case StringBuffer::kWide: {
        std::u16string units;
        size_t length = wideLength(path, units);
        if (!utf16ToFileName(units.data(), length, name))
            return false;
        break;
    }
    default:
        return false;
    }
    // An empty path counts as a failure, so true means that there is a name to open.
    return !name.empty();
}

} // namespace CodePage
} // namespace Pixlore
