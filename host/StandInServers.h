#ifndef KVXHOST_STANDINSERVERS_H
#define KVXHOST_STANDINSERVERS_H

#include "platform/com/ComTypes.h"

#include <vector>

namespace KVXHost {

// The host's servers in this process's class registry, under the class ids
// and ProgIDs the editor creates them by, for as long as the object lives.
class StandInServers {
public:
    StandInServers();
    ~StandInServers();
    StandInServers(const StandInServers&) = delete;
    StandInServers& operator=(const StandInServers&) = delete;

    // S_OK when every class was registered.
    HRESULT result() const { return _result; }

    // Back to the answers a fresh host gives, with an empty journal.
    static void resetSettings();

private:
    std::vector<DWORD> _cookies;
    HRESULT _result;
};

// The key below HKEY_CLASSES_ROOT by which the editor learns that the host
// has a service-handler finder, as the host's installation writes it.
LONG registerServiceHandlerFinderKey();
LONG unregisterServiceHandlerFinderKey();

} // namespace KVXHost

#endif
