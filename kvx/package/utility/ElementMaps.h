#ifndef KVX_PACKAGE_UTILITY_ELEMENTMAPS_H
#define KVX_PACKAGE_UTILITY_ELEMENTMAPS_H

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"
#include "kvxcore/containers/SkipList.h"
#include "kvxcore/strings/String.h"

#include <vector>

namespace KVXToolkit {

// What an id-keyed map of elements holds under the id, or null.
template <typename Value>
Value KVXFindById(const KVXCore::KVXStringKeySkipList<Value>& map, const KVXCore::KVXString& id)
{
    const Value* found = map.find(id);
    return found ? *found : nullptr;
}

// The values of the map in id order, null ones left out; a walk that must
// not meet the map while it changes takes them first.
template <typename Value>
std::vector<Value> KVXValuesInIdOrder(const KVXCore::KVXStringKeySkipList<Value>& map, const char* function)
{
    std::vector<Value> out;
    out.reserve(map.size());
    KVXCore::KVXPointer<typename KVXCore::KVXStringKeySkipList<Value>::ConstIterator> it(map.constIterator());
    if (!it)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate iterator", function);
    for (; it->valid(); it->next())
        if (it->value())
            out.push_back(it->value());
    return out;
}

} // namespace KVXToolkit

#endif
