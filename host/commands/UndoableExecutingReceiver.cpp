/*
 * Runs commands and moves them between an undo and a redo stack, whose backs are the next to step.
 * Receive sorts a command by the marker interface it answers to and hands it to _step, which
 * obtains a context, runs the command, restacks it, completes the context and tells the sinks. The
 * order matters: nothing is restacked until the command has succeeded, and sinks hear only after
 * the stacks are settled.
 */
#include "host/commands/UndoableExecutingReceiver.h"

#include "host/commands/CommandTransmitter.h"
#include "host/commands/HistoryStepCommands.h"

#include <iterator>

namespace KVXHost {

using Platform::ComPtr;

namespace {

bool flagOf(IDataChangeCommand* command, HRESULT (IDataChangeCommand::*flag)(VARIANT_BOOL*))
{
    // A getter that fails counts as false, so a command that cannot answer is treated as an
    // ordinary one, kept for undo.
    VARIANT_BOOL answer = VARIANT_FALSE;
    return SUCCEEDED((command->*flag)(&answer)) && answer != VARIANT_FALSE;
}

template <class Marker>
bool isMarker(IDataChangeCommand* command)
{
    ComPtr<Marker> marker;
    return SUCCEEDED(marker.queryFrom(command)) && marker;
}

} // namespace

UndoableExecutingReceiver::UndoableExecutingReceiver() : Recorder("receiver")
{
    _events.attach(EventPoint::Create(nullptr, static_cast<IConnectionPointContainer*>(this)));
}

UndoableExecutingReceiver::~UndoableExecutingReceiver()
{
    // A caller may still hold the point FindConnectionPoint gave out, so it can outlive this
    // receiver, whose address it was given when created.
    if (_events)
        _events->detach();
}

HRESULT UndoableExecutingReceiver::Receive(IDataChangeCommand* command)
{
    if (!command)
        return E_POINTER;
    // An undo or redo command is only a request: the command that runs is the one on top of the
    // stack, and the request goes along as the marker.
    if (isMarker<IUndoCommand2>(command))
        return _step(kUndo, _undo.empty() ? nullptr : _undo.back().get(), command);
    if (isMarker<IRedoCommand2>(command))
        return _step(kRedo, _redo.empty() ? nullptr : _redo.back().get(), command);
    return _step(kExecute, command, nullptr);
}

HRESULT UndoableExecutingReceiver::_vend(ComPtr<ICommandContext2>& context)
{
    // Having no vendor is not an error: the context stays null and the command runs with a null
    // argument.
    context.reset();
    if (!_vendor)
        return S_OK;
    HRESULT hr = _vendor->Vend(context.put());
    note("Vend -> " + hresultText(hr));
    return hr;
}

void UndoableExecutingReceiver::_complete(ICommandContext2* context)
{
    if (!_vendor || !context)
        return;
    HRESULT hr = _vendor->Complete(context);
    note("Complete -> " + hresultText(hr));
}

HRESULT UndoableExecutingReceiver::_step(Step step, IDataChangeCommand* command, IDataChangeCommand* marker)
{
    static const char* const names[] = {"Execute", "Undo", "Redo"};
    // Only an empty stack leads here, since Receive has already refused a null command; hence the
    // text needs no case for kExecute.
    if (!command) {
        note(std::string("Receive(") + (step == kUndo ? "undo" : "redo") + ") -> nothing to step");
        return S_FALSE;
    }
    // The stacks may drop the last other reference while the command runs.
    ComPtr<IDataChangeCommand> held(command);
    ComPtr<ICommandContext2> context;
    HRESULT hr = _vend(context);
    if (FAILED(hr))
        return hr;
    IUnknown* contextArgument = context.get();
    hr = step == kExecute ? command->Execute(contextArgument)
         : step == kUndo  ? command->Undo(contextArgument)
                          : command->Redo(contextArgument);
    note(std::string(names[step]) + "(" + commandKind(command) + ") -> " + hresultText(hr));
    if (FAILED(hr))
        return hr;

    switch (step) {
    case kExecute:
        // Asked before chatter, so a command that answers true to both still empties the stacks.
        if (flagOf(command, &IDataChangeCommand::get_UndoKiller)) {
            _undo.clear();
            _redo.clear();
        } else if (!flagOf(command, &IDataChangeCommand::get_Chatter)) {
            // A new edit makes the undone ones unreachable. With A and B done and B undone, undo
            // holds A and redo holds B; executing C leaves A, C in undo and nothing in redo.
            _undo.push_back(held);
            _redo.clear();
        }
        break;
    case kUndo:
        // The command goes by pointer, not by position, and is pushed on the other stack even if
        // running it emptied this one; held keeps it alive in between.
        _take(_undo, command);
        _redo.push_back(held);
        break;
    case kRedo:
        _take(_redo, command);
        _undo.push_back(held);
        break;
    }
    // Set before Receive returns, so that receivers later in the transmitter's round can already
    // ask the marker. The cast is needed because another class may implement the marker interface.
    if (marker)
        if (auto* history = dynamic_cast<HistoryStepCommand*>(marker))
            history->setStepped(command);
    _complete(context.get());
    // Also reached after a chattering command, so sinks can hear the same state twice in a row.
    _fireState();
    return hr;
}

void UndoableExecutingReceiver::_take(std::vector<ComPtr<IDataChangeCommand>>& stack, IDataChangeCommand* command)
{
    // Normally the top; a command that sent commands of its own while it
    // stepped may have put others above it.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->get() == command) {
            // A reverse iterator's base is one element further on. In A, B, C with the iterator at
            // B, base() is C, while next(it).base() is B, the one to erase.
            stack.erase(std::next(it).base());
            return;
        }
    }
}

void UndoableExecutingReceiver::_fireState()
{
    // Both answers are taken before the first sink is called, so the two events describe the same
    // moment.
    BOOL undoable = _undo.empty() ? FALSE : TRUE;
    BOOL redoable = _redo.empty() ? FALSE : TRUE;
    note("OnUndoStateChange(" + std::to_string(undoable) + ")");
    for (const ComPtr<IDataChangeCommandReceiverEvents>& sink : _events->sinks())
        sink->OnUndoStateChange(undoable);
    note("OnRedoStateChange(" + std::to_string(redoable) + ")");
    for (const ComPtr<IDataChangeCommandReceiverEvents>& sink : _events->sinks())
        sink->OnRedoStateChange(redoable);
}

HRESULT UndoableExecutingReceiver::get_CanUndo(VARIANT_BOOL* canUndo)
{
    if (!canUndo)
        return E_POINTER;
    *canUndo = _undo.empty() ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

HRESULT UndoableExecutingReceiver::get_CanRedo(VARIANT_BOOL* canRedo)
{
    if (!canRedo)
        return E_POINTER;
    *canRedo = _redo.empty() ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

HRESULT UndoableExecutingReceiver::put_CommandContextVendor(ICommandContextVendor2* vendor)
{
    note(vendor ? "put_CommandContextVendor" : "put_CommandContextVendor(null)");
    _vendor = vendor;
    return S_OK;
}

HRESULT UndoableExecutingReceiver::get_CommandContextVendor(ICommandContextVendor2** vendor)
{
    if (!vendor)
        return E_POINTER;
    *vendor = nullptr;
    if (!_vendor)
        return S_FALSE;
    return _vendor.copyTo(vendor);
}

HRESULT UndoableExecutingReceiver::EnumConnectionPoints(void** enumerator)
{
    if (enumerator)
        *enumerator = nullptr;
    return E_NOTIMPL;
}

HRESULT UndoableExecutingReceiver::FindConnectionPoint(REFIID iid, IConnectionPoint** point)
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    if (iid != Platform::uuidof<IDataChangeCommandReceiverEvents>() || !_events)
        return CONNECT_E_NOCONNECTION;
    *point = _events.get();
    // The caller gets a reference of its own to release, as COM asks of out parameters.
    _events->AddRef();
    return S_OK;
}

} // namespace KVXHost
