/*
 * Looks up a command by name and runs its handlers. runCommand finds the record through
 * findCommand, then calls the handlers with one shared handled flag and returns the last one's
 * result.
 */
#include "host/viewer/CommandTable.h"

CommandHandlerRecord* findCommand(CommandHandlerMap& table, const OLECHAR* name)
{
    Platform::ComBSTR key(name ? name : u"");
    VARIANT byName;
    VariantInit(&byName);
    byName.vt = VT_BSTR;
    // Borrowed from key, which frees it; clearing byName as well would free it twice.
    byName.bstrVal = key.get();
    return findCommandHandler(&table, byName);
}

HRESULT runCommand(CommandHandlerMap& table, const OLECHAR* name, IDispatch* viewer, SHORT firstCode,
                   LONG secondCode, VARIANT_BOOL* handled)
{
    CommandHandlerRecord* record = findCommand(table, name);
    if (!record)
        return DISP_E_UNKNOWNNAME;
    if (record->handlers.empty())
        return S_FALSE;
    VARIANT_BOOL ignored = VARIANT_FALSE;
    if (!handled)
        handled = &ignored;
    HRESULT result = S_OK;
    // A handler may register more handlers; walk a copy.
    std::vector<CommandHandlerCallback> handlers = record->handlers;
    for (CommandHandlerCallback handler : handlers) {
        // Null entries are skipped; if all are null, the result stays S_OK.
        if (!handler)
            continue;
        result = handler(viewer, firstCode, secondCode, handled);
        if (FAILED(result))
            return result;
    }
    return result;
}
