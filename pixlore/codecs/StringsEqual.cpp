/*
 * Compares two names by copying each into a string of its own unit size, cut at the terminator,
 * once their encodings prove comparable.
 */
#include "pixlore/codecs/StringsEqual.h"

#include <cstring>
#include <string>

namespace Pixlore {

namespace {

bool isNarrow(int32_t encoding)
{
    return encoding == StringBuffer::kNarrow || encoding == StringBuffer::kMultibyte;
}

template <class Unit>
std::basic_string<Unit> unitsOf(const StringBuffer& text)
{
    std::basic_string<Unit> units;
    if (!text.data() || text.byteLength() <= 0)
        return units;
    // Division drops an incomplete last unit: 5 bytes of UTF-16 give 2 units.
    units.resize(size_t(text.byteLength()) / sizeof(Unit));
    if (!units.empty())
        std::memcpy(&units[0], text.data(), units.size() * sizeof(Unit));
    // Without a terminator find gives npos, and substr then keeps the whole text.
    return units.substr(0, units.find(Unit(0)));
}

} // namespace

bool stringsEqual(const StringBuffer& a, const StringBuffer& b)
{
    if (isNarrow(a.encoding()) && isNarrow(b.encoding()))
        return unitsOf<char>(a) == unitsOf<char>(b);
    if (a.encoding() == StringBuffer::kUtf16 && b.encoding() == StringBuffer::kUtf16)
        return unitsOf<char16_t>(a) == unitsOf<char16_t>(b);
    return false;
}

} // namespace Pixlore
