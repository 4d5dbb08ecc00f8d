/*
 * Turns the host's requests on a multi-sheet document into command objects and sends them through
 * one transmitter. setDocument and releaseDocument bracket the binding to a document: the first
 * adds the receivers to the transmitter and gives the context vendor a way back to this editor,
 * the second undoes both. The editing methods share one course: build a command or a group, fill
 * its numbered parameters, transmit it once, and return S_OK whatever the transmission gave. Host
 * objects are reached through the viewer, often as raw pointers in VT_BYREF variants, and are
 * borrowed, not owned.
 */
#include "QuillsetEditor/editor/QuillsetEditorImp.h"

#include "QuillsetEditor/EditorInterfaces.h"
#include "QuillsetEditor/editor/DocumentEditor.h"
#include "QuillsetEditor/editor/EditorResources.h"
#include "QuillsetEditor/editor/HostCommandHandlers.h"
#include "host/Values.h"
#include "host/document/QvDocument.h"
#include "host/document/QvSection.h"
#include "kvxcore/base/Exception.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/HResultError.h"
#include "platform/com/SafeArray.h"
#include "platform/win/CodePage.h"
#include "platform/win/Locale.h"
#include "platform/win/Shell.h"
#include "platform/win/UserInterface.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

using Platform::ComBSTR;
using Platform::ComPtr;

// The constructor catches its own exceptions, so a non-null result may still be an editor that
// lacks its transmitter, markup manager or temp file manager.
QuillsetEditor* QuillsetEditor::create(IDispatch* viewer)
{
    return new (std::nothrow) QuillsetEditorImp(viewer);
}

namespace {

// A copy of the array a VARIANT holds, locked while it lives. COM failures
// raise Platform::HResultError.
class ArrayCopy {
public:
    explicit ArrayCopy(const VARIANT& value) : _array(nullptr)
    {
        SAFEARRAY* given = nullptr;
        // By reference, just the two flags plus an element type are accepted: 0x6008, an array of
        // BSTR by reference, passes, and the second level of pointer is followed. By value, the
        // array pointer sits in the variant itself.
        if (value.vt == (VT_BYREF | VT_ARRAY | (value.vt & VT_TYPEMASK)) && value.pparray)
            given = *value.pparray;
        else if (!(value.vt & VT_BYREF) && ((value.vt & VT_ARRAY) || value.vt == VT_SAFEARRAY))
            given = value.parray;
        if (!given)
            Platform::throwHResult(E_INVALIDARG);
        // Working on a copy keeps the elements and bounds fixed for the life of this object,
        // whatever happens to the caller's array meanwhile.
        check(SafeArrayCopy(given, &_array));
        check(SafeArrayLock(_array));
        if (SafeArrayGetDim(_array) != 1)
            Platform::throwHResult(E_INVALIDARG);
        check(SafeArrayGetLBound(_array, 1, &_lower));
        check(SafeArrayGetUBound(_array, 1, &_upper));
        check(SafeArrayGetVartype(_array, &_type));
    }
    ~ArrayCopy()
    {
        // The lock has to go first, because SafeArrayDestroy refuses an array that is still
        // locked.
        if (_array) {
            SafeArrayUnlock(_array);
            SafeArrayDestroy(_array);
        }
    }
    ArrayCopy(const ArrayCopy&) = delete;
    ArrayCopy& operator=(const ArrayCopy&) = delete;

    // Both bounds are inclusive: 1 to 3 gives 3 elements, while 0 to -1, the form of an empty
    // array, gives 0.
    LONG count() const { return _upper < _lower ? 0 : _upper - _lower + 1; }
    bool empty() const { return _upper < _lower; }

    // Element i counted from the lower bound, as a new text.
    ComBSTR text(LONG i) const
    {
        // Callers count from 0 whatever the array's own base: in an array with bounds 1 to 3, i =
        // 0 reads index 1.
        LONG index = _lower + i;
        if (_type == VT_BSTR) {
            BSTR value = nullptr;
            // SafeArrayGetElement hands out a fresh copy of the string, so attaching it makes the
            // returned ComBSTR its single owner.
            check(SafeArrayGetElement(_array, &index, &value));
            return ComBSTR::Attach(value);
        }
        // The converted variant is deliberately not cleared, since its string passes to the
        // returned ComBSTR.
        VARIANT value = element(index, VT_BSTR);
        return ComBSTR::Attach(value.bstrVal);
    }
    double number(LONG i) const
    {
        LONG index = _lower + i;
        if (_type == VT_R8) {
            double value = 0;
            check(SafeArrayGetElement(_array, &index, &value));
            return value;
        }
        return element(index, VT_R8).dblVal;
    }

private:
    static void check(HRESULT hr)
    {
        if (FAILED(hr))
            Platform::throwHResult(hr);
    }
    // A variant element converted to the type.
    VARIANT element(LONG index, VARTYPE type) const
    {
        // Conversion is offered for arrays of variants alone. A variant holding the integer 2
        // becomes 2.0 for number(), but a plain VT_I4 array is refused with DISP_E_TYPEMISMATCH.
        if (_type != VT_VARIANT)
            Platform::throwHResult(DISP_E_TYPEMISMATCH);
        VARIANT held, converted;
        VariantInit(&held);
        VariantInit(&converted);
        check(SafeArrayGetElement(_array, &index, &held));
        HRESULT hr = VariantChangeType(&converted, &held, 0, type);
        // The source element is cleared before the result is checked, as check() may throw and
        // would then skip the clearing.
        VariantClear(&held);
        check(hr);
        return converted;
    }

    SAFEARRAY* _array;
    LONG _lower = 0;
    LONG _upper = -1;
    VARTYPE _type = VT_EMPTY;
};

// Copies by stored length, so embedded nulls survive. A null text becomes an empty string, not an
// empty variant. If the copy of a non-null text fails, the variant carries E_OUTOFMEMORY as a
// VT_ERROR value instead.
VARIANT textParameter(BSTR text)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(text, SysStringLen(text));
    if (!value.bstrVal && text) {
        value.vt = VT_ERROR;
        value.scode = E_OUTOFMEMORY;
    }
    return value;
}

// Takes over the value: it is cleared here whether or not put_Param succeeds, so a caller must not
// clear or reuse what it passed in.
HRESULT putParameter(IDataChangeCommand* command, ULONG number, VARIANT value)
{
    HRESULT hr = command->put_Param(number, &value);
    VariantClear(&value);
    return hr;
}

HRESULT putText(IDataChangeCommand* command, ULONG number, BSTR text)
{
    return putParameter(command, number, textParameter(text));
}

// A VARIANT_BOOL passed through here travels as a VT_I2 number, so VARIANT_TRUE arrives as -1 and
// not as a VT_BOOL.
VARIANT shortParameter(SHORT number)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I2;
    value.iVal = number;
    return value;
}

// Runs a body that may throw and turns the three exception kinds caught here into result codes.
// This is how a bad array found by ArrayCopy becomes the HRESULT of the calling method; an
// exception of another type still passes through.
template <class Operation>
HRESULT guarded(Operation operation)
{
    try {
        return operation();
    } catch (const Platform::HResultError& error) {
        return error.hr();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const KVXCore::KVXException&) {
        return E_FAIL;
    }
}

} // namespace

// The pieces are made in a fixed order inside one try block, so a throw at one step leaves the
// later ones null. Without a transmitter, for example, there is no dirty receiver, markup manager
// or temp file manager either. Code using these members has to test them first.
QuillsetEditorImp::QuillsetEditorImp(IDispatch* viewer)
    : _viewer(viewer),
      _documentEditor(nullptr),
      _modified(VARIANT_FALSE),
      _lockHandle(INVALID_HANDLE_VALUE),
      _documentCreationTime{0, 0},
      _showUpgradeWarning(1),
      _skipFileNameUpdate(0),
      _historySection(nullptr)
{
    try {
        _transmitter.createInstance(kTransmitterProgId);
        if (!_transmitter)
            KVX_THROW(KVXCore::KVXMemoryException, u"Could not allocate command transmitter",
                      "QuillsetEditorImp::QuillsetEditorImp");
        _dirtyReceiver.createInstance(kDirtyLittleReceiverProgId);
        if (auto* dirty = dynamic_cast<DirtyLittleReceiver*>(_dirtyReceiver.get()))
            dirty->setEditor(this);
        CLSID manager;
        if (FAILED(CLSIDFromString(kMarkupEditorManagerClassId, &manager)))
            KVX_THROW(KVXCore::KVXMemoryException, u"Could not allocate MarkupEditor manager",
                      "QuillsetEditorImp::QuillsetEditorImp");
        _markupEditorManager.createInstance(manager);
        _tempFileManager.createInstance(CLSID_QvTempFileManager);
        if (!_tempFileManager)
            KVX_THROW(KVXCore::KVXMemoryException, u"Could not allocate Temp file manager",
                      "QuillsetEditorImp::QuillsetEditorImp");
    } catch (...) {
        // The editor lives on with what could be made.
    }
}

// The file lock is given up first, while all members are still there. The transmitter and the
// viewer go last, after the objects that were made to work with them.
QuillsetEditorImp::~QuillsetEditorImp()
{
    unlockDocumentFile();
    _newDocument.reset();
    _tempFileManager.reset();
    _undoRedoStateReceiver.reset();
    _markupEditorManager.reset();
    // Releasing our reference need not destroy the receiver, since others may hold it too. Its
    // pointer to this editor is therefore cleared before the release.
    if (auto* dirty = dynamic_cast<DirtyLittleReceiver*>(_dirtyReceiver.get()))
        dirty->setEditor(nullptr);
    _dirtyReceiver.reset();
    _transmitter.reset();
    _viewer.reset();
}

// Null both when there is no viewer and when the viewer lacks the interface, so callers need just
// one test.
ComPtr<IQvQuillsetViewerPrivate2> QuillsetEditorImp::_private2()
{
    ComPtr<IQvQuillsetViewerPrivate2> private2;
    if (_viewer)
        private2.queryFrom(_viewer.get());
    return private2;
}

HWND QuillsetEditorImp::_clientWindow()
{
    ComPtr<IQvViewer> viewer;
    if (!_viewer || FAILED(viewer.queryFrom(_viewer.get())) || !viewer)
        return nullptr;
    VARIANT window;
    VariantInit(&window);
    HWND handle = nullptr;
    // The handle itself is stored in the byref field, with no element type beside VT_BYREF.
    // VariantClear does not free what a by-reference variant points to, so the handle remains
    // valid after it.
    if (SUCCEEDED(viewer->get__ClientWindow(&window)) && window.vt == VT_BYREF)
        handle = static_cast<HWND>(window.byref);
    VariantClear(&window);
    return handle;
}

// Cuts the ties to the host. With the transmitter gone, _transmit gives E_FAIL and getTransmitter
// gives E_POINTER, so later edits no longer reach a receiver.
HRESULT QuillsetEditorImp::detach()
{
    unlockDocumentFile();
    _transmitter.reset();
    if (auto* dirty = dynamic_cast<DirtyLittleReceiver*>(_dirtyReceiver.get()))
        dirty->setEditor(nullptr);
    _dirtyReceiver.reset();
    if (_viewer) {
        ComPtr<IQvViewerUtility> utility;
        if (FAILED(utility.createInstance(kViewerUtilityProgId)) || !utility)
            return E_FAIL;
        ComPtr<IQvServiceHandler> handler;
        if (FAILED(utility->ServiceHandlerOf(_viewer.get(), handler.put())) || !handler)
            return S_OK;
        // The service handler was looked up through the viewer, so that had to come earlier. The
        // viewer is released before the request below, which means that the editor no longer holds
        // it when the host hears of the detachment.
        _viewer.reset();
        VARIANT none;
        VariantInit(&none);
        none.vt = VT_I4;
        none.lVal = 0;
        handler->RequestService(kServiceViewerDetached, &none);
        VariantClear(&none);
    }
    _markupEditorManager.reset();
    return S_OK;
}

HRESULT QuillsetEditorImp::getViewer(IDispatch** viewer)
{
    if (!_viewer)
        return E_FAIL;
    // A null out pointer is allowed and makes the call a plain test for whether a viewer is there.
    if (!viewer)
        return S_OK;
    return _viewer.copyTo(viewer);
}

HRESULT QuillsetEditorImp::connectCommandTarget(QvUIObject* uiObject)
{
    IQvCommandTarget* target = uiObject ? uiObject->commandTarget() : nullptr;
    if (!target)
        return E_FAIL;
    target->putref_Transmitter(_transmitter.get());
    target->putref_Viewer(_viewer.get());
    return S_OK;
}

namespace {

// The vendor the document editor's receiver takes its contexts from.
ComPtr<IQuillsetEditorContextVendor> editorVendorOf(DocumentEditor* documentEditor)
{
    // Follows a chain: document editor, its receiver, the receiver's context vendor, then the
    // editor's own vendor interface on that object. A break at any link yields null, which callers
    // take as having nothing to connect.
    ComPtr<IQuillsetEditorContextVendor> vendor;
    ComPtr<IDataChangeCommandReceiver2> receiver;
    ComPtr<ICommandContextVendor2> contexts;
    if (documentEditor && SUCCEEDED(documentEditor->getReceiver(receiver.put())) && receiver &&
        SUCCEEDED(receiver->get_CommandContextVendor(contexts.put())) && contexts)
        vendor.queryFrom(contexts.get());
    return vendor;
}

// contextVendor() hands over a counted reference, released here after the put. Without a section
// editor or its vendor nothing is put, and the vendor keeps what it had.
void giveSectionEditorVendor(IQuillsetEditorContextVendor* vendor, QvSectionEditor* sectionEditor)
{
    IUnknown* sectionVendor = nullptr;
    if (sectionEditor && SUCCEEDED(sectionEditor->contextVendor(&sectionVendor)) && sectionVendor) {
        vendor->put_SectionContextVendor(sectionVendor);
        sectionVendor->Release();
    }
}

} // namespace

HRESULT QuillsetEditorImp::connectSectionContextVendor(QvPresenter* presenter)
{
    ComPtr<IQuillsetEditorContextVendor> vendor = editorVendorOf(_documentEditor);
    if (!vendor || !presenter)
        return E_FAIL;
    giveSectionEditorVendor(vendor.get(), presenter->sectionEditor());
    // The cast settles which address is handed over: that of the QuillsetEditor base, not of the
    // derived object, since the pointer's type is no longer checked on the other side. setDocument
    // does the same.
    vendor->put_QuillsetEditor(KVXHost::byReference(static_cast<QuillsetEditor*>(this)));
    return S_OK;
}

// A null document, or one without a document editor, just ends up with no current editor and still
// returns S_OK. Otherwise each binding made here is to be undone by releaseDocument.
HRESULT QuillsetEditorImp::setDocument(QvDocument* document)
{
    _documentEditor = document ? document->documentEditor() : nullptr;
    if (!_documentEditor)
        return S_OK;
    ComPtr<IDataChangeCommandReceiver2> receiver;
    _documentEditor->getReceiver(receiver.put());
    // The old state receiver is destroyed by a reset of its own. With the single call below, the
    // new one would be constructed while the old one still existed.
    _undoRedoStateReceiver.reset();
    _undoRedoStateReceiver.reset(new UndoRedoStateReceiver(this, receiver.get()));
    if (_transmitter) {
        if (receiver)
            _transmitter->AddReceiver(receiver.get());
        if (_dirtyReceiver)
            _transmitter->AddReceiver(_dirtyReceiver.get());
    }
    if (ComPtr<IQuillsetEditorContextVendor> vendor = editorVendorOf(_documentEditor)) {
        // getSectionEditor may return null when the viewer has no presenter yet. The vendor then
        // gets only the editor here, and connectSectionContextVendor can supply the section part
        // later.
        giveSectionEditorVendor(vendor.get(), getSectionEditor());
        vendor->put_QuillsetEditor(KVXHost::byReference(static_cast<QuillsetEditor*>(this)));
    }
    return S_OK;
}

HRESULT QuillsetEditorImp::attachMetaDataFactory(QvUIObject* uiObject)
{
    ComPtr<IQvMetaDataFactory> factory;
    if (FAILED(factory.createInstance(kMetaDataFactoryProgId)) || !factory)
        return E_FAIL;
    factory->putref_Viewer(_viewer.get());
    QvMetaDataHolder* holder = uiObject ? uiObject->metaDataHolder() : nullptr;
    if (!holder)
        return E_FAIL;
    return holder->setMetaDataFactory(factory.get());
}

// Undoes setDocument. The document's own editor is preferred, and the current one stands in when
// the document is null or has none.
HRESULT QuillsetEditorImp::releaseDocument(QvDocument* document)
{
    unlockDocumentFile();
    _undoRedoStateReceiver.reset();
    DocumentEditor* documentEditor = document && document->documentEditor() ? document->documentEditor()
                                                                              : _documentEditor;
    if (documentEditor) {
        ComPtr<IDataChangeCommandReceiver2> receiver;
        documentEditor->getReceiver(receiver.put());
        // A transmitter may already be missing after detach, so the removal is skipped then, while
        // the vendor below is still cut loose.
        if (_transmitter) {
            if (receiver)
                _transmitter->RemoveReceiver(receiver.get());
            if (_dirtyReceiver)
                _transmitter->RemoveReceiver(_dirtyReceiver.get());
        }
        // The vendor outlives this binding: it must not reach back here.
        if (ComPtr<IQuillsetEditorContextVendor> vendor = editorVendorOf(documentEditor)) {
            vendor->put_QuillsetEditor(KVXHost::byReference(nullptr));
            vendor->put_SectionContextVendor(nullptr);
        }
    }
    // Releasing a document other than the current one leaves the current document editor in place.
    if (documentEditor == _documentEditor)
        _documentEditor = nullptr;
    _historySection = nullptr;
    return S_OK;
}

HRESULT QuillsetEditorImp::markSectionChanged(BSTR href)
{
    ComPtr<IQvQuillsetViewerPrivate2> private2 = _private2();
    if (!private2)
        return E_FAIL;
    VARIANT found;
    VariantInit(&found);
    HRESULT hr = private2->get_QvSection_CObject(href, &found);
    // The variant carries a borrowed pointer. Clearing it does not touch the section, which is why
    // the pointer can be used after VariantClear.
    QvSection* section = SUCCEEDED(hr) && found.vt == VT_BYREF ? static_cast<QvSection*>(found.byref) : nullptr;
    VariantClear(&found);
    if (!section)
        return E_FAIL;
    // A section without a change state has nothing to mark, and that counts as success.
    if (QvSection::ChangeState* state = section->changeState())
        state->markChanged();
    return S_OK;
}

// E_POINTER stands for two cases here: no out pointer, or no transmitter left to give.
HRESULT QuillsetEditorImp::getTransmitter(IDataChangeCommandTransmitter** transmitter)
{
    if (!transmitter || !_transmitter)
        return E_POINTER;
    return _transmitter.copyTo(transmitter);
}

HRESULT QuillsetEditorImp::enableSnapshotTool()
{
    ComPtr<IQvQuillsetViewerPrivate2> private2 = _private2();
    if (!private2)
        return E_FAIL;
    private2->put_CommandEnabled(ComBSTR(u"SNAPSHOTTOOL"), VARIANT_TRUE);
    return S_OK;
}

HRESULT QuillsetEditorImp::registerCommandHandlers(CommandHandlerMap* table)
{
    return registerHostCommandHandlers(table);
}

QvDocument* QuillsetEditorImp::getDocument()
{
    return _documentEditor ? _documentEditor->getDocument() : nullptr;
}

// A success without an object is turned into E_NOINTERFACE, so callers may use the command after
// testing the result alone.
HRESULT QuillsetEditorImp::_newCommand(const OLECHAR* progId, ComPtr<IDataChangeCommand>& command)
{
    HRESULT hr = command.createInstance(progId);
    if (SUCCEEDED(hr) && !command)
        hr = E_NOINTERFACE;
    return hr;
}

HRESULT QuillsetEditorImp::_transmit(IDataChangeCommand* command)
{
    return _transmitter ? _transmitter->Transmit(command) : E_FAIL;
}

// Sends one delete command for each name, all in a single group. The group is transmitted after
// the loop, so if a command cannot be created or an element cannot be read as text, no section has
// been deleted. An empty array gives an empty group and S_OK, unlike in dropFiles.
HRESULT QuillsetEditorImp::deleteSections(VARIANT names)
{
    return guarded([&]() -> HRESULT {
        ArrayCopy array(names);
        ComPtr<IDataChangeCommandGroup> group;
        HRESULT hr = group.createInstance(kCommandGroupProgId);
        if (FAILED(hr) || !group)
            return FAILED(hr) ? hr : E_NOINTERFACE;
        // The section shown now is the one shown again on undo.
        ComBSTR shown;
        // This has to be read before the group is sent, as the deletion may change which section
        // is shown. Without the private interface the name stays null, and textParameter sends it
        // as an empty string.
        if (ComPtr<IQvQuillsetViewerPrivate2> private2 = _private2()) {
            VARIANT object;
            VariantInit(&object);
            hr = private2->get_CObject(&object);
            if (FAILED(hr))
                return hr;
            if (object.vt == VT_BYREF && object.byref) {
                QvSection* current = static_cast<IQuillsetViewer*>(object.byref)->currentSection();
                if (current) {
                    KVXCore::KVXString name;
                    current->name(name);
                    const KVXCore::KVXWChar* units = name;
                    shown = ComBSTR(units ? units : u"");
                }
            }
        }
        for (LONG i = 0; i < array.count(); ++i) {
            ComPtr<IDataChangeCommand> command;
            hr = _newCommand(kDeleteSectionCmdProgId, command);
            if (FAILED(hr))
                return hr;
            putText(command.get(), SectionCmd_Param_Section, array.text(i));
            // Every command gets the same name, even when the section shown is itself among those
            // being deleted.
            putText(command.get(), SectionCmd_Param_UndoNavToSection, shown);
            group->AddCommand(command.get());
        }
        _transmit(group.get());
        return S_OK;
    });
}

// Refuses an empty or null title with E_FAIL. A title already in use brings up a message and
// S_FALSE, which SUCCEEDED() accepts, so callers must compare with S_OK to know that a command was
// sent. If the sections cannot be listed, the comparison is skipped and the rename goes ahead.
HRESULT QuillsetEditorImp::renameSection(BSTR name, BSTR newTitle)
{
    if (SysStringLen(newTitle) == 0)
        return E_FAIL;
    ComPtr<IQvQuillsetViewerPrivate2> private2 = _private2();
    ComPtr<IQvSections> sections;
    LONG count = 0;
    if (private2 && SUCCEEDED(private2->get_SectionsAsynchronous(sections.put())) && sections &&
        SUCCEEDED(sections->get_Count(&count))) {
        // The collection counts from 1. A section that cannot be read is passed over rather than
        // stopping the rename.
        for (LONG index = 1; index <= count; ++index) {
            ComPtr<IDispatch> item;
            ComPtr<IQvSection> section;
            BSTR title = nullptr;
            if (FAILED(sections->get_Item(index, item.put())) || !item || FAILED(section.queryFrom(item.get())) ||
                FAILED(section->get_Title(&title)))
                continue;
            // get_Title gives us a string to free; attaching it here covers both the next turn of
            // the loop and the early return.
            ComBSTR held = ComBSTR::Attach(title);
            // With flags 0 the comparison minds case, so "Plan" and "plan" do not collide. The
            // section being renamed takes part as well, so giving it its present title also ends
            // in S_FALSE.
            if (VarBstrCmp(held, newTitle, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ) {
                std::u16string text = editorString(1300) + u"\n(" + u"Name Collision, Please change another name!" +
                                      u")";
                MessageBoxW(_clientWindow(), text.c_str(), applicationName().c_str(), MB_ICONWARNING);
                return S_FALSE;
            }
        }
    }
    ComPtr<IDataChangeCommand> command;
    HRESULT hr = _newCommand(kRenameSectionCmdProgId, command);
    if (FAILED(hr))
        return hr;
    putText(command.get(), SectionCmd_Param_Section, name);
    putText(command.get(), SectionCmd_Param_NewSectionName, newTitle);
    _transmit(command.get());
    return S_OK;
}

HRESULT QuillsetEditorImp::dropFile(BSTR insertAfter, BSTR insertBefore, BSTR path, VARIANT_BOOL forcePng,
                                    BSTR sectionName, VARIANT_BOOL useDimensionDescription)
{
    ComPtr<IDataChangeCommand> command;
    HRESULT hr = _newCommand(kDropFileCmdProgId, command);
    if (FAILED(hr))
        return hr;
    putText(command.get(), DropFileCmd_Param_File, path);
    putText(command.get(), DropFileCmd_Param_InsertAfterName, insertAfter);
    putText(command.get(), DropFileCmd_Param_InsertBeforeName, insertBefore);
    // The two flags go in as numbers, so a set flag reaches the command as -1.
    putParameter(command.get(), DropFileCmd_Param_ForcePNG, shortParameter(forcePng));
    putText(command.get(), DropFileCmd_Param_Sectionname, sectionName);
    putParameter(command.get(), DropFileCmd_Param_UseDimensionDescription, shortParameter(useDimensionDescription));
    Platform::ScopedWaitCursor wait;
    // What the drop sets there tells why it added nothing.
    Platform::clearErrorInfo();
    // The result is not passed on: S_OK says that the command was built. The error info, cleared
    // just before so that no older entry can be mistaken for this drop's, is where a caller finds
    // out more.
    _transmit(command.get());
    return S_OK;
}

// Sends one drop command for each path in a single group. Each command carries the same
// neighbouring names. An empty list is refused, so an empty group is never transmitted.
HRESULT QuillsetEditorImp::dropFiles(BSTR insertAfter, BSTR insertBefore, VARIANT paths)
{
    return guarded([&]() -> HRESULT {
        ArrayCopy array(paths);
        if (array.empty())
            return E_INVALIDARG;
        ComPtr<IDataChangeCommandGroup> group;
        HRESULT hr = group.createInstance(kCommandGroupProgId);
        if (FAILED(hr) || !group)
            return FAILED(hr) ? hr : E_NOINTERFACE;
        // With both names only the one before takes effect.
        bool both = SysStringLen(insertAfter) > 0 && SysStringLen(insertBefore) > 0;
        for (LONG i = 0; i < array.count(); ++i) {
            ComPtr<IDataChangeCommand> command;
            hr = _newCommand(kDropFileCmdProgId, command);
            if (FAILED(hr))
                return hr;
            putText(command.get(), DropFileCmd_Param_File, array.text(i));
            // With "A" to insert after and "B" to insert before, each command gets the integer 0
            // in place of "A", and "B" as text. With only one name given, the other parameter is
            // sent as an empty string.
            if (both) {
                VARIANT none;
                VariantInit(&none);
                none.vt = VT_I4;
                none.lVal = 0;
                putParameter(command.get(), DropFileCmd_Param_InsertAfterName, none);
            } else {
                putText(command.get(), DropFileCmd_Param_InsertAfterName, insertAfter);
            }
            putText(command.get(), DropFileCmd_Param_InsertBeforeName, insertBefore);
            group->AddCommand(command.get());
        }
        Platform::ScopedWaitCursor wait;
        Platform::clearErrorInfo();
        _transmit(group.get());
        return S_OK;
    });
}

// Names and orders are paired by position, not by index: names with bounds 1 to 3 match orders
// with bounds 0 to 2, because both hold 3 elements. Differing counts are refused before a command
// is made.
HRESULT QuillsetEditorImp::reorderSections(VARIANT names, VARIANT plotOrders, BSTR sectionToShow)
{
    return guarded([&]() -> HRESULT {
        ArrayCopy nameArray(names);
        ArrayCopy orderArray(plotOrders);
        if (nameArray.count() != orderArray.count())
            return E_INVALIDARG;
        ComPtr<IDataChangeCommandGroup> group;
        HRESULT hr = group.createInstance(kCommandGroupProgId);
        if (FAILED(hr) || !group)
            return FAILED(hr) ? hr : E_NOINTERFACE;
        for (LONG i = 0; i < nameArray.count(); ++i) {
            ComPtr<IDataChangeCommand> command;
            hr = _newCommand(kReorderSectionCmdProgId, command);
            if (FAILED(hr))
                return hr;
            putText(command.get(), SectionCmd_Param_Section, nameArray.text(i));
            VARIANT order;
            VariantInit(&order);
            order.vt = VT_R8;
            order.dblVal = orderArray.number(i);
            putParameter(command.get(), SectionCmd_Param_NewOrder, order);
            group->AddCommand(command.get());
        }
        // Added last, so that the change of section follows the reorderings in the group. A null
        // name leaves it out, whereas an empty but non-null string still adds the command.
        if (sectionToShow) {
            ComPtr<IDataChangeCommand> change;
            hr = _newCommand(kChangeSectionCmdProgId, change);
            if (FAILED(hr))
                return hr;
            putText(change.get(), SectionCmd_Param_Section, sectionToShow);
            group->AddCommand(change.get());
        }
        _transmit(group.get());
        return S_OK;
    });
}

// The result is borrowed from the presenter and must not be released. Null means that there is no
// viewer, no presenter or no section editor.
QvSectionEditor* QuillsetEditorImp::getSectionEditor()
{
    ComPtr<IQvQuillsetViewerPrivate2> private2 = _private2();
    if (!private2)
        return nullptr;
    VARIANT presenter;
    VariantInit(&presenter);
    QvSectionEditor* editor = nullptr;
    if (SUCCEEDED(private2->get_Presenter_CObject(&presenter)) && presenter.vt == VT_BYREF && presenter.byref)
        editor = static_cast<QvPresenter*>(presenter.byref)->sectionEditor();
    VariantClear(&presenter);
    return editor;
}

HRESULT QuillsetEditorImp::finishSectionEdit()
{
    ComPtr<IQvQuillsetViewerPrivate2> private2 = _private2();
    if (!private2)
        return E_FAIL;
    VARIANT presenter;
    VariantInit(&presenter);
    private2->get_Presenter_CObject(&presenter);
    // No presenter means that no edit can be open, hence S_OK. A presenter without a section
    // editor gives E_FAIL instead.
    if (presenter.vt != VT_BYREF || !presenter.byref)
        return S_OK;
    QvSectionEditor* editor = static_cast<QvPresenter*>(presenter.byref)->sectionEditor();
    return editor ? editor->finishEdit() : E_FAIL;
}

HRESULT QuillsetEditorImp::enableDocumentCommands(VARIANT_BOOL enable)
{
    ComPtr<IQvQuillsetViewerPrivate2> private2 = _private2();
    if (!private2)
        return S_OK;
    for (const OLECHAR* command : {u"SAVE", u"DRUMLINSAVE", u"SAVEMYVIEWS", u"UPDATEMYVIEWS", u"RENAMEVIEW", u"SAVEAS"})
        private2->put_CommandEnabled(ComBSTR(command), enable);
    // Starting or opening a document stays possible whatever the flag says, since neither needs
    // one to be open.
    private2->put_CommandEnabled(ComBSTR(u"NEW"), VARIANT_TRUE);
    private2->put_CommandEnabled(ComBSTR(u"DRUMLINOPEN"), VARIANT_TRUE);
    // Turning the markup tools on also takes at least one section; with a count of 0 their state
    // is left as it was. The test is for VARIANT_TRUE exactly, so a value of 1 takes the other
    // branch and switches them off.
    if (enable == VARIANT_TRUE) {
        ComPtr<IQvQuillsetViewer> viewer;
        ComPtr<IQvSections> sections;
        LONG count = 0;
        if (SUCCEEDED(viewer.queryFrom(_viewer.get())) && viewer && SUCCEEDED(viewer->get_Sections(sections.put())) &&
            sections && SUCCEEDED(sections->get_Count(&count)) && count > 0)
            private2->put_CommandEnabled(ComBSTR(u"MARKUPTOOLS"), VARIANT_TRUE);
    } else {
        private2->put_CommandEnabled(ComBSTR(u"MARKUPTOOLS"), VARIANT_FALSE);
    }
    return S_OK;
}

HRESULT QuillsetEditorImp::getModified(VARIANT_BOOL* modified)
{
    if (!modified)
        return E_POINTER;
    *modified = _modified;
    return S_OK;
}

HRESULT QuillsetEditorImp::setModified(VARIANT_BOOL modified)
{
    _modified = modified;
    return S_OK;
}

HRESULT QuillsetEditorImp::saveDocument()
{
    return doSave(false, true);
}

HRESULT QuillsetEditorImp::detachEditor()
{
    return detach();
}

HRESULT QuillsetEditorImp::saveDocumentAs(BSTR path)
{
    return doSaveAs(false, path, true);
}

void QuillsetEditorImp::getTempFileManager(IQvTempFileManager** manager)
{
    if (manager)
        _tempFileManager.copyTo(manager);
}

HRESULT QuillsetEditorImp::getMarkupEditorManager(IDispatch** manager)
{
    if (!manager)
        return E_POINTER;
    *manager = nullptr;
    // S_FALSE passes a SUCCEEDED() test, so a caller has to check the pointer as well. A pointer
    // that is returned has been counted for the caller, who must release it.
    if (!_markupEditorManager)
        return S_FALSE;
    *manager = _markupEditorManager.get();
    (*manager)->AddRef();
    return S_OK;
}

// Sets markup mode from the value, or flips it when toggle is true, in which case the value is
// ignored.
HRESULT QuillsetEditorImp::showMarkups(LONG value, bool toggle)
{
    ComPtr<IQvQuillsetViewer> viewer;
    ComPtr<IQvQuillsetViewerPrivate2> private2 = _private2();
    if (!private2 || FAILED(viewer.queryFrom(_viewer.get())) || !viewer)
        return E_FAIL;
    VARIANT_BOOL visible = VARIANT_FALSE;
    viewer->get_MarkupsVisible(&visible);
    // When toggling, markups now visible give false and hidden ones give true. If the property
    // could not be read, visible keeps its starting value and the toggle switches the mode on.
    bool wanted = toggle ? visible != VARIANT_TRUE : value != 0;
    VARIANT object;
    VariantInit(&object);
    private2->get_Presenter_CObject(&object);
    auto* presenter = object.vt == VT_BYREF ? static_cast<QvPresenter*>(object.byref) : nullptr;
    QvMarkupView* view = presenter ? presenter->markupView() : nullptr;
    QvMarkupMode* mode = view ? view->markupMode() : nullptr;
    if (!mode)
        return E_FAIL;
    // The mode is set before the presenter is told, so that it finds the new state when it reacts.
    mode->setMarkupMode(wanted);
    presenter->markupModeChanged();
    if (!wanted)
        viewer->ExecuteCommand(ComBSTR(u"PAN"));
    return S_OK;
}

// For callers that need only the file made and registered; the path chosen is dropped.
HRESULT QuillsetEditorImp::makeUniqueTempFile(const std::u16string& stem, const std::u16string& extension,
                                              VARIANT_BOOL deleteAtEnd)
{
    std::u16string path;
    return _makeUniqueTempFile(stem, extension, deleteAtEnd, path);
}

HRESULT QuillsetEditorImp::makeUniqueTempFile(const std::u16string& stem, const std::u16string& extension,
                                              std::u16string& path)
{
    return _makeUniqueTempFile(stem, extension, VARIANT_TRUE, path);
}

// Creates an empty file in the temp folder and registers it with the temp file manager. The path
// is cleared at the start and set only on full success, so it is empty after every failure.
HRESULT QuillsetEditorImp::_makeUniqueTempFile(const std::u16string& stem, const std::u16string& extension,
                                               VARIANT_BOOL deleteAtEnd, std::u16string& path)
{
    path.clear();
    if (!_tempFileManager)
        return E_FAIL;
    OLECHAR folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // A result of 0 is a failure. When the buffer is too small, the call returns the size needed
    // instead of the length written, and that is what the upper limit catches.
    if (length == 0 || length > MAX_PATH)
        return E_FAIL;
    // The first try has no number: "plan" and ".png" give plan.png, then plan1.png, plan2.png and
    // so on up to plan999999.png. The extension must bring its own dot.
    for (unsigned n = 0; n < 1000000; ++n) {
        std::u16string name = stem;
        if (n > 0)
            for (char c : std::to_string(n))
                name += char16_t(c);
        name += extension;
        // No separator is added, because the folder returned by GetTempPathW already ends with
        // one.
        std::u16string candidate = std::u16string(folder, length) + name;
        // Made here, never tested for and then made: the name is ours alone.
        int file =
            open(Platform::toUtf8(candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0) {
            // Only a name already taken is worth another try. Other errors, such as a missing
            // folder, would come back for the next name too.
            if (errno == EEXIST)
                continue;
            return E_FAIL;
        }
        close(file);
        // The manager is given the bare name, without the folder.
        HRESULT hr = _tempFileManager->AddTempFile(ComBSTR(name), deleteAtEnd);
        if (FAILED(hr)) {
            // A file the manager did not accept would have nobody to delete it, so it is removed
            // before the error is returned.
            unlink(Platform::toUtf8(candidate).c_str());
            return hr;
        }
        path = candidate;
        return S_OK;
    }
    return E_FAIL;
}
