/*
 * Answers questions about an undo or redo request on behalf of the command it stepped over. Until
 * setStepped has been called it has no such command and reports itself as not dirtying.
 */
#include "host/commands/HistoryStepCommands.h"

namespace KVXHost {

HRESULT HistoryStepCommand::get_Param(ULONG, VARIANT* value)
{
    // Leaves the caller a valid empty variant to clear, even though the call fails.
    if (value)
        VariantInit(value);
    return E_FAIL;
}

HRESULT HistoryStepCommand::get_Chatter(VARIANT_BOOL* chatter)
{
    if (!chatter)
        return E_POINTER;
    // Stepping through the history is not itself an edit to record.
    *chatter = VARIANT_TRUE;
    return S_OK;
}

HRESULT HistoryStepCommand::get_UndoKiller(VARIANT_BOOL* undoKiller)
{
    if (!undoKiller)
        return E_POINTER;
    *undoKiller = VARIANT_FALSE;
    return S_OK;
}

HRESULT HistoryStepCommand::get_AffectedPages(VARIANT* pages)
{
    if (!pages)
        return E_POINTER;
    return _stepped ? _stepped->get_AffectedPages(pages) : S_OK;
}

HRESULT HistoryStepCommand::get_IsDirtying(VARIANT_BOOL* dirtying)
{
    if (!dirtying)
        return E_POINTER;
    // Undoing an edit changes the document as much as making it did, so the edit's own answer
    // counts.
    if (_stepped)
        return _stepped->get_IsDirtying(dirtying);
    *dirtying = VARIANT_FALSE;
    return S_OK;
}

} // namespace KVXHost
