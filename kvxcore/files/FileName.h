#ifndef KVXCORE_FILENAME_H
#define KVXCORE_FILENAME_H

#include "kvxcore/strings/String.h"

#include <string>

namespace KVXCore {

// File names travel as wide text but reach the operating system as the bytes
// they were given, so any name opens the file it names. Bytes that are not
// UTF-8 (a lone lead or continuation byte, an overlong form, an encoded
// surrogate) become the lone low surrogates U+DC80 to U+DCFF on the way in
// and the same bytes again on the way out: the mapping is lossless.

// The bytes of a name for the operating system: UTF-8, with a lone
// U+DC80..U+DCFF written as the byte it stands for.
std::string KVXFileNameToUTF8(const KVXString& name);

// A name as the operating system or the command line gave it.
KVXString KVXFileNameFromBytes(const char* bytes, size_t count);
inline KVXString KVXFileNameFromBytes(const std::string& bytes)
{
    return KVXFileNameFromBytes(bytes.data(), bytes.size());
}

} // namespace KVXCore

#endif
