/*
 * Passes each command to a list of receivers in the order they were added. The list keeps a
 * reference to each receiver, and AddReceiver turns away a pointer that is already there, so one
 * Transmit calls a receiver once. Transmit works on a copy of the list and gathers the results
 * into one, while commandKind supplies the text under which a command is noted.
 */
#include "host/commands/CommandTransmitter.h"

#include <algorithm>

namespace KVXHost {

using Platform::ComPtr;

std::string commandKind(IDataChangeCommand* command)
{
    if (!command)
        return "null";
    ComPtr<IDataChangeCommandGroup> group;
    ComPtr<IUndoCommand2> undo;
    ComPtr<IRedoCommand2> redo;
    if (SUCCEEDED(group.queryFrom(command)) && group) {
        // Stays 0 when get_Count fails, so the text is then "group of 0".
        LONG count = 0;
        group->get_Count(&count);
        return "group of " + std::to_string(count);
    }
    if (SUCCEEDED(undo.queryFrom(command)) && undo)
        return "undo";
    if (SUCCEEDED(redo.queryFrom(command)) && redo)
        return "redo";
    return "command";
}

bool DataChangeCommandTransmitter::holds(IDataChangeCommandReceiver2* receiver) const
{
    return std::any_of(_receivers.begin(), _receivers.end(),
                       [&](const ComPtr<IDataChangeCommandReceiver2>& held) { return held.get() == receiver; });
}

HRESULT DataChangeCommandTransmitter::AddReceiver(IDataChangeCommandReceiver2* receiver)
{
    note("AddReceiver");
    if (!receiver)
        return E_POINTER;
    if (holds(receiver))
        return S_FALSE;
    _receivers.emplace_back(receiver);
    return S_OK;
}

HRESULT DataChangeCommandTransmitter::RemoveReceiver(IDataChangeCommandReceiver2* receiver)
{
    note("RemoveReceiver");
    auto found = std::find_if(_receivers.begin(), _receivers.end(),
                              [&](const ComPtr<IDataChangeCommandReceiver2>& held) { return held.get() == receiver; });
    if (found == _receivers.end())
        return S_FALSE;
    _receivers.erase(found);
    return S_OK;
}

HRESULT DataChangeCommandTransmitter::Transmit(IDataChangeCommand* command)
{
    note("Transmit(" + commandKind(command) + ")");
    if (!command)
        return E_POINTER;
    // A receiver may leave, or the last reference to the command may go,
    // while the command is passed on.
    ComPtr<IDataChangeCommand> held(command);
    // Receivers may be added or removed during Receive, which would invalidate iterators into the
    // member list. With the copy, one removed midway still gets this command and one added midway
    // first hears the next.
    std::vector<ComPtr<IDataChangeCommandReceiver2>> receivers = _receivers;
    HRESULT first = S_OK;
    for (const ComPtr<IDataChangeCommandReceiver2>& receiver : receivers) {
        HRESULT hr = receiver->Receive(command);
        // A failure does not stop the round. Results of S_OK, E_FAIL, E_POINTER return E_FAIL;
        // success codes such as S_FALSE are not passed back.
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
    }
    return first;
}

} // namespace KVXHost
