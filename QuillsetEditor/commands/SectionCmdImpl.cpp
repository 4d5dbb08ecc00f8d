/*
 * Gives section commands their way from a command context to the editor, its viewer, its document
 * and one host section. Control runs in a chain: the context yields the editor, the editor its
 * viewer, and the viewer's private interfaces yield host sections by name and take navigation
 * requests. Editor and viewer are cached once found, so later calls reuse them. The section is
 * looked up by name once and afterwards followed by identity, with the stored name refreshed from
 * it. The free functions compare and read section names for the commands.
 */
#include "QuillsetEditor/commands/SectionCmdImpl.h"

#include "QuillsetEditor/editor/QuillsetEditor.h"
#include "host/document/QvDocument.h"
#include "host/document/QvSection.h"
#include "kvx/package/sections/Section.h"
#include "platform/com/ErrorInfo.h"
#include "platform/win/Locale.h"

using Platform::ComPtr;

bool sameSectionName(BSTR left, BSTR right)
{
    // VARCMP_EQ is 1 while "less" is 0 and "greater" is 2, so the result has to be compared with
    // it; a plain truth test would take "greater" for a match.
    return VarBstrCmp(left, right, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

QvSection* hostSectionNamed(IQvQuillsetViewerPrivate* viewer, BSTR name)
{
    if (!viewer)
        return nullptr;
    VARIANT found;
    VariantInit(&found);
    QvSection* section = nullptr;
    // The variant carries a bare object pointer under VT_BYREF. Clearing such a variant frees
    // nothing behind it, so the section pointer outlives the VariantClear below.
    if (SUCCEEDED(viewer->get_QvSection_CObject(name, &found)) && found.vt == VT_BYREF)
        section = static_cast<QvSection*>(found.byref);
    VariantClear(&found);
    return section;
}

Platform::ComBSTR sectionNameOf(const KVXApplicationFramework::KVXAppSection* section)
{
    const KVXToolkit::KVXSection* toolkit = section ? section->toolkitSection() : nullptr;
    const KVXCore::KVXWChar* units = toolkit ? static_cast<const KVXCore::KVXWChar*>(toolkit->name()) : nullptr;
    return Platform::ComBSTR(units ? units : u"");
}

// A name remembered earlier goes stale when the section is renamed, so the held section's own name
// wins. The given name is the fallback when the reference is empty, there is no document, or the
// document has dropped the section.
Platform::ComBSTR currentNameOf(const KVXApplicationFramework::KVXAppSectionReference& section,
                                KVXApplicationFramework::KVXAppDocument* document, const Platform::ComBSTR& name)
{
    KVXApplicationFramework::KVXAppSection* known = section.get();
    return known && document && document->holdsSection(known) ? sectionNameOf(known) : name;
}

namespace {

// The context's editor interface, when it is a command context that has one.
bool editorContextOf(IUnknown* context, ComPtr<IDocumentEditorCommandContext>& editorContext)
{
    ComPtr<ICommandContext2> typed;
    if (!context || FAILED(typed.queryFrom(context)) || !typed)
        return false;
    return SUCCEEDED(typed.queryInterface(editorContext)) && editorContext;
}

} // namespace

// After the first success the context is no longer consulted, and later calls answer from the
// cached pointer.
HRESULT SectionCommandReach::fetchEditor(IUnknown* context)
{
    if (_editor)
        return S_OK;
    ComPtr<IDocumentEditorCommandContext> editorContext;
    if (!editorContextOf(context, editorContext))
        return E_FAIL;
    VARIANT editor;
    VariantInit(&editor);
    if (SUCCEEDED(editorContext->get_QuillsetEditor(&editor)) && editor.vt == VT_BYREF)
        _editor = static_cast<QuillsetEditor*>(editor.byref);
    VariantClear(&editor);
    return _editor ? S_OK : E_FAIL;
}

HRESULT SectionCommandReach::fetchViewer(IUnknown* context, IQvQuillsetViewer** viewer)
{
    if (!_viewer) {
        if (FAILED(fetchEditor(context)))
            return E_FAIL;
        ComPtr<IDispatch> dispatch;
        if (FAILED(_editor->getViewer(dispatch.put())) || !dispatch)
            return E_FAIL;
        // The viewer arrives as a plain IDispatch and is cached only under the interface the
        // commands use.
        if (FAILED(_viewer.queryFrom(dispatch.get())) || !_viewer)
            return E_FAIL;
    }
    // Checked after the lookup, so a call with a null out pointer still fills the cache before it
    // returns E_POINTER.
    if (!viewer)
        return E_POINTER;
    return _viewer.copyTo(viewer);
}

HRESULT SectionCommandReach::fetchViewerPrivate(IUnknown* context, ComPtr<IQvQuillsetViewerPrivate2>& viewer)
{
    // Emptied first, so that a caller never keeps an earlier interface after E_FAIL.
    viewer.reset();
    ComPtr<IQvQuillsetViewer> plain;
    if (FAILED(fetchViewer(context, plain.put())) || !plain || FAILED(plain.queryInterface(viewer)) || !viewer)
        return E_FAIL;
    return S_OK;
}

HRESULT SectionCommandReach::findHostSection(BSTR name, IUnknown* context, QvSection** section)
{
    if (section)
        *section = nullptr;
    // A null name fails before the viewer is touched, and *section is already null by then.
    if (!name)
        return E_FAIL;
    ComPtr<IQvQuillsetViewer> viewer;
    if (FAILED(fetchViewer(context, viewer.put())) || !viewer)
        return E_FAIL;
    ComPtr<IQvQuillsetViewerPrivate> private1;
    if (section && SUCCEEDED(viewer.queryInterface(private1)))
        *section = hostSectionNamed(private1.get(), name);
    return S_OK;
}

KVXApplicationFramework::KVXAppDocument* SectionCommandReach::currentDocument()
{
    return _editor ? _editor->getDocument() : nullptr;
}

QvSection* SectionCommandReach::reachSection(IUnknown* context)
{
    if (!_sectionFound) {
        QvSection* host = nullptr;
        // Success of the lookup does not mean a section was found, hence the second test. A miss
        // leaves _sectionFound false, so the next call tries the name again.
        if (FAILED(findHostSection(_sectionName.get(), context, &host)) || !host)
            return nullptr;
        _section.reset(host);
        _sectionFound = true;
        return host;
    }
    KVXApplicationFramework::KVXAppSection* known = _section.get();
    KVXApplicationFramework::KVXAppDocument* document = SUCCEEDED(fetchEditor(context)) ? currentDocument() : nullptr;
    if (!known || !document || !document->holdsSection(known))
        return nullptr;
    // The name is refreshed on each later call: a section found as "a" and since renamed "b" is
    // still returned, and _sectionName becomes "b" for the messages and stylize calls that follow.
    auto* host = dynamic_cast<QvSection*>(known);
    if (host)
        _sectionName = sectionNameOf(host);
    return host;
}

void SectionCommandReach::reportUnchanged(const char16_t* step, const char16_t* reason)
{
    Platform::setErrorDescription(std::u16string(u"the ") + step + u" changed nothing: section " + _sectionName.str() +
                                  u" " + reason);
}

HRESULT SectionCommandReach::stylize(IUnknown* context, Stylization kind, BSTR sectionName)
{
    ComPtr<IDocumentEditorCommandContext> editorContext;
    if (!editorContextOf(context, editorContext))
        return E_FAIL;
    switch (kind) {
    case kDeStylize:
        editorContext->DeStylize(sectionName, Stylization_Deferred);
        break;
    case kStylize:
        editorContext->Stylize(sectionName, Stylization_Deferred);
        break;
    case kReStylize:
        editorContext->ReStylize(sectionName, Stylization_Deferred);
        break;
    }
    return S_OK;
}

// The variant only borrows sectionName and is therefore not cleared; VariantClear would free the
// caller's string.
HRESULT SectionCommandReach::navigate(IUnknown* context, BSTR sectionName)
{
    ComPtr<IQvQuillsetViewerPrivate2> private2;
    if (FAILED(fetchViewerPrivate(context, private2)))
        return E_FAIL;
    VARIANT target;
    VariantInit(&target);
    target.vt = VT_BSTR;
    target.bstrVal = sectionName;
    // The viewer copies what it keeps; the text stays ours.
    return private2->put_SectionAsynchronous(target);
}
