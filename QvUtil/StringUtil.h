#ifndef QVUTIL_STRINGUTIL_H
#define QVUTIL_STRINGUTIL_H

#include "kvxcore/strings/String.h"
#include "platform/win/WinTypes.h"

// Wide text in the multibyte encoding of a code page.
class StringLocalizer {
public:
    // A new string holding the converted bytes in its fixed-ASCII form; the
    // caller deletes it. Raises KVXUnexpectedException when the text cannot
    // be converted and KVXMemoryException when no buffer can be had.
    static KVXCore::KVXString* Create(const KVXCore::KVXWChar* text, UINT codePage);
};

#endif
