#ifndef PIXLORE_CODECS_CORRELATION_SIDEFILEPATH_H
#define PIXLORE_CODECS_CORRELATION_SIDEFILEPATH_H

#include "pixlore/runtime/FileSpecifier.h"

#include <string>

namespace Pixlore {

// A path cut where the platform cuts it: the folder with its closing
// separator, the base name, and the extension from the last dot of the
// file's name, dot included. There are no drives here.
struct SideFilePath {
    std::u16string folder;
    std::u16string name;
    std::u16string extension;

    static SideFilePath split(const std::u16string& path);
    // Folder, name and extension joined; an extension without its dot gets one.
    std::u16string join() const;
};

// The text of a path or name as UTF-16 units, up to its first zero.
std::u16string wideTextOf(const StringBuffer& text);
// A UTF-16 text with its terminator (encoding 2), as paths and names travel.
StringBuffer wideText(const std::u16string& text);
// A file-system specifier (type 0) of that path.
FileSpecifier wideFileSpecifier(const std::u16string& path);

// Equal but for the case of ASCII letters, the way extensions are compared.
bool equalIgnoringAsciiCase(const std::u16string& a, const std::u16string& b);

} // namespace Pixlore

#endif
