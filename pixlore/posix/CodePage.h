#ifndef PIXLORE_POSIX_CODEPAGE_H
#define PIXLORE_POSIX_CODEPAGE_H

#include "pixlore/runtime/StringBuffer.h"

#include <cstddef>
#include <string>

namespace Pixlore {
namespace CodePage {

// The one ANSI code page of the library on this platform. It is UTF-8, the
// encoding of file names and of the locale, so that every name a caller can
// give in UTF-16 survives the trip through narrow text and back.
extern const char* const kAnsiCodePage;

// Whole-text conversions through iconv. What cannot be decoded becomes
// U+FFFD (in the target's encoding), as the platform's converters do.
std::u16string ansiToUtf16(const char* bytes, size_t byteCount);
std::u16string utf8ToUtf16(const char* bytes, size_t byteCount);
std::string utf16ToAnsi(const char16_t* units, size_t unitCount);

// Strict UTF-16 to UTF-8 for names handed to the file system: false when the
// text holds an unpaired surrogate.
bool utf16ToFileName(const char16_t* units, size_t unitCount, std::string& name);

// Bytes of a narrow text in the ANSI code page, plus one for the terminator.
int32_t multibyteByteLength(const char* text);

// The string conversion of the run time: targets 0 and 4 narrow a UTF-16
// source, target 2 widens a narrow or UTF-8 source, other sources are copied;
// any other target leaves the target as it was.
void convertString(const StringBuffer& source, StringBuffer& target, int32_t encoding);

// A UTF-16 source is copied, anything else converted to UTF-16.
void convertToWide(const StringBuffer& source, StringBuffer& target);

// The bytes the file system knows a path by: narrow and UTF-8 paths as they
// are, 16-bit paths as UTF-8, each up to its first terminator. False for an
// empty path, an unknown encoding or a name that cannot be encoded.
bool fileSystemPath(const StringBuffer& path, std::string& name);

} // namespace CodePage
} // namespace Pixlore

#endif
