/*
 * Makes a list of commands behave as one command. Execute, Undo and Redo go through _run, which
 * steps the members in order, or backwards for Undo, and reverses a pass that fails. The flag
 * getters merge the members' answers through _commandsAnswer, and the affected pages are gathered
 * into one array without repeats. Since a group is itself a command, groups can be nested.
 */
#include "host/commands/CommandGroup.h"

#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"

#include <unordered_set>

namespace KVXHost {

using Platform::ComPtr;

namespace {

// The numbers follow the group's Step enum, which is private and cannot be named here: 0 is
// kExecute, 1 is kUndo, the rest kRedo. Reordering the enum would call the wrong method.
HRESULT apply(IDataChangeCommand* command, int step, IUnknown* context)
{
    switch (step) {
    case 0:
        return command->Execute(context);
    case 1:
        return command->Undo(context);
    default:
        return command->Redo(context);
    }
}

// Pages in the order first given, each once; the set keeps a group of many
// commands from searching the list for every page.
struct Pages {
    std::vector<std::u16string> ordered;
    std::unordered_set<std::u16string> seen;
};

void addPage(Pages& pages, BSTR page)
{
    if (!page || SysStringLen(page) == 0)
        return;
    // Built with the explicit length, so a page text with embedded zero characters is kept whole.
    std::u16string text(page, SysStringLen(page));
    // insert() takes a copy, which leaves text intact to be moved into the list.
    if (pages.seen.insert(text).second)
        pages.ordered.push_back(std::move(text));
}

// Pages as a command may give them: one text, or an array of texts.
void collectPages(Pages& pages, const VARIANT& value)
{
    if (value.vt == VT_BSTR) {
        addPage(pages, value.bstrVal);
        return;
    }
    // The variant's own type may be loose, even a bare VT_ARRAY, so the element type is asked from
    // the array itself. Only a one-dimensional array of BSTR gets through.
    bool isArray = value.vt == VT_SAFEARRAY || value.vt == VT_ARRAY || value.vt == (VT_ARRAY | VT_BSTR);
    VARTYPE elements = VT_EMPTY;
    if (!isArray || !value.parray || FAILED(SafeArrayGetVartype(value.parray, &elements)) || elements != VT_BSTR ||
        SafeArrayGetDim(value.parray) != 1)
        return;
    // These start values make an empty range, so the loop does nothing if the bounds cannot be
    // read.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(value.parray, 1, &lower);
    SafeArrayGetUBound(value.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        BSTR page = nullptr;
        if (SUCCEEDED(SafeArrayGetElement(value.parray, &i, &page))) {
            addPage(pages, page);
            // SafeArrayGetElement hands out a copy of the string, which has to be freed here.
            SysFreeString(page);
        }
    }
}

} // namespace

HRESULT DataChangeCommandGroup::_run(Step step, IUnknown* context)
{
    // Undo runs back to front; a failure rolls back the commands this pass
    // has already stepped, in the other direction.
    size_t count = _commands.size();
    // Execute and Redo are both rolled back with Undo, and Undo with Redo.
    Step back = step == kUndo ? kRedo : kUndo;
    for (size_t done = 0; done < count; ++done) {
        size_t at = step == kUndo ? count - 1 - done : done;
        HRESULT hr = apply(_commands[at].get(), step, context);
        if (FAILED(hr)) {
            // Walks back from the latest command stepped. With three commands, an Undo that fails
            // at index 0 has done 2 and 1, and redoes 1, then 2. The failing command itself is not
            // called again, and the rollback's own results are ignored so that the caller gets the
            // first error.
            for (size_t undone = done; undone > 0; --undone) {
                size_t previous = step == kUndo ? count - undone : undone - 1;
                apply(_commands[previous].get(), back, context);
            }
            return hr;
        }
    }
    return S_OK;
}

HRESULT DataChangeCommandGroup::Execute(IUnknown* context)
{
    return _run(kExecute, context);
}

HRESULT DataChangeCommandGroup::Undo(IUnknown* context)
{
    return _run(kUndo, context);
}

HRESULT DataChangeCommandGroup::Redo(IUnknown* context)
{
    return _run(kRedo, context);
}

HRESULT DataChangeCommandGroup::CaptureViewState(IUnknown* context)
{
    for (const ComPtr<IDataChangeCommand>& command : _commands)
        command->CaptureViewState(context);
    return S_OK;
}

HRESULT DataChangeCommandGroup::RestoreViewState(IUnknown* context)
{
    // Back to front, so that the view state of the first command is restored last and prevails
    // where several set the same thing.
    for (auto it = _commands.rbegin(); it != _commands.rend(); ++it)
        (*it)->RestoreViewState(context);
    return S_OK;
}

HRESULT DataChangeCommandGroup::get_Param(ULONG, VARIANT* value)
{
    // The out value is left as a valid empty variant even though the call is refused.
    if (value)
        VariantInit(value);
    return E_NOTIMPL;
}

HRESULT DataChangeCommandGroup::put_Param(ULONG, VARIANT*)
{
    return E_NOTIMPL;
}

// With every set, asks whether all commands say yes; otherwise whether at least one does. A call
// that fails counts as no.
bool DataChangeCommandGroup::_commandsAnswer(HRESULT (IDataChangeCommand::*flag)(VARIANT_BOOL*), bool every)
{
    // Without this, an empty group would answer yes when every is set.
    if (_commands.empty())
        return false;
    for (const ComPtr<IDataChangeCommand>& command : _commands) {
        VARIANT_BOOL answer = VARIANT_FALSE;
        bool set = SUCCEEDED(((*command).*flag)(&answer)) && answer != VARIANT_FALSE;
        // The first answer that differs from every settles it: yes, no gives false with every set;
        // no, yes gives true without it.
        if (set != every)
            return !every;
    }
    return every;
}

HRESULT DataChangeCommandGroup::get_Chatter(VARIANT_BOOL* chatter)
{
    if (!chatter)
        return E_POINTER;
    *chatter = _commandsAnswer(&IDataChangeCommand::get_Chatter, true) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT DataChangeCommandGroup::get_UndoKiller(VARIANT_BOOL* undoKiller)
{
    if (!undoKiller)
        return E_POINTER;
    *undoKiller = _commandsAnswer(&IDataChangeCommand::get_UndoKiller, false) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT DataChangeCommandGroup::get_IsDirtying(VARIANT_BOOL* dirtying)
{
    if (!dirtying)
        return E_POINTER;
    *dirtying = _commandsAnswer(&IDataChangeCommand::get_IsDirtying, false) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT DataChangeCommandGroup::get_AffectedPages(VARIANT* pages)
{
    if (!pages)
        return E_POINTER;
    Pages affected;
    for (const ComPtr<IDataChangeCommand>& command : _commands) {
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(command->get_AffectedPages(&value)))
            collectPages(affected, value);
        VariantClear(&value);
    }
    const std::vector<std::u16string>& collected = affected.ordered;
    // Success with the caller's variant unwritten, so the caller has to initialise it beforehand.
    if (collected.empty())
        return S_OK;
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, ULONG(collected.size()));
    if (!array)
        return E_OUTOFMEMORY;
    for (LONG i = 0; i < LONG(collected.size()); ++i) {
        Platform::ComBSTR page(collected[size_t(i)]);
        // SafeArrayPutElement stores its own copy, so page may free its string at the end of each
        // round.
        HRESULT hr = SafeArrayPutElement(array, &i, page.get());
        if (FAILED(hr)) {
            SafeArrayDestroy(array);
            return hr;
        }
    }
    // An out value: whatever it held is not ours to free.
    VariantInit(pages);
    // collectPages accepts this same type, which lets an outer group read the pages of a nested
    // one.
    pages->vt = VT_SAFEARRAY;
    pages->parray = array;
    return S_OK;
}

HRESULT DataChangeCommandGroup::AddCommand(IDataChangeCommand* command)
{
    if (!command)
        return E_POINTER;
    // A group holding itself would call itself without end on the first Execute. The same command
    // may be added twice and is then stepped twice.
    if (command == static_cast<IDataChangeCommand*>(this))
        return E_INVALIDARG;
    _commands.emplace_back(command);
    return S_OK;
}

HRESULT DataChangeCommandGroup::get_Count(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = LONG(_commands.size());
    return S_OK;
}

HRESULT DataChangeCommandGroup::get_Item(LONG index, IDataChangeCommand** command)
{
    if (!command)
        return E_POINTER;
    *command = nullptr;
    // The sign is tested before the cast, which would turn a negative index into a huge one. The
    // out pointer is already null when this fails.
    if (index < 0 || size_t(index) >= _commands.size())
        return E_INVALIDARG;
    return _commands[size_t(index)].copyTo(command);
}

} // namespace KVXHost
