/*
 * Reads numbers out of comma-separated version texts. versionField finds and parses one field, and
 * the two readers call it with fixed field numbers, so a missing field comes out as 0.
 */
#include "pixlore/codecs/CodecVersion.h"

#include <limits>

namespace Pixlore {

int32_t versionField(const char* text, int32_t field)
{
    if (!text || field < 1)
        return 0;
    const char* at = text;
    // Each round steps over one comma: in ",4,0" field 2 needs one round and starts at the 4.
    for (int32_t skipped = 1; skipped < field; ++skipped) {
        while (*at && *at != ',')
            ++at;
        if (!*at)
            return 0;
        ++at;
    }
    bool negative = *at == '-';
    if (*at == '-' || *at == '+')
        ++at;
    // Accumulated as a negative number, whose range holds the 32-bit minimum.
    const int64_t limit = negative ? int64_t(std::numeric_limits<int32_t>::min())
                                   : -int64_t(std::numeric_limits<int32_t>::max());
    int64_t value = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        value = value * 10 - (*at - '0');
        // Clamping after each digit keeps the 64-bit product from overflowing however many digits
        // follow: "99999999999" gives 2147483647.
        if (value < limit)
            value = limit;
    }
    return static_cast<int32_t>(negative ? value : -value);
}

void readCodecVersion(const char* text, int32_t& major, int32_t& minor, int32_t& build)
{
    major = versionField(text, 4);
    minor = versionField(text, 5);
    build = versionField(text, 6);
}

void readCodecApiVersion(const char* text, int32_t& major, int32_t& minor)
{
    major = versionField(text, 2);
    minor = versionField(text, 3);
}

} // namespace Pixlore
