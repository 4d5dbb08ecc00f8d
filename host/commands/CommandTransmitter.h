#ifndef KVXHOST_COMMANDS_COMMANDTRANSMITTER_H
#define KVXHOST_COMMANDS_COMMANDTRANSMITTER_H

#include "host/Recording.h"
#include "host/interfaces/CommandInterfaces.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

#include <vector>

namespace KVXHost {

// Sends every command to each of its receivers.
class DataChangeCommandTransmitter : public IDataChangeCommandTransmitter, public Recorder {
public:
    DataChangeCommandTransmitter() : Recorder("transmitter") {}

    void* interfaceFor(REFIID iid) { return Platform::findInterface<IDataChangeCommandTransmitter>(this, iid); }

    HRESULT AddReceiver(IDataChangeCommandReceiver2* receiver) override;
    HRESULT RemoveReceiver(IDataChangeCommandReceiver2* receiver) override;
    HRESULT Transmit(IDataChangeCommand* command) override;

    size_t receiverCount() const { return _receivers.size(); }
    bool holds(IDataChangeCommandReceiver2* receiver) const;

private:
    std::vector<Platform::ComPtr<IDataChangeCommandReceiver2>> _receivers;
};

// "group of N", "undo", "redo" or "command", as calls are recorded.
std::string commandKind(IDataChangeCommand* command);

} // namespace KVXHost

#endif
