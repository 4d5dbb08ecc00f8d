/*
 * Stores a type either as the address of a text shared by the whole process or as a private copy
 * marked in the low bit, so that a common type needs no copy in each holder.
 */
#include "kvx/package/sections/SectionTypeText.h"

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

// Never destroyed: sections may outlive the statics of other files.
const KVXString* SharedType(const KVXString& type)
{
    static const KVXString* const kShared = new KVXString[7]{
        KVXString(),
        KVXString(u"com.quorvex.kvx.rIrez"),
        KVXString(u"com.quorvex.kvx.rIrezGlobal"),
        KVXString(u"com.quorvex.kvx.zArezi"),
        KVXString(u"com.quorvex.kvx.zAreziGlobal"),
        KVXString(u"com.quorvex.kvx.Data"),
        KVXString(u"com.quorvex.kvx.history"),
    };
    for (int i = 0; i < 7; ++i)
        if (kShared[i] == type)
            return &kShared[i];
    return nullptr;
}

} // namespace

void KVXSectionTypeText::set(const KVXString& type)
{
    static_assert(alignof(KVXString) > kOwn, "the low bit of a text's address is free");
    KVXString* own = _own();
    if (const KVXString* shared = SharedType(type)) {
        _bits = reinterpret_cast<uintptr_t>(shared);
        // Deleted only after the lookup and the change of _bits, since type may refer to this very
        // text.
        delete own;
    } else if (own) {
        *own = type;
    } else {
        _bits = reinterpret_cast<uintptr_t>(new KVXString(type)) | kOwn;
    }
}

} // namespace KVXToolkit
