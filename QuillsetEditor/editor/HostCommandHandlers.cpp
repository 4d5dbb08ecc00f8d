/*
 * Carries out host commands such as new, save, online open and save, saved views, snapshot, undo
 * and redo by turning them into calls on the editor, the presenter or a service.
 * registerHostCommandHandlers enters the functions of kHostCommands into a command table. Each
 * handler gets the viewer and finds the editor or presenter through it anew, since nothing is kept
 * here between calls. Services are reached through viewerHandler and asked through requestService,
 * whose answer holdsNumber then tests.
 */
#include "QuillsetEditor/editor/HostCommandHandlers.h"

#include "QuillsetEditor/AppMessages.h"
#include "QuillsetEditor/capture/Capture3DView.h"
#include "QuillsetEditor/capture/SnapshotInterfaces.h"
#include "QuillsetEditor/CommandNames.h"
#include "QuillsetEditor/ErrorDetailRecord.h"
#include "QuillsetEditor/editor/QuillsetEditorImp.h"
#include "host/interfaces/ServerInterfaces.h"
#include "host/interfaces/ViewerInterfaces.h"
#include "kvxcore/base/Exception.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/HResultError.h"
#include "platform/win/Locale.h"

#include <new>

using Platform::ComBSTR;
using Platform::ComPtr;

namespace {

void setHandled(VARIANT_BOOL* handled, VARIANT_BOOL value)
{
    if (handled)
        *handled = value;
}

ComPtr<IQvQuillsetViewerPrivate2> private2Of(IDispatch* viewer)
{
    // Stays empty for a null viewer or one without the interface, so callers test the result
    // before use.
    ComPtr<IQvQuillsetViewerPrivate2> private2;
    if (viewer)
        private2.queryFrom(viewer);
    return private2;
}

QvPresenter* presenterOf(IQvQuillsetViewerPrivate2* private2)
{
    VARIANT object;
    VariantInit(&object);
    QvPresenter* presenter = nullptr;
    // The presenter comes as a bare pointer in VT_BYREF: the caller gets no reference, and the
    // VariantClear below frees nothing behind it.
    if (SUCCEEDED(private2->get_Presenter_CObject(&object)) && object.vt == VT_BYREF)
        presenter = static_cast<QvPresenter*>(object.byref);
    VariantClear(&object);
    return presenter;
}

// The answer of a service; VT_EMPTY when the service failed.
VARIANT requestService(IQvServiceHandler* handler, LONG service, SHORT given, HRESULT* hr)
{
    VARIANT value;
    VariantInit(&value);
    // The variant carries the preset in and the answer out, so a service that leaves it alone
    // answers with the preset. Callers look at hr before they trust the value, and clear it in
    // either case.
    value.vt = VT_I2;
    value.iVal = given;
    *hr = handler->RequestService(service, &value);
    return value;
}

bool holdsNumber(const VARIANT& value, LONG number)
{
    VARIANT converted;
    VariantInit(&converted);
    // Converting first lets different variant types compare: a VT_BOOL true becomes -1 and
    // VT_EMPTY becomes 0. A value that cannot be converted equals no number.
    bool equal = SUCCEEDED(VariantChangeType(&converted, const_cast<VARIANT*>(&value), 0, VT_I4)) &&
                 converted.lVal == number;
    VariantClear(&converted);
    return equal;
}

// A failed save is told to the host's viewer besides the result.
HRESULT reportSaveFailure(QuillsetEditorImp* editor, HRESULT hr)
{
    // hr is handed back unchanged, so a handler can return this call directly; success codes such
    // as S_FALSE send no message.
    if (FAILED(hr)) {
        ErrorDetailRecord detail(1, 11);
        ViewerErrorMessage message(4, 1, 11, &detail);
        editor->dispatch(&message, nullptr);
    }
    return hr;
}

HRESULT viewerHandler(IDispatch* viewer, ComPtr<IQvServiceHandler>& handler, bool application)
{
    ComPtr<IQvViewerUtility> utility;
    HRESULT hr = utility.createInstance(kViewerUtilityProgId);
    if (FAILED(hr) || !utility)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    hr = application ? utility->ApplicationHandlerOf(viewer, handler.put())
                     : utility->ServiceHandlerOf(viewer, handler.put());
    // On success the handler is never empty, which spares the callers a second test.
    if (SUCCEEDED(hr) && !handler)
        hr = E_FAIL;
    return hr;
}

HRESULT setSourcePath(IDispatch* viewer, BSTR path)
{
    ComPtr<IQvServiceHandler> handler;
    HRESULT hr = viewerHandler(viewer, handler, false);
    if (FAILED(hr))
        return E_FAIL;
    // The path goes to the viewer behind the service handler, not to the one passed in; any
    // failure on the way becomes plain E_FAIL.
    ComPtr<IQvViewer> target;
    if (FAILED(target.queryFrom(handler.get())) || !target)
        return E_FAIL;
    return FAILED(target->put_SourcePath(path)) ? E_FAIL : S_OK;
}

HRESULT onNew(IDispatch* viewer, SHORT, LONG, VARIANT_BOOL* handled)
{
    setHandled(handled, VARIANT_TRUE);
    ComPtr<IQvServiceHandler> application;
    // Nothing is created without the application to show it.
    if (FAILED(viewerHandler(viewer, application, true)))
        return E_FAIL;
    HRESULT hr;
    // The preset -1 counts as consent if the service leaves it alone; only an answer of 0
    // declines, and the command then ends with S_FALSE before any file is made.
    VARIANT answer = requestService(application.get(), kServiceNewDocument, -1, &hr);
    bool declined = SUCCEEDED(hr) && holdsNumber(answer, 0);
    VariantClear(&answer);
    if (FAILED(hr))
        return hr;
    if (declined)
        return S_FALSE;
    QuillsetEditorImp* editor = getEditorFromViewer(viewer);
    if (!editor)
        return E_FAIL;
    // A KVXException from fileNew becomes E_FAIL here, the same result as an empty path.
    std::u16string path;
    try {
        path = editor->fileNew();
    } catch (const KVXCore::KVXException&) {
        return E_FAIL;
    }
    if (path.empty())
        return E_FAIL;
    ComPtr<IQvViewer> shown;
    if (FAILED(shown.queryFrom(application.get())) || !shown || FAILED(shown->put_SourcePath(ComBSTR(path))))
        return E_FAIL;
    ComPtr<IQvQuillsetViewerPrivate2> private2 = private2Of(viewer);
    if (!private2)
        return E_FAIL;
    // The name is blanked after the source path is set, so the viewer ends up without a file name
    // for the new document.
    private2->put_fileName(ComBSTR(u""));
    shown.reset();
    // This last command is best effort: the new document stands whether or not it succeeds.
    ComPtr<IQvViewer> plain;
    if (SUCCEEDED(plain.queryFrom(viewer)) && plain)
        plain->ExecuteCommand(ComBSTR(u"NULLSTATE"));
    return S_OK;
}

HRESULT onSave(IDispatch* viewer, SHORT, LONG, VARIANT_BOOL* handled)
{
    QuillsetEditorImp* editor = getEditorFromViewer(viewer);
    if (!editor)
        return E_FAIL;
    ComPtr<IQvServiceHandler> handler;
    HRESULT hr = viewerHandler(viewer, handler, false);
    if (FAILED(hr))
        return reportSaveFailure(editor, hr);
    // The preset 0 means a plain save. Only -1, which a VT_BOOL true also converts to, asks for
    // save as.
    VARIANT answer = requestService(handler.get(), kServiceSaveAsRequested, 0, &hr);
    bool saveAs = SUCCEEDED(hr) && holdsNumber(answer, -1);
    VariantClear(&answer);
    if (FAILED(hr))
        return reportSaveFailure(editor, hr);
    if (saveAs) {
        hr = editor->doSaveAs(true, nullptr, true);
    } else {
        setHandled(handled, VARIANT_TRUE);
        hr = editor->doSave(true, true);
    }
    return reportSaveFailure(editor, hr);
}

HRESULT onSaveAs(IDispatch* viewer, SHORT, LONG, VARIANT_BOOL* handled)
{
    QuillsetEditorImp* editor = getEditorFromViewer(viewer);
    if (!editor)
        return E_FAIL;
    setHandled(handled, VARIANT_TRUE);
    return reportSaveFailure(editor, editor->doSaveAs(true, nullptr, true));
}

// Both online commands work on a viewer that shows a presenter.
bool showsPresenter(IDispatch* viewer)
{
    // Tests the pointer only; the handlers that call this never use the presenter itself.
    ComPtr<IQvQuillsetViewerPrivate2> private2 = private2Of(viewer);
    return private2 && presenterOf(private2.get());
}

// The online service's handler, given the viewer's window.
HRESULT onlineHandler(IDispatch* viewer, ComPtr<IDrumlinHandler>& handler)
{
    HRESULT hr = handler.createInstance(kDrumlinHandlerProgId);
    if (FAILED(hr) || !handler)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    // A viewer without a window is no failure: the service is then simply given no owner.
    ComPtr<IQvViewer> plain;
    VARIANT window;
    VariantInit(&window);
    if (SUCCEEDED(plain.queryFrom(viewer)) && plain && SUCCEEDED(plain->get__ClientWindow(&window)) &&
        window.vt == VT_BYREF)
        handler->setOwnerWindow(static_cast<HWND>(window.byref));
    VariantClear(&window);
    return S_OK;
}

HRESULT onOnlineOpen(IDispatch* viewer, SHORT, LONG, VARIANT_BOOL* handled)
{
    setHandled(handled, VARIANT_TRUE);
    if (!showsPresenter(viewer))
        return E_FAIL;
    // Without the service, or when the user fetches nothing, the document
    // shown stays; that is no failure of the command.
    ComPtr<IDrumlinHandler> handler;
    if (FAILED(onlineHandler(viewer, handler)) || FAILED(handler->open()))
        return S_OK;
    // An empty path counts as nothing fetched, even when the service reports success.
    ComBSTR path;
    if (FAILED(handler->openedFile(path.put())) || path.empty())
        return S_OK;
    // If the name cannot be read, shown stays empty and differs from the path, so the file is
    // loaded. The comparison below heeds case, so a path that differs only in case is loaded
    // again.
    ComPtr<IQvViewer> plain;
    ComBSTR shown;
    if (SUCCEEDED(plain.queryFrom(viewer)) && plain)
        plain->get_DocumentName(shown.put());
    // The document already shown is not loaded again.
    if (VarBstrCmp(path, shown, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ)
        return S_OK;
    return setSourcePath(viewer, path);
}

// Saves a temporary copy and hands it to the service together with the document's name. Once the
// copy has been attempted, the result is that of the service's save, not that of doSaveAs.
HRESULT onOnlineSave(IDispatch* viewer, SHORT, LONG, VARIANT_BOOL* handled)
{
    setHandled(handled, VARIANT_TRUE);
    if (!showsPresenter(viewer))
        return E_FAIL;
    ComPtr<IDrumlinHandler> handler;
    HRESULT hr = onlineHandler(viewer, handler);
    if (FAILED(hr))
        return hr;
    QuillsetEditorImp* editor = getEditorFromViewer(viewer);
    if (!editor)
        return E_FAIL;
    ComPtr<IQvViewer> plain;
    ComBSTR documentName;
    if (SUCCEEDED(plain.queryFrom(viewer)) && plain)
        plain->get_DocumentName(documentName.put());
    ComBSTR path;
    // Without a temporary file there is no copy to hand over: the service
    // hears of the failed save, and the user is not asked for a file instead.
    if (FAILED(handler->makeTempName(ComBSTR(u"DL_"), ComBSTR(u"tmp"), path.put())) || path.empty())
        return handler->save(documentName, nullptr);
    // The viewer keeps its document name.
    editor->setSkipFileNameUpdate(true);
    // The skip flag covers this one save and is cleared before the result is tested, so a failed
    // save does not leave it set.
    hr = editor->doSaveAs(false, path, false);
    editor->setSkipFileNameUpdate(false);
    // An empty path tells the service that no copy was written, as the null path above does.
    if (FAILED(hr))
        path = ComBSTR();
    return handler->save(documentName, path);
}

HRESULT onPrint(IDispatch* viewer, SHORT, LONG, VARIANT_BOOL*)
{
    // Only ends a section edit that may be going on; handled stays as the caller set it, and
    // nothing is printed here.
    QuillsetEditorImp* editor = getEditorFromViewer(viewer);
    return editor ? editor->finishSectionEdit() : E_FAIL;
}

// Action indexes kActions, so the instances in kHostCommands must stay within 0 to 4. The template
// gives each saved-view command its own plain function pointer, because the callback receives no
// hint of which name it was entered under.
template <int Action>
HRESULT onSavedViews(IDispatch* viewer, SHORT, LONG, VARIANT_BOOL* handled)
{
    static const char16_t* const kActions[] = {u"SaveMyView", u"UpdateMyView", u"RenameMyView", u"DeleteMyView",
                                               u"DeleteAllMyView"};
    ComPtr<IQvQuillsetViewerPrivate2> private2 = private2Of(viewer);
    QvPresenter* presenter = private2 ? presenterOf(private2.get()) : nullptr;
    if (!presenter)
        return E_FAIL;
    setHandled(handled, VARIANT_TRUE);
    CMyViewsMessage message{KVXCore::KVXString(kActions[Action])};
    // The answer of the dispatch is not read, so the document is marked modified below whatever
    // the presenter made of the message.
    presenter->dispatch(&message, nullptr);
    QuillsetEditorImp* editor = getEditorFromViewer(viewer);
    if (!editor)
        return E_FAIL;
    return editor->setModified(VARIANT_TRUE);
}

HRESULT onMarkups(IDispatch* viewer, SHORT, LONG secondCode, VARIANT_BOOL* handled)
{
    setHandled(handled, VARIANT_FALSE);
    QuillsetEditorImp* editor = getEditorFromViewer(viewer);
    if (!editor)
        return E_FAIL;
    // The low 16 bits are the choice and the rest decides about toggling: 0x00002 gives 2 with
    // toggle, 0x10002 gives 2 without. The unsigned cast makes a negative code count as large,
    // hence no toggle.
    bool toggle = static_cast<ULONG>(secondCode) < 0x10000;
    return editor->showMarkups(secondCode & 0xFFFF, toggle);
}

HRESULT onSnapshotTool(IDispatch* viewer, SHORT firstCode, LONG, VARIANT_BOOL* handled)
{
    setHandled(handled, VARIANT_TRUE);
    QuillsetEditorImp* editor = getEditorFromViewer(viewer);
    ComPtr<ISSWindow> window;
    HRESULT hr = window.createInstance(kSnapshotWindowProgId);
    if (FAILED(hr))
        return hr;
    ComPtr<IQvQuillsetViewerPrivate2> private2 = private2Of(viewer);
    if (!window || !private2)
        return E_OUTOFMEMORY;
    VARIANT control, editorValue;
    VariantInit(&control);
    VariantInit(&editorValue);
    // Both pointers travel as VT_BYREF without a reference. The editor is stored as
    // QuillsetEditor*, because a void pointer must be read back as the very type it was stored
    // from.
    control.vt = editorValue.vt = VT_BYREF;
    control.byref = viewer;
    editorValue.byref = static_cast<QuillsetEditor*>(editor);
    // The tool runs until it ends.
    hr = window->Init(control, editorValue);
    if (FAILED(hr))
        return hr;
    // This comes after Init, so for code 1328 the interface item is set only once the tool has
    // ended without failure.
    if (firstCode == 1328) {
        VARIANT three;
        VariantInit(&three);
        three.vt = VT_I4;
        three.lVal = 3;
        private2->AddGroupSetUiItem(ComBSTR(u"SNAPSHOTTOOL"), three);
        private2->FireEventGroup(VARIANT_TRUE);
    }
    return S_OK;
}

HRESULT onMarkupTools(IDispatch* viewer, SHORT firstCode, LONG secondCode, VARIANT_BOOL* handled)
{
    setHandled(handled, VARIANT_FALSE);
    if (firstCode == 988)
        return S_FALSE;
    // Only the low 16 bits count, so 0x1000D is taken as 13. Codes 9 and 13 go on to the capture,
    // which gets the handled pointer itself; the others end in S_FALSE with handled cleared.
    LONG low = secondCode & 0xFFFF;
    if (low == 9 || low == 13)
        return capture3DViewToMarkupSheet(viewer, handled);
    return S_FALSE;
}

// Undo and redo are command objects themselves: progId picks which one is sent through the
// editor's transmitter, and the rest is the same for both.
HRESULT stepHistory(IDispatch* viewer, VARIANT_BOOL* handled, const OLECHAR* progId)
{
    setHandled(handled, VARIANT_FALSE);
    ComPtr<IDataChangeCommand> command;
    if (FAILED(command.createInstance(progId)) || !command)
        return E_FAIL;
    QuillsetEditorImp* editor = getEditorFromViewer(viewer);
    if (!editor)
        return E_FAIL;
    // The section editor is optional. When there is one, it is refreshed before and after the
    // step, and the second refresh gives the result.
    QvSectionEditor* sectionEditor = editor->getSectionEditor();
    if (sectionEditor)
        sectionEditor->refresh();
    ComPtr<IDataChangeCommandTransmitter> transmitter;
    if (FAILED(editor->getTransmitter(transmitter.put())) || !transmitter)
        return E_FAIL;
    // A step that cannot reach its section any more tells why there.
    Platform::clearErrorInfo();
    // The result of Transmit is not passed on. A failed step leaves its reason in the thread's
    // error record, which is why an older entry had to be cleared first.
    transmitter->Transmit(command.get());
    return sectionEditor ? sectionEditor->refresh() : S_OK;
}

HRESULT onUndo(IDispatch* viewer, SHORT, LONG, VARIANT_BOOL* handled)
{
    return stepHistory(viewer, handled, kUndoCommand2ProgId);
}

HRESULT onRedo(IDispatch* viewer, SHORT, LONG, VARIANT_BOOL* handled)
{
    return stepHistory(viewer, handled, kRedoCommand2ProgId);
}

// One row of the registration table. The id is used only when the row creates a record; a command
// already present keeps its own id.
struct HostCommand {
    CommandName name;
    int32_t id;
    CommandHandlerCallback handler;
};

// In the order they are entered.
const HostCommand kHostCommands[] = {
    {kCommandNew, 968, &onNew},
    {kCommandSave, 978, &onSave},
    {kCommandDrumlinOpen, 984, &onOnlineOpen},
    {kCommandDrumlinSave, 985, &onOnlineSave},
    {kCommandPrint, 772, &onPrint},
    {kCommandSaveMyViews, 120, &onSavedViews<0>},
    {kCommandUpdateMyViews, 126, &onSavedViews<1>},
    {kCommandRenameView, 879, &onSavedViews<2>},
    {kCommandDeleteMyViews, 128, &onSavedViews<3>},
    {kCommandDeleteAllMyViews, 1555, &onSavedViews<4>},
    {kCommandSnapshotTool, 1313, &onSnapshotTool},
    {kCommandMarkupTools, 133, &onMarkupTools},
    {kCommandSaveAs, 150, &onSaveAs},
    {kCommandMarkups, 161, &onMarkups},
    {kCommandUndo, 786, &onUndo},
    {kCommandRedo, 787, &onRedo},
};

} // namespace

QuillsetEditorImp* getEditorFromViewer(IDispatch* viewer)
{
    ComPtr<IQvQuillsetViewerPrivate2> private2 = private2Of(viewer);
    if (!private2)
        return nullptr;
    VARIANT object;
    VariantInit(&object);
    QuillsetEditor* editor = nullptr;
    if (SUCCEEDED(private2->get_Editor_CObject(&object)) && object.vt == VT_BYREF)
        editor = static_cast<QuillsetEditor*>(object.byref);
    VariantClear(&object);
    // The pointer is first read back as the base type it was stored as; dynamic_cast then answers
    // null for a null editor or another implementation.
    return dynamic_cast<QuillsetEditorImp*>(editor);
}

HRESULT registerHostCommandHandlers(CommandHandlerMap* table)
{
    if (!table)
        return E_POINTER;
    for (const HostCommand& command : kHostCommands) {
        BSTR name = commandName(command.name);
        VARIANT key;
        VariantInit(&key);
        // key only borrows name and is not cleared, since VariantClear would free a string that is
        // still used below.
        key.vt = VT_BSTR;
        key.bstrVal = name;
        if (CommandHandlerRecord* present = findCommandHandler(table, key)) {
            // The new handler goes behind those already entered, and the record's other fields
            // stay as they are.
            present->handlers.push_back(command.handler);
            continue;
        }
        // Rows entered before an allocation fails stay in the table; E_OUTOFMEMORY does not roll
        // them back.
        CommandHandlerRecord* record = new (std::nothrow) CommandHandlerRecord;
        if (!record)
            return E_OUTOFMEMORY;
        // The record gets its own copies of the texts, so it does not depend on name after this
        // pass.
        record->name = SysAllocStringLen(name, SysStringLen(name));
        record->description = SysAllocString(u"");
        if (!record->name || !record->description) {
            delete record;
            return E_OUTOFMEMORY;
        }
        record->id = command.id;
        record->kind = 2;
        record->firstFlag = 1;
        record->secondFlag = 0;
        record->reserved = 0;
        record->group = 101;
        record->handlers.push_back(command.handler);
        // The table takes the record over only on S_OK. After any other answer it is deleted here,
        // and the loop goes on with the next row.
        if (insertCommandHandler(table, name, record) != S_OK)
            delete record;
    }
    return S_OK;
}
