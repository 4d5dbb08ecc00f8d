#ifndef QUILLSETEDITOR_COMMANDS_COMMANDCONTEXT_H
#define QUILLSETEDITOR_COMMANDS_COMMANDCONTEXT_H

#include "QuillsetEditor/EditorInterfaces.h"
#include "host/interfaces/ServerInterfaces.h"
#include "host/interfaces/ViewerInterfaces.h"
#include "kvxapp/MessageDispatcher.h"
#include "kvxcore/strings/String.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"

#include <vector>

class QuillsetEditor;

// The context of one command execution, undo or redo. It gives the command
// the editor, collects the sections the command deleted, reordered and
// added, and when the host completes the command tells the viewer about
// them through its own dispatcher, on which the viewer registered its
// handlers: deleted first, then reordered, then added.
class QuillsetEditorCommandContext : public ICommandContext2,
                                     public IDocumentEditorCommandContext,
                                     public KVXApplicationFramework::KVXAppMessageDispatcher {
public:
    QuillsetEditorCommandContext();
    ~QuillsetEditorCommandContext() override;

    void* interfaceFor(REFIID iid)
    {
        return Platform::findInterface<ICommandContext2, IDocumentEditorCommandContext>(this, iid);
    }

    HRESULT Complete() override;
    HRESULT CaptureViewState(BSTR* description, BSTR* view) override;
    HRESULT RestoreViewState(BSTR description, BSTR view) override;

    HRESULT DeStylize(BSTR sectionHref, StylizationTiming when) override;
    HRESULT Stylize(BSTR sectionHref, StylizationTiming when) override;
    HRESULT ReStylize(BSTR sectionHref, StylizationTiming when) override;
    HRESULT get_QuillsetEditor(VARIANT* editor) override;
    HRESULT put_QuillsetEditor(VARIANT editor) override;
    HRESULT put_SectionEditorCommandContext(IUnknown* context) override;

private:
    typedef std::vector<KVXCore::KVXString> HrefList;

    HRESULT _record(HrefList& list, BSTR sectionHref, StylizationTiming when);
    HRESULT _sectionContext(Platform::ComPtr<ICommandContext2>& context) const;

    uint8_t _changed;
    Platform::ComPtr<IQvSectionEditorCommandContext> _sectionEditorContext;
    QuillsetEditor* _editor;
    HrefList _deleted;
    HrefList _reordered;
    HrefList _added;
    Platform::ComPtr<IQvQuillsetViewer> _viewer;
};

// What the document's undoable receiver takes its contexts from: a new
// context of its context id for every command, given the editor and, when
// the host's section editor has a vendor, a context of the section editor.
class QuillsetEditorContextVendor : public ICommandContextVendor2, public IQuillsetEditorContextVendor {
public:
    QuillsetEditorContextVendor();

    void* interfaceFor(REFIID iid)
    {
        return Platform::findInterface<ICommandContextVendor2, IQuillsetEditorContextVendor>(this, iid);
    }

    // The out pointer is written, never read.
    HRESULT Vend(ICommandContext2** context) override;
    HRESULT Complete(ICommandContext2* context) override;
    HRESULT get_ContextId(BSTR* progId) override;
    HRESULT put_ContextId(BSTR progId) override;

    HRESULT get_QuillsetEditor(VARIANT* editor) override;
    HRESULT put_QuillsetEditor(VARIANT editor) override;
    HRESULT put_SectionContextVendor(IUnknown* vendor) override;

private:
    Platform::ComBSTR _contextId;
    QuillsetEditor* _editor;
    Platform::ComPtr<ICommandContextVendor2> _sectionContextVendor;
};

// The editor a VT_BYREF variant carries, for the QuillsetEditor getters:
// VT_BYREF and S_OK, or VT_EMPTY and S_FALSE without one.
HRESULT editorVariant(QuillsetEditor* editor, VARIANT* out);

#endif
