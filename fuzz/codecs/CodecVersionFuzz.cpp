// Version texts are read field by field: any bytes must give, for every
// field, the value a plain reading of that field gives (an optional sign and
// digits, held at the 32-bit limits), and never read past the text. Seeds:
// the codecs' own texts, the library's, and broken ones.
#include "pixlore/codecs/CodecVersion.h"

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace Pixlore;

namespace {

int32_t plainReading(const std::string& field)
{
    size_t at = 0;
    bool negative = !field.empty() && field[0] == '-';
    if (!field.empty() && (field[0] == '-' || field[0] == '+'))
        at = 1;
    long long value = 0;
    for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) {
        value = value * 10 + (field[at] - '0');
        if (value > (1LL << 32))
            value = 1LL << 32;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The parser takes a terminated text: everything up to the first zero.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    for (int32_t field = 0; field <= static_cast<int32_t>(fields.size()) + 1; ++field) {
        int32_t expected = field >= 1 && field <= static_cast<int32_t>(fields.size()) ? plainReading(fields[field - 1]) : 0;
        if (versionField(text.c_str(), field) != expected)
            std::abort();
    }
    int32_t major, minor, build;
    readCodecVersion(text.c_str(), major, minor, build);
    readCodecApiVersion(text.c_str(), major, minor);
    if (major != versionField(text.c_str(), 2) || build != versionField(text.c_str(), 6))
        std::abort();
    return 0;
}
