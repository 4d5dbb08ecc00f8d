/*
 * Lets a caller save and restore the section editor's view through COM command contexts. The
 * editor creates one vendor, the vendor vends contexts, and a context reaches the editor back
 * through the vendor. References run from context to vendor, while the vendor's pointer to the
 * editor is plain, so the editor's destructor clears it; capturing or restoring after that answers
 * E_FAIL instead of touching a destroyed editor.
 */
#include "host/servers/SectionEditor.h"

#include "host/Values.h"

namespace KVXHost {

SectionEditorContextVendor::SectionEditorContextVendor(HostSectionEditor* editor)
    : Recorder("sectionVendor"), _editor(editor), _contextId(u"Host.SectionEditorContext")
{
}

HRESULT SectionEditorContextVendor::Vend(ICommandContext2** context)
{
    note("Vend");
    if (!context)
        return E_POINTER;
    *context = nullptr;
    // Create's reference goes to the caller as it is, so no AddRef follows.
    auto* made = Platform::ComObject<SectionEditorCommandContext>::Create(
        nullptr, static_cast<SectionEditorContextVendor*>(this));
    if (!made)
        return E_OUTOFMEMORY;
    *context = made;
    return S_OK;
}

HRESULT SectionEditorContextVendor::Complete(ICommandContext2* context)
{
    note("Complete");
    return context ? context->Complete() : E_FAIL;
}

HRESULT SectionEditorContextVendor::get_ContextId(BSTR* progId)
{
    if (!progId)
        return E_POINTER;
    return _contextId.copyTo(progId);
}

HRESULT SectionEditorContextVendor::put_ContextId(BSTR progId)
{
    // SysStringLen reads the length stored with the BSTR, giving 0 for null, so embedded nulls do
    // not shorten it.
    _contextId = Platform::ComBSTR(progId, SysStringLen(progId));
    return S_OK;
}

// The cast down in the body holds only for a vendor made as a ComObject, as HostSectionEditor
// makes it.
SectionEditorCommandContext::SectionEditorCommandContext(SectionEditorContextVendor* vendor)
    : Recorder("sectionContext"), _completions(0)
{
    // The vendor is a ComObject; holding it keeps the way to the editor.
    _vendor = static_cast<Platform::ComObject<SectionEditorContextVendor>*>(vendor);
}

HRESULT SectionEditorCommandContext::Complete()
{
    note("Complete");
    ++_completions;
    return S_OK;
}

HRESULT SectionEditorCommandContext::CaptureViewState(BSTR* description, BSTR* view)
{
    note("CaptureViewState");
    if (!description || !view)
        return E_POINTER;
    *description = *view = nullptr;
    HostSectionEditor* editor = _vendor ? _vendor->editor() : nullptr;
    if (!editor)
        return E_FAIL;
    // The context keeps its own copy, which get_ViewState can return later even if the editor's
    // view has changed or the editor is gone.
    _description = Platform::ComBSTR(editor->viewDescription());
    _view = Platform::ComBSTR(editor->view());
    HRESULT hr = newBstr(editor->viewDescription(), description);
    if (SUCCEEDED(hr))
        hr = newBstr(editor->view(), view);
    if (FAILED(hr)) {
        // Both texts or neither: if the second allocation fails, the first is freed. SysFreeString
        // accepts null, which covers a failure of the first.
        SysFreeString(*description);
        *description = nullptr;
    }
    return hr;
}

HRESULT SectionEditorCommandContext::RestoreViewState(BSTR description, BSTR view)
{
    note("RestoreViewState(" + quoted(description) + ", " + quoted(view) + ")");
    HostSectionEditor* editor = _vendor ? _vendor->editor() : nullptr;
    if (!editor)
        return E_FAIL;
    // The restored texts also become the ones get_ViewState answers.
    _description = Platform::ComBSTR(description, SysStringLen(description));
    _view = Platform::ComBSTR(view, SysStringLen(view));
    editor->setView(wideOf(description), wideOf(view));
    return S_OK;
}

HRESULT SectionEditorCommandContext::get_ViewState(BSTR* description, BSTR* view)
{
    if (!description || !view)
        return E_POINTER;
    *description = *view = nullptr;
    HRESULT hr = _description.copyTo(description);
    if (SUCCEEDED(hr))
        hr = _view.copyTo(view);
    return hr;
}

HostSectionEditor::HostSectionEditor()
    : Recorder("sectionEditor"), _finishEditResult(S_OK), _refreshResult(S_OK), _viewDescription(u"view"),
      _view(u"0 0 1")
{
    _vendor.attach(Platform::ComObject<SectionEditorContextVendor>::Create(nullptr, this));
}

HostSectionEditor::~HostSectionEditor()
{
    if (_vendor)
        _vendor->forgetEditor();
}

HRESULT HostSectionEditor::finishEdit()
{
    note("finishEdit");
    return _finishEditResult;
}

HRESULT HostSectionEditor::contextVendor(IUnknown** vendor)
{
    note("contextVendor");
    if (!vendor)
        return E_POINTER;
    *vendor = nullptr;
    // _vendor is empty if its creation failed in the constructor, which has no result to report
    // that with.
    if (!_vendor)
        return E_OUTOFMEMORY;
    *vendor = static_cast<ICommandContextVendor2*>(_vendor.get());
    (*vendor)->AddRef();
    return S_OK;
}

HRESULT HostSectionEditor::refresh()
{
    note("refresh");
    return _refreshResult;
}

void HostSectionEditor::setView(const std::u16string& description, const std::u16string& view)
{
    _viewDescription = description;
    _view = view;
}

} // namespace KVXHost
