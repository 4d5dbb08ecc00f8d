#ifndef KVXHOST_COMMANDS_UNDOABLEEXECUTINGRECEIVER_H
#define KVXHOST_COMMANDS_UNDOABLEEXECUTINGRECEIVER_H

#include "host/Recording.h"
#include "host/interfaces/CommandInterfaces.h"
#include "platform/com/ConnectionPoint.h"

#include <vector>

namespace KVXHost {

// The document's receiver: executes every command it receives against a
// context from its vendor and keeps it for undo; the Undo2 and Redo2
// commands step back and forth through that history. A command that fails
// changes neither stack and its context is not completed. After every
// change of the stacks the subscribed sinks hear OnUndoStateChange and
// then OnRedoStateChange.
//
// A command that chatters runs without being kept; one that kills undo
// runs and empties both stacks.
class UndoableExecutingReceiver : public IDataChangeCommandReceiver2,
                                  public IConnectionPointContainer,
                                  public Recorder {
public:
    UndoableExecutingReceiver();
    ~UndoableExecutingReceiver();

    void* interfaceFor(REFIID iid)
    {
        return Platform::findInterface<IDataChangeCommandReceiver2, IConnectionPointContainer>(this, iid);
    }

    // S_FALSE for an undo or redo with nothing to step; a failure of the
    // vendor or of the command otherwise.
    HRESULT Receive(IDataChangeCommand* command) override;
    HRESULT get_CanUndo(VARIANT_BOOL* canUndo) override;
    HRESULT get_CanRedo(VARIANT_BOOL* canRedo) override;
    HRESULT put_CommandContextVendor(ICommandContextVendor2* vendor) override;
    HRESULT get_CommandContextVendor(ICommandContextVendor2** vendor) override;

    HRESULT EnumConnectionPoints(void** enumerator) override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    size_t undoDepth() const { return _undo.size(); }
    size_t redoDepth() const { return _redo.size(); }
    // The command undo would undo next, or null.
    IDataChangeCommand* nextUndo() const { return _undo.empty() ? nullptr : _undo.back().get(); }
    IDataChangeCommand* nextRedo() const { return _redo.empty() ? nullptr : _redo.back().get(); }
    size_t sinkCount() const { return _events->sinkCount(); }

private:
    typedef Platform::ComObject<Platform::ConnectionPointOf<IDataChangeCommandReceiverEvents>> EventPoint;
    enum Step { kExecute, kUndo, kRedo };

    HRESULT _step(Step step, IDataChangeCommand* command, IDataChangeCommand* marker);
    HRESULT _vend(Platform::ComPtr<ICommandContext2>& context);
    void _complete(ICommandContext2* context);
    void _fireState();
    static void _take(std::vector<Platform::ComPtr<IDataChangeCommand>>& stack, IDataChangeCommand* command);

    Platform::ComPtr<ICommandContextVendor2> _vendor;
    std::vector<Platform::ComPtr<IDataChangeCommand>> _undo;
    std::vector<Platform::ComPtr<IDataChangeCommand>> _redo;
    Platform::ComPtr<EventPoint> _events;
};

} // namespace KVXHost

#endif
