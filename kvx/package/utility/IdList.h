#ifndef KVX_PACKAGE_UTILITY_IDLIST_H
#define KVX_PACKAGE_UTILITY_IDLIST_H

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/strings/String.h"

#include <string>
#include <vector>

namespace KVXToolkit {

// The value of an attribute that names elements: their ids in list order,
// each followed by one blank. An element without an id takes a new one
// first, so that what is written names it. Built in one buffer, since the
// lists of large documents are long.
template <typename List>
KVXCore::KVXString KVXIdList(KVXXMLSerializer& serializer, const List& elements)
{
    if (elements.empty())
        return KVXCore::KVXString();
    std::u16string text;
    for (auto* element : elements) {
        if (!element)
            continue;
        const KVXCore::KVXString& id = element->id();
        if (id.isEmpty())
            element->setId(serializer.newObjectId(true));
        text.append(static_cast<const KVXCore::KVXWChar*>(element->id()), element->id().chars());
        text.push_back(u' ');
    }
    return KVXCore::KVXString(text.c_str());
}

} // namespace KVXToolkit

#endif
