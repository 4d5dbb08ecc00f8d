/*
 * Turns data-change commands and undo-state events into editor state. A command that reports
 * itself as dirtying marks the editor modified, then marks the section of each href it names.
 * Separately, a sink advised on the undoable receiver's connection point passes its undo and redo
 * changes to the viewer as enabled or disabled commands.
 */
#include "QuillsetEditor/editor/Receivers.h"

#include "QuillsetEditor/editor/QuillsetEditor.h"
#include "host/interfaces/ViewerInterfaces.h"
#include "platform/com/SafeArray.h"

using Platform::ComBSTR;
using Platform::ComPtr;

namespace {

// Each BSTR of a vector of hrefs, from its lower bound to its upper.
void markEach(QuillsetEditor* editor, SAFEARRAY* array)
{
    VARTYPE type = VT_EMPTY;
    // An upper bound below the lower one means no elements: bounds 0 and -1 skip the loop, while 0
    // and 2 give three passes.
    LONG lower = 0, upper = -1;
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &type)) || type != VT_BSTR ||
        FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return;
    for (LONG index = lower; index <= upper; ++index) {
        BSTR href = nullptr;
        if (SUCCEEDED(SafeArrayGetElement(array, &index, &href)) && href)
            editor->markSectionChanged(href);
        // SafeArrayGetElement hands out a fresh copy of the string, so each pass frees its own; a
        // null here is harmless.
        SysFreeString(href);
    }
}

} // namespace

HRESULT DirtyLittleReceiver::Receive(IDataChangeCommand* command)
{
    VARIANT_BOOL dirtying = VARIANT_FALSE;
    if (!command || FAILED(command->get_IsDirtying(&dirtying)) || dirtying != VARIANT_TRUE || !_editor)
        return S_OK;
    // Comes before the pages are read, so a dirtying command that names no pages still marks the
    // editor modified.
    _editor->setModified(VARIANT_TRUE);
    VARIANT pages;
    VariantInit(&pages);
    command->get_AffectedPages(&pages);
    if (pages.vt == VT_BSTR) {
        if (pages.bstrVal)
            _editor->markSectionChanged(pages.bstrVal);
    } else if (pages.vt == VT_ARRAY || pages.vt == VT_SAFEARRAY) {
        markEach(_editor, pages.parray);
        // A bare VT_ARRAY names no element type, so it is freed by hand.
        if (pages.vt == VT_ARRAY) {
            SafeArrayDestroy(pages.parray);
            // Empties the variant so that VariantClear below does not touch the destroyed array
            // again.
            VariantInit(&pages);
        }
    }
    VariantClear(&pages);
    return S_OK;
}

// Any failed step leaves the cookie at 0, which is what subscribed() and the destructor test.
UndoRedoStateReceiver::UndoRedoStateReceiver(QuillsetEditor* editor, IDataChangeCommandReceiver2* receiver)
    : _editor(editor), _receiver(receiver), _cookie(0)
{
    if (!_receiver)
        return;
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(_receiver.queryInterface(container)) || !container ||
        FAILED(container->FindConnectionPoint(Platform::uuidof<IDataChangeCommandReceiverEvents>(), _point.put())) ||
        !_point)
        return;
    _sink.attach(Platform::ComObject<Sink>::Create(nullptr, this));
    if (!_sink || FAILED(_point->Advise(static_cast<IDataChangeCommandReceiverEvents*>(_sink.get()), &_cookie)))
        _cookie = 0;
}

UndoRedoStateReceiver::~UndoRedoStateReceiver()
{
    // The connection point may hold its own reference to the sink, so the back pointer is cut
    // first; a late event then returns S_OK instead of reaching a destroyed owner.
    if (_sink)
        _sink->forget();
    if (_point && _cookie)
        _point->Unadvise(_cookie);
}

// Asks the editor for its viewer on each call and returns S_OK even when there is none, so the
// event source never sees a failure.
HRESULT UndoRedoStateReceiver::_enable(const OLECHAR* command, BOOL enabled)
{
    if (!_editor)
        return S_OK;
    ComPtr<IDispatch> viewer;
    ComPtr<IQvQuillsetViewerPrivate2> private2;
    if (SUCCEEDED(_editor->getViewer(viewer.put())) && viewer && SUCCEEDED(private2.queryFrom(viewer.get())) &&
        private2)
        private2->put_CommandEnabled(ComBSTR(command), enabled ? VARIANT_TRUE : VARIANT_FALSE);
    return S_OK;
}
