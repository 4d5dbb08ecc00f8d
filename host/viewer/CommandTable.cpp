#include "host/viewer/CommandTable.h"

#include "platform/win/Locale.h"

bool QvCommandNameLess::operator()(const Platform::ComBSTR& a, const Platform::ComBSTR& b) const
{
    return VarBstrCmp(a.get(), b.get(), LOCALE_USER_DEFAULT, 0) == VARCMP_LT;
}

QvCommandTable::~QvCommandTable()
{
    for (auto& entry : entries)
        delete entry.second;
}

QvCommandEntry* QvCommandTable::find(const OLECHAR* name) const
{
    auto found = entries.find(Platform::ComBSTR(name));
    return found == entries.end() ? nullptr : found->second;
}

HRESULT QvCommandTable::run(const OLECHAR* name, IDispatch* viewer, SHORT firstCode, LONG secondCode,
                            VARIANT_BOOL* handled) const
{
    QvCommandEntry* entry = find(name);
    if (!entry)
        return DISP_E_UNKNOWNNAME;
    if (entry->handlers.empty())
        return S_FALSE;
    VARIANT_BOOL ignored = VARIANT_FALSE;
    if (!handled)
        handled = &ignored;
    HRESULT result = S_OK;
    // A handler may register more handlers; walk a copy.
    std::vector<QvCommandHandler> handlers = entry->handlers;
    for (QvCommandHandler handler : handlers) {
        if (!handler)
            continue;
        result = handler(viewer, firstCode, secondCode, handled);
        if (FAILED(result))
            return result;
    }
    return result;
}
