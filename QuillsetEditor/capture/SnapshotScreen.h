#ifndef QUILLSETEDITOR_CAPTURE_SNAPSHOTSCREEN_H
#define QUILLSETEDITOR_CAPTURE_SNAPSHOTSCREEN_H

#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/win/WinTypes.h"

#include <string>
#include <initializer_list>

class QuillsetEditor;
struct IQvQuillsetViewerPrivate2;

// What the snapshot tool and the markup capture ask of the screen and the
// viewer around them.
namespace SnapshotScreen {

// The virtual screen with right and bottom its last column and row.
HRESULT virtualScreen(RECT* screen);
// The full rectangle of the monitor holding the point; E_FAIL for none.
HRESULT monitorFromPoint(POINT point, RECT* monitor);
// The viewer's main window, from the viewer utility's services; the
// desktop when the answer is null.
HRESULT findViewerWindow(IDispatch* viewer, HWND& window);

// The Descriptor of the section of the largest Order, the first such.
HRESULT lastSection(IQvQuillsetViewerPrivate2* viewer, Platform::ComBSTR& descriptor);
// Sends the change-section command for the section through the editor.
HRESULT showSection(QuillsetEditor& editor, BSTR descriptor);

// A warning box of the editor's texts, each "%d" of the text taking the
// next number.
void warn(HWND owner, UINT textId, std::initializer_list<long> numbers);

} // namespace SnapshotScreen

#endif
