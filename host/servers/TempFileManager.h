#ifndef KVXHOST_SERVERS_TEMPFILEMANAGER_H
#define KVXHOST_SERVERS_TEMPFILEMANAGER_H

#include "host/Recording.h"
#include "host/interfaces/ServerInterfaces.h"
#include "platform/com/ComObject.h"

#include <string>
#include <vector>

namespace KVXHost {

// Keeps the names of files in the temporary folder and removes those asked
// to go when it goes itself. A name is a plain file name: one with a
// folder separator, or "." or "..", is refused (E_INVALIDARG), so nothing
// outside the temporary folder is ever removed.
class QvTempFileManager : public IQvTempFileManager, public Recorder {
public:
    QvTempFileManager() : Recorder("tempFiles") {}
    ~QvTempFileManager();
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IQvTempFileManager>(this, iid); }

    HRESULT AddTempFile(BSTR name, VARIANT_BOOL deleteAtEnd) override;

    // Full paths of the files that go with the manager.
    const std::vector<std::string>& filesToRemove() const { return _toRemove; }

private:
    std::vector<std::string> _toRemove;
};

// The temporary folder with its trailing separator, as UTF-8.
std::string temporaryFolder();

} // namespace KVXHost

#endif
