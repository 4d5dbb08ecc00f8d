/*
 * Collects what one command does to the sections and passes it on when the command completes. A
 * QuillsetEditorContextVendor creates a context from its ProgID and hands it the editor and, where
 * there is one, a section editor's context. Being given the editor makes the context register the
 * viewer's and the document's handlers on its own dispatcher, which has to happen before Complete
 * for the viewer to hear of the changes. The command then calls DeStylize, ReStylize and Stylize,
 * which only fill lists, and Complete dispatches those lists as messages.
 */
#include "QuillsetEditor/commands/CommandContext.h"

#include "QuillsetEditor/AppMessages.h"
#include "QuillsetEditor/editor/QuillsetEditor.h"
#include "host/Values.h"
#include "host/document/QvDocument.h"
#include "kvxapp/PackageMessages.h"

using Platform::ComPtr;

namespace {

// An empty list sends no message at all. The message lives on this stack frame, so a handler must
// not keep a pointer to it.
template <class Message>
void announce(KVXApplicationFramework::KVXAppMessageDispatcher& dispatcher, const std::vector<KVXCore::KVXString>& hrefs)
{
    if (hrefs.empty())
        return;
    Message message(hrefs);
    dispatcher.dispatch(&message, nullptr);
}

} // namespace

HRESULT editorVariant(QuillsetEditor* editor, VARIANT* out)
{
    if (!out)
        return E_POINTER;
    // VariantInit does not free an earlier value, so the caller passes a variant that owns
    // nothing.
    VariantInit(out);
    if (!editor)
        return S_FALSE;
    *out = KVXHost::byReference(editor);
    return S_OK;
}

// The context.

QuillsetEditorCommandContext::QuillsetEditorCommandContext() : _changed(0), _editor(nullptr) {}

QuillsetEditorCommandContext::~QuillsetEditorCommandContext()
{
    // The viewer's handlers and the document's stay with their owners.
    _unregisterAllOfType(SectionsReorderedMessage::classType());
    // These types follow the registrations made in put_QuillsetEditor; a type added there belongs
    // here too.
    _unregisterAllOfType(SectionsAddedMessage::classType());
    _unregisterAllOfType(KVXApplicationFramework::KVXAppSectionReadyMessage::classType());
    _unregisterAllOfType(SectionsDeletedMessage::classType());
}

// A missing section context and one without ICommandContext2 both come out as E_NOINTERFACE.
// Complete takes that as nothing to complete, while the two view state methods return it to their
// caller.
HRESULT QuillsetEditorCommandContext::_sectionContext(ComPtr<ICommandContext2>& context) const
{
    if (!_sectionEditorContext)
        return E_NOINTERFACE;
    HRESULT hr = context.queryFrom(_sectionEditorContext.get());
    return FAILED(hr) || !context ? E_NOINTERFACE : S_OK;
}

HRESULT QuillsetEditorCommandContext::Complete()
{
    if (_sectionEditorContext) {
        ComPtr<ICommandContext2> sectionContext;
        if (SUCCEEDED(_sectionContext(sectionContext))) {
            // The section editor completes first. If it fails, _changed stays set and nothing is
            // announced, so the lists are still there for another Complete.
            HRESULT hr = sectionContext->Complete();
            if (FAILED(hr))
                return hr;
        }
    }
    if (!_editor)
        return E_FAIL;
    ComPtr<IDispatch> viewer;
    if (FAILED(_editor->getViewer(viewer.put())) || !viewer)
        return E_FAIL;
    // The viewer is looked up before any message goes out; without one Complete fails and the
    // changes stay unannounced.
    if (FAILED(_viewer.queryFrom(viewer.get())) || !_viewer)
        return E_FAIL;
    if (_changed) {
        announce<SectionsDeletedMessage>(*this, _deleted);
        announce<SectionsReorderedMessage>(*this, _reordered);
        announce<SectionsAddedMessage>(*this, _added);
        // A second Complete straight after this one sends nothing.
        _changed = 0;
    }
    return S_OK;
}

HRESULT QuillsetEditorCommandContext::CaptureViewState(BSTR* description, BSTR* view)
{
    ComPtr<ICommandContext2> sectionContext;
    HRESULT hr = _sectionContext(sectionContext);
    return FAILED(hr) ? hr : sectionContext->CaptureViewState(description, view);
}

HRESULT QuillsetEditorCommandContext::RestoreViewState(BSTR description, BSTR view)
{
    ComPtr<ICommandContext2> sectionContext;
    HRESULT hr = _sectionContext(sectionContext);
    return FAILED(hr) ? hr : sectionContext->RestoreViewState(description, view);
}

HRESULT QuillsetEditorCommandContext::_record(HrefList& list, BSTR sectionHref, StylizationTiming when)
{
    // Immediate requests are refused before anything is recorded, because the lists are not sent
    // until Complete. A null href is recorded as an empty string.
    if (when == Stylization_Immediate)
        return E_FAIL;
    _changed = 1;
    list.emplace_back(sectionHref ? sectionHref : u"");
    return S_OK;
}

HRESULT QuillsetEditorCommandContext::DeStylize(BSTR sectionHref, StylizationTiming when)
{
    return _record(_deleted, sectionHref, when);
}

HRESULT QuillsetEditorCommandContext::Stylize(BSTR sectionHref, StylizationTiming when)
{
    return _record(_added, sectionHref, when);
}

HRESULT QuillsetEditorCommandContext::ReStylize(BSTR sectionHref, StylizationTiming when)
{
    return _record(_reordered, sectionHref, when);
}

HRESULT QuillsetEditorCommandContext::get_QuillsetEditor(VARIANT* editor)
{
    return editorVariant(_editor, editor);
}

HRESULT QuillsetEditorCommandContext::put_QuillsetEditor(VARIANT editor)
{
    if (editor.vt != VT_BYREF)
        return S_OK;
    // The pointer is borrowed, not counted, so the editor has to outlive its use here. A VT_BYREF
    // holding null takes the editor away, while any other variant type changes nothing.
    _editor = static_cast<QuillsetEditor*>(editor.byref);
    if (!_editor)
        return S_OK;
    ComPtr<IDispatch> viewer;
    ComPtr<IQvQuillsetViewerPrivate2> private2;
    if (SUCCEEDED(_editor->getViewer(viewer.put())) && viewer && SUCCEEDED(private2.queryFrom(viewer.get())) &&
        private2) {
        // The variant carries a void pointer, which loses the type. With several base classes the
        // dispatcher part can lie at another address than the object, so the cast must come before
        // the pointer is stored.
        VARIANT dispatcher = KVXHost::byReference(static_cast<KVXApplicationFramework::KVXAppMessageDispatcher*>(this));
        private2->RegisterSectionsReordered(dispatcher);
        private2->RegisterSectionsAdded(dispatcher);
        private2->RegisterSectionsDeleted(dispatcher);
    }
    if (QvDocument* document = _editor->getDocument())
        registerMessageHandler(document->sectionReadyHandler());
    return S_OK;
}

HRESULT QuillsetEditorCommandContext::put_SectionEditorCommandContext(IUnknown* context)
{
    // Resetting first means that null, or an object without the interface, leaves no context
    // instead of the previous one.
    _sectionEditorContext.reset();
    if (context)
        _sectionEditorContext.queryFrom(context);
    return S_OK;
}

// The vendor.

QuillsetEditorContextVendor::QuillsetEditorContextVendor() : _contextId(kCommandContextProgId), _editor(nullptr) {}

HRESULT QuillsetEditorContextVendor::Vend(ICommandContext2** context)
{
    if (!context)
        return E_POINTER;
    *context = nullptr;
    ComPtr<ICommandContext2> made;
    if (FAILED(made.createInstance(_contextId.get())) || !made)
        return E_FAIL;
    ComPtr<IDocumentEditorCommandContext> editorContext;
    // A ProgID set through put_ContextId must name a class that also implements
    // IDocumentEditorCommandContext, else nothing is vended.
    if (FAILED(made.queryInterface(editorContext)) || !editorContext)
        return E_NOINTERFACE;
    editorContext->put_QuillsetEditor(KVXHost::byReference(_editor));
    if (_sectionContextVendor) {
        ComPtr<ICommandContext2> sectionContext;
        // A section context that cannot be made is not an error; the command's context is handed
        // out without it.
        if (SUCCEEDED(_sectionContextVendor->Vend(sectionContext.put())) && sectionContext)
            editorContext->put_SectionEditorCommandContext(sectionContext.get());
    }
    *context = made.detach();
    return S_OK;
}

HRESULT QuillsetEditorContextVendor::Complete(ICommandContext2* context)
{
    return context ? context->Complete() : E_FAIL;
}

HRESULT QuillsetEditorContextVendor::get_ContextId(BSTR* progId)
{
    if (!progId)
        return E_POINTER;
    *progId = nullptr;
    return _contextId.get() ? _contextId.copyTo(progId) : S_OK;
}

HRESULT QuillsetEditorContextVendor::put_ContextId(BSTR progId)
{
    // Copying by SysStringLen keeps the whole BSTR, even one with null characters inside it.
    _contextId = progId ? Platform::ComBSTR(progId, SysStringLen(progId)) : Platform::ComBSTR();
    return S_OK;
}

HRESULT QuillsetEditorContextVendor::get_QuillsetEditor(VARIANT* editor)
{
    return editorVariant(_editor, editor);
}

HRESULT QuillsetEditorContextVendor::put_QuillsetEditor(VARIANT editor)
{
    // Any other variant type leaves the editor set before in place.
    if (editor.vt == VT_BYREF)
        _editor = static_cast<QuillsetEditor*>(editor.byref);
    return S_OK;
}

HRESULT QuillsetEditorContextVendor::put_SectionContextVendor(IUnknown* vendor)
{
    _sectionContextVendor.reset();
    if (vendor)
        _sectionContextVendor.queryFrom(vendor);
    return S_OK;
}
