#ifndef KVXCORE_COREMEMORY_H
#define KVXCORE_COREMEMORY_H

#include <cstddef>
#include <cstdint>

namespace KVXCore {

// One UTF-16 code unit: the wide character of every KVX text.
typedef char16_t KVXWChar;

// Empty virtual base of nearly every KVX class.
class KVXCoreMemory {
public:
    virtual ~KVXCoreMemory() = default;
};

// Length of a zero-terminated wide text; 0 for null.
inline size_t KVXWideLength(const KVXWChar* text)
{
    if (!text)
        return 0;
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// Unit-by-unit comparison in the order of wcscmp (units compared unsigned).
inline int KVXWideCompare(const KVXWChar* a, const KVXWChar* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return int(uint16_t(*a)) - int(uint16_t(*b));
}

} // namespace KVXCore

#endif
