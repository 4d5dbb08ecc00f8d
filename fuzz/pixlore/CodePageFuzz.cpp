// Names arrive from outside in any encoding: the conversions between UTF-16,
// UTF-8 and the ANSI code page must take any bytes, keep their terminators
// and tags, and round-trip what they can represent. The first byte chooses
// the source encoding, the rest is the text. Seeds: a few hand-made names in
// each encoding, and the inputs a libFuzzer run kept (found_*).
#include "pixlore/posix/CodePage.h"
#include "pixlore/runtime/StringBuffer.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace Pixlore;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::u16string unitsOf(const StringBuffer& text)
{
    std::u16string units(static_cast<size_t>(text.byteLength()) / 2, u'\0');
    if (!units.empty())
        std::memcpy(&units[0], text.data(), units.size() * 2);
    return units;
}

// UTF-16 as the conversions give it back: up to the first zero, unpaired
// surrogates replaced.
std::u16string expectedRoundTrip(std::u16string units)
{
    units = units.substr(0, units.find(u'\0'));
    std::u16string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t c = units[i];
        bool high = c >= 0xD800 && c <= 0xDBFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            out += c;
            out += units[++i];
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out += char16_t(0xFFFD);
        } else {
            out += c;
        }
    }
    return out;
}

void checkNarrowResult(const StringBuffer& text)
{
    check(text.encoding() == StringBuffer::kMultibyte);
    check(text.byteLength() >= 1 && text.data()[text.byteLength() - 1] == 0);
    check(std::memchr(text.data(), 0, static_cast<size_t>(text.byteLength())) == text.data() + text.byteLength() - 1);
}

void checkWideResult(const StringBuffer& text)
{
    check(text.encoding() == StringBuffer::kUtf16);
    std::u16string units = unitsOf(text);
    check(text.byteLength() % 2 == 0 && !units.empty() && units.find(u'\0') == units.size() - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1 << 16))
        return 0;
    int32_t encoding = data[0] % 6;
    StringBuffer source(static_cast<int32_t>(size - 1), data + 1, encoding);

    StringBuffer narrow, wide, other;
    convertString(source, narrow, StringBuffer::kNarrow);
    convertString(source, wide, StringBuffer::kUtf16);
    if (encoding == StringBuffer::kUtf16) {
        checkNarrowResult(narrow);
        check(wide == source);
        StringBuffer back;
        convertString(narrow, back, StringBuffer::kUtf16);
        checkWideResult(back);
        std::u16string units = unitsOf(back);
        check(units.substr(0, units.size() - 1) == expectedRoundTrip(unitsOf(source)));
    } else if (encoding == StringBuffer::kNarrow || encoding == StringBuffer::kUtf8 ||
               encoding == StringBuffer::kMultibyte) {
        check(narrow == source);
        checkWideResult(wide);
        // One trip through UTF-16 settles the text: a second changes nothing.
        StringBuffer settled, again, wideAgain;
        convertString(wide, settled, StringBuffer::kNarrow);
        convertString(settled, wideAgain, StringBuffer::kUtf16);
        convertString(wideAgain, again, StringBuffer::kNarrow);
        check(wideAgain == wide);
        check(again == settled);
    } else {
        check(narrow == source);
        check(wide == source);
    }
    StringBuffer untouched(2, "x", StringBuffer::kNarrow);
    convertString(source, untouched, StringBuffer::kUtf8);
    check(untouched == StringBuffer(2, "x", StringBuffer::kNarrow));

    std::string name;
    if (CodePage::fileSystemPath(source, name))
        check(!name.empty() && name.find('\0') == std::string::npos);
    return 0;
}
