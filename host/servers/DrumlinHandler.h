#ifndef KVXHOST_SERVERS_DRUMLINHANDLER_H
#define KVXHOST_SERVERS_DRUMLINHANDLER_H

#include "host/Recording.h"
#include "host/interfaces/ServerInterfaces.h"
#include "platform/com/ComObject.h"

#include <functional>
#include <string>
#include <vector>

namespace KVXHost {

// The online collaboration service as far as the editor uses it. What the
// user fetches and what the service answers are set by the test; the files
// it names in the temporary folder go when the handler goes.
class DrumlinHandler : public IDrumlinHandler, public Recorder {
public:
    struct Settings {
        HRESULT openResult = S_OK;
        // What open fetched; empty: openedFile has nothing (S_FALSE).
        std::u16string openedFile;
        HRESULT saveResult = S_OK;
        // Sees the file while it is still there.
        std::function<void(BSTR documentName, BSTR path)> onSave;
    };
    static Settings& settings();

    DrumlinHandler() : Recorder("drumlin") {}
    ~DrumlinHandler();
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IDrumlinHandler>(this, iid); }

    HRESULT setOwnerWindow(HWND owner) override;
    HRESULT open() override;
    HRESULT openedFile(BSTR* path) override;
    // E_INVALIDARG for a prefix or extension that holds a folder separator.
    HRESULT makeTempName(BSTR prefix, BSTR extension, BSTR* path) override;
    HRESULT save(BSTR documentName, BSTR path) override;

private:
    std::vector<std::string> _temporaries;
};

} // namespace KVXHost

#endif
