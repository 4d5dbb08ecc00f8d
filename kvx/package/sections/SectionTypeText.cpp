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
    if (const KVXString* shared = SharedType(type)) {
        _shared = shared;
        _own.reset();
    } else if (_own) {
        *_own = type;
    } else {
        _own.reset(new KVXString(type));
    }
}

} // namespace KVXToolkit
