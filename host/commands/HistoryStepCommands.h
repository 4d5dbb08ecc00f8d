#ifndef KVXHOST_COMMANDS_HISTORYSTEPCOMMANDS_H
#define KVXHOST_COMMANDS_HISTORYSTEPCOMMANDS_H

#include "host/interfaces/CommandInterfaces.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

namespace KVXHost {

// The commands that ask the undoable receiver to undo or redo. They do
// nothing themselves; once a receiver has stepped, they answer for the
// command that was undone or redone, so that the receivers after it in the
// transmitter see which sections changed.
class HistoryStepCommand : public IDataChangeCommand {
public:
    HRESULT Execute(IUnknown*) override { return E_UNEXPECTED; }
    HRESULT Undo(IUnknown*) override { return E_UNEXPECTED; }
    HRESULT Redo(IUnknown*) override { return E_UNEXPECTED; }
    HRESULT CaptureViewState(IUnknown*) override { return E_NOTIMPL; }
    HRESULT RestoreViewState(IUnknown*) override { return E_NOTIMPL; }
    HRESULT get_Param(ULONG, VARIANT* value) override;
    HRESULT put_Param(ULONG, VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_Chatter(VARIANT_BOOL* chatter) override;
    HRESULT get_UndoKiller(VARIANT_BOOL* undoKiller) override;
    HRESULT get_AffectedPages(VARIANT* pages) override;
    HRESULT get_IsDirtying(VARIANT_BOOL* dirtying) override;

    // The command the receiver stepped over; null until it did.
    void setStepped(IDataChangeCommand* command) { _stepped = command; }
    IDataChangeCommand* stepped() const { return _stepped.get(); }

private:
    Platform::ComPtr<IDataChangeCommand> _stepped;
};

class UndoCommand2 : public HistoryStepCommand, public IUndoCommand2 {
public:
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IDataChangeCommand, IUndoCommand2>(this, iid); }
};

class RedoCommand2 : public HistoryStepCommand, public IRedoCommand2 {
public:
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IDataChangeCommand, IRedoCommand2>(this, iid); }
};

} // namespace KVXHost

#endif
