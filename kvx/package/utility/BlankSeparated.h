#ifndef KVX_PACKAGE_UTILITY_BLANKSEPARATED_H
#define KVX_PACKAGE_UTILITY_BLANKSEPARATED_H

#include "kvxcore/strings/String.h"

#include <cstddef>

namespace KVXToolkit {

// Calls take(piece) for every piece of the text between blanks: runs of
// blanks separate, leading and trailing blanks are dropped. Only the blank
// itself separates, so a piece that holds another white-space character
// (written as a character reference) reads back whole.
template <typename Take>
void KVXForEachBlankSeparated(const char* text, Take take)
{
    if (!text)
        return;
    for (const char* p = text; *p;) {
        while (*p == ' ')
            ++p;
        const char* start = p;
        while (*p && *p != ' ')
            ++p;
        if (p > start) {
            KVXCore::KVXString piece;
            piece.assign(start, size_t(p - start));
            take(piece);
        }
    }
}

} // namespace KVXToolkit

#endif
