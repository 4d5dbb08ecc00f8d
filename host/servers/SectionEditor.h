#ifndef KVXHOST_SERVERS_SECTIONEDITOR_H
#define KVXHOST_SERVERS_SECTIONEDITOR_H

#include "host/Recording.h"
#include "host/interfaces/ServerInterfaces.h"
#include "host/interfaces/ViewerInterfaces.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

namespace KVXHost {

class HostSectionEditor;

// The section editor's command contexts: they capture the editor's view
// and restore it.
class SectionEditorContextVendor : public ICommandContextVendor2, public Recorder {
public:
    explicit SectionEditorContextVendor(HostSectionEditor* editor);
    void* interfaceFor(REFIID iid) { return Platform::findInterface<ICommandContextVendor2>(this, iid); }

    HRESULT Vend(ICommandContext2** context) override;
    HRESULT Complete(ICommandContext2* context) override;
    HRESULT get_ContextId(BSTR* progId) override;
    HRESULT put_ContextId(BSTR progId) override;

    // Null once the editor is gone.
    HostSectionEditor* editor() const { return _editor; }
    void forgetEditor() { _editor = nullptr; }

private:
    HostSectionEditor* _editor;
    Platform::ComBSTR _contextId;
};

class SectionEditorCommandContext : public ICommandContext2, public IQvSectionEditorCommandContext, public Recorder {
public:
    explicit SectionEditorCommandContext(SectionEditorContextVendor* vendor);
    void* interfaceFor(REFIID iid)
    {
        return Platform::findInterface<ICommandContext2, IQvSectionEditorCommandContext>(this, iid);
    }

    HRESULT Complete() override;
    // Writes new texts into both outs; what they held is not read or freed.
    HRESULT CaptureViewState(BSTR* description, BSTR* view) override;
    HRESULT RestoreViewState(BSTR description, BSTR view) override;
    HRESULT get_ViewState(BSTR* description, BSTR* view) override;

    int completions() const { return _completions; }

private:
    Platform::ComPtr<Platform::ComObject<SectionEditorContextVendor>> _vendor;
    Platform::ComBSTR _description;
    Platform::ComBSTR _view;
    int _completions;
};

// The editor of the section shown. Its view is a description and a view
// text; finishing an edit and refreshing answer what the test sets.
class HostSectionEditor : public QvSectionEditor, public Recorder {
public:
    HostSectionEditor();
    virtual ~HostSectionEditor();
    HostSectionEditor(const HostSectionEditor&) = delete;
    HostSectionEditor& operator=(const HostSectionEditor&) = delete;

    HRESULT finishEdit() override;
    HRESULT contextVendor(IUnknown** vendor) override;
    HRESULT refresh() override;

    void setFinishEditResult(HRESULT result) { _finishEditResult = result; }
    void setRefreshResult(HRESULT result) { _refreshResult = result; }
    void setView(const std::u16string& description, const std::u16string& view);
    const std::u16string& viewDescription() const { return _viewDescription; }
    const std::u16string& view() const { return _view; }
    SectionEditorContextVendor& vendor() { return *_vendor; }

private:
    Platform::ComPtr<Platform::ComObject<SectionEditorContextVendor>> _vendor;
    HRESULT _finishEditResult;
    HRESULT _refreshResult;
    std::u16string _viewDescription;
    std::u16string _view;
};

} // namespace KVXHost

#endif
