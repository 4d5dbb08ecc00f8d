#ifndef Y2D_TEXTCHARACTERS_H
#define Y2D_TEXTCHARACTERS_H

#include "y2d/values/StreamString.h"

#include <string>

// The characters of a toolkit string, narrow or wide, as 16-bit units.
inline std::u16string wt_characters(const WT_Stream_String& text)
{
    if (text.length() == 0)
        return std::u16string();
    if (text.is_ascii()) {
        const char* narrow = text.ascii();
        return std::u16string(narrow, narrow + text.length());
    }
    return std::u16string(text.unicode(), size_t(text.length()));
}

#endif
