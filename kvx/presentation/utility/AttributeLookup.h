#ifndef KVX_PRESENTATION_UTILITY_ATTRIBUTELOOKUP_H
#define KVX_PRESENTATION_UTILITY_ATTRIBUTELOOKUP_H

#include "kvx/package/xml/XML.h"

#include <cstring>

namespace KVXToolkit {

// Presentation documents compare names exactly, with no prefix handling.

// The value of the first attribute of the name, null when there is none.
inline const char* KVXPresentationAttribute(KVXXMLAttributes attributes, const char* name)
{
    // The first character sorts out nearly every other name before a call.
    for (size_t i = 0; attributes && attributes[i]; i += 2)
        if (attributes[i][0] == name[0] && std::strcmp(attributes[i], name) == 0)
            return attributes[i + 1] ? attributes[i + 1] : "";
    return nullptr;
}

// Whether the text (null for none) is exactly the expected one.
inline bool KVXPresentationTextIs(const char* text, const char* expected)
{
    return text && text[0] == expected[0] && std::strcmp(text, expected) == 0;
}

} // namespace KVXToolkit

#endif
