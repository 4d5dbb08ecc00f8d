#ifndef KVXHOST_SERVERS_MARKUPEDITORMANAGER_H
#define KVXHOST_SERVERS_MARKUPEDITORMANAGER_H

#include "host/DispatchStubs.h"
#include "host/Recording.h"
#include "host/interfaces/ServerInterfaces.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

#include <functional>

namespace KVXHost {

class QvCancelFlag : public IQvCancelFlag, public Recorder {
public:
    QvCancelFlag() : Recorder("cancelFlag") {}
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IQvCancelFlag>(this, iid); }

    HRESULT get_Value(VARIANT_BOOL* cancelled) override;
    HRESULT put_Value(VARIANT_BOOL cancelled) override;

private:
    VARIANT_BOOL _value = VARIANT_FALSE;
};

// The markup editor's manager. Its save events go to the handlers a test
// installs; a handler may replace the name (the manager frees the old one)
// and cancel through the flag.
class QvMarkupEditorManager : public IQvMarkupEditor, public Recorder {
public:
    typedef std::function<void(BSTR* name, IQvCancelFlag* flag)> SaveHandler;
    struct Settings {
        SaveHandler onSave;
        SaveHandler onSaveAs;
        std::function<void(BSTR name, LONG status)> onSaveComplete;
    };
    static Settings& settings();

    QvMarkupEditorManager() : Recorder("markupEditor") {}
    void* interfaceFor(REFIID iid) { return Platform::findInterface<IQvMarkupEditor, IDispatch>(this, iid); }

    KVXHOST_DISPATCH_NOT_INVOKED
    HRESULT FireOnSaveEvent(BSTR* name, IUnknown* cancelFlag) override;
    HRESULT FireOnSaveAsEvent(BSTR* name, IUnknown* cancelFlag) override;
    HRESULT FireOnSaveCompleteEvent(BSTR name, LONG status) override;

private:
    HRESULT _fire(const char* event, const SaveHandler& handler, BSTR* name, IUnknown* cancelFlag);
};

} // namespace KVXHost

#endif
