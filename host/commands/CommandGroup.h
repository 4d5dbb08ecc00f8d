#ifndef KVXHOST_COMMANDS_COMMANDGROUP_H
#define KVXHOST_COMMANDS_COMMANDGROUP_H

#include "host/interfaces/CommandInterfaces.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

#include <vector>

namespace KVXHost {

// Commands sent as one undoable step. A step that fails part way puts back
// what it had done of its pass, so the group is never left half applied.
class DataChangeCommandGroup : public IDataChangeCommandGroup {
public:
    void* interfaceFor(REFIID iid)
    {
        return Platform::findInterface<IDataChangeCommandGroup, IDataChangeCommand>(this, iid);
    }

    HRESULT Execute(IUnknown* context) override;
    HRESULT Undo(IUnknown* context) override;
    HRESULT Redo(IUnknown* context) override;
    HRESULT CaptureViewState(IUnknown* context) override;
    HRESULT RestoreViewState(IUnknown* context) override;
    HRESULT get_Param(ULONG number, VARIANT* value) override;
    HRESULT put_Param(ULONG number, VARIANT* value) override;
    // Chatter when every command chatters (an empty group does not).
    HRESULT get_Chatter(VARIANT_BOOL* chatter) override;
    HRESULT get_UndoKiller(VARIANT_BOOL* undoKiller) override;
    // The pages of every command, each once, in order, as a VT_SAFEARRAY
    // of BSTR; untouched when no command names one.
    HRESULT get_AffectedPages(VARIANT* pages) override;
    HRESULT get_IsDirtying(VARIANT_BOOL* dirtying) override;

    HRESULT AddCommand(IDataChangeCommand* command) override;
    HRESULT get_Count(LONG* count) override;
    HRESULT get_Item(LONG index, IDataChangeCommand** command) override;

private:
    enum Step { kExecute, kUndo, kRedo };
    HRESULT _run(Step step, IUnknown* context);
    bool _commandsAnswer(HRESULT (IDataChangeCommand::*flag)(VARIANT_BOOL*), bool every);

    std::vector<Platform::ComPtr<IDataChangeCommand>> _commands;
};

} // namespace KVXHost

#endif
