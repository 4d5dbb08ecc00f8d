#include "kvxcore/strings/UUID.h"

#include <uuid/uuid.h>

#include <atomic>

namespace KVXCore {

namespace {

std::atomic<KVXUUIDService> gService{&KVXUUIDImpl_Win32::SystemService};

} // namespace

KVXUUIDServiceStatus KVXUUIDImpl_Win32::SystemService(uint8_t bytes[16])
{
    // Random (version 4) ids: no machine address ends up in the documents.
    uuid_t id;
    uuid_generate_random(id);
    for (int i = 0; i < 16; ++i)
        bytes[i] = id[i];
    return kKVXUUIDUnique;
}

KVXUUIDService KVXUUIDImpl_Win32::SetService(KVXUUIDService service)
{
    return gService.exchange(service ? service : &KVXUUIDImpl_Win32::SystemService);
}

KVXUUIDService KVXUUIDImpl_Win32::CurrentService()
{
    return gService.load();
}

} // namespace KVXCore
