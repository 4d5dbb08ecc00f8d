/*
 * Connects the snapshot tool to its surroundings: it measures the screen, finds the viewer's
 * window and last section, switches the shown section and displays warnings. The viewer and editor
 * are reached through COM calls whose results are checked for failure and for null objects. The
 * functions keep no state between calls; lastSection yields a descriptor of the kind showSection
 * takes.
 */
#include "QuillsetEditor/capture/SnapshotScreen.h"

#include "QuillsetEditor/EditorInterfaces.h"
#include "QuillsetEditor/editor/EditorResources.h"
#include "QuillsetEditor/editor/QuillsetEditor.h"
#include "host/interfaces/ServerInterfaces.h"
#include "host/interfaces/ViewerInterfaces.h"
#include "platform/com/ComPtr.h"
#include "platform/win/Screen.h"
#include "platform/win/UserInterface.h"

using Platform::ComBSTR;
using Platform::ComPtr;

namespace SnapshotScreen {

HRESULT virtualScreen(RECT* screen)
{
    if (!screen)
        return E_POINTER;
    if (GetSystemMetrics(SM_CMONITORS) > 0) {
        // The metrics give a size, so 1 is taken off to name the last column and row: x = -1920
        // with a width of 3840 gives a right of 1919. The origin is negative when a monitor lies
        // left of or above the primary one.
        LONG x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
        *screen = {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN) - 1, y + GetSystemMetrics(SM_CYVIRTUALSCREEN) - 1};
    } else {
        *screen = {0, 0, GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1};
    }
    // A screen one pixel wide or high is refused, though the rectangle has already been written.
    if (screen->left == screen->right || screen->bottom - screen->top + 1 == 1)
        return E_FAIL;
    return S_OK;
}

HRESULT monitorFromPoint(POINT point, RECT* monitor)
{
    if (!monitor)
        return E_POINTER;
    return PlatformMonitorFromPoint(point, monitor) ? S_OK : E_FAIL;
}

HRESULT findViewerWindow(IDispatch* viewer, HWND& window)
{
    window = nullptr;
    if (!viewer)
        return E_POINTER;
    ComPtr<IQvViewerUtility> utility;
    HRESULT hr = utility.createInstance(kViewerUtilityProgId);
    if (FAILED(hr))
        return hr;
    if (!utility)
        return E_OUTOFMEMORY;
    ComPtr<IQvServiceHandler> handler;
    LONG service = kServiceViewerWindow;
    // The viewer's own handler is asked first and the application's second; each goes with its own
    // service number, so the two must change together.
    if (FAILED(utility->ServiceHandlerOf(viewer, handler.put())) || !handler) {
        handler.reset();
        service = kServiceApplicationViewerWindow;
        hr = utility->ApplicationHandlerOf(viewer, handler.put());
        if (FAILED(hr) || !handler)
            return E_FAIL;
    }
    VARIANT answer;
    VariantInit(&answer);
    hr = handler->RequestService(service, &answer);
    // The answer is the window whatever its type says.
    window = SUCCEEDED(hr) ? static_cast<HWND>(answer.byref) : nullptr;
    // Cleared only after the handle has been read from it, and on failure as well.
    VariantClear(&answer);
    if (FAILED(hr))
        return hr;
    // A successful answer without a window falls back to the desktop, so the caller still gets a
    // usable owner.
    if (!window)
        window = GetDesktopWindow();
    return IsWindow(window) ? S_OK : E_FAIL;
}

HRESULT lastSection(IQvQuillsetViewerPrivate2* viewer, ComBSTR& descriptor)
{
    ComPtr<IQvSections> sections;
    HRESULT hr = viewer->get_SectionsAsynchronous(sections.put());
    if (FAILED(hr))
        return hr;
    if (!sections)
        return E_FAIL;
    LONG count = 0;
    hr = sections->get_Count(&count);
    if (FAILED(hr))
        return hr;
    // Sections with an order of -1 or less are never chosen. If none qualifies, the result is S_OK
    // and descriptor stays as the caller passed it.
    double best = -1.0;
    for (LONG index = 1; index <= count; ++index) {
        ComPtr<IDispatch> item;
        ComPtr<IQvSection> section;
        double order = 0;
        // An unreadable section is skipped instead of ending the search. Orders 1, 3, 2 pick the
        // second, and equal orders keep the earlier one.
        if (FAILED(sections->get_Item(index, item.put())) || !item || FAILED(section.queryFrom(item.get())) ||
            !section || FAILED(section->get_Order(&order)) || !(order > best))
            continue;
        BSTR text = nullptr;
        if (SUCCEEDED(section->get_Descriptor(&text))) {
            // Raised only once the descriptor was read, so a section that fails here does not hide
            // a lower one.
            best = order;
            descriptor = ComBSTR::Attach(text);
        }
    }
    return S_OK;
}

HRESULT showSection(QuillsetEditor& editor, BSTR descriptor)
{
    ComPtr<IDataChangeCommand> command;
    HRESULT hr = command.createInstance(kChangeSectionCmdProgId);
    if (FAILED(hr))
        return hr;
    if (!command)
        return E_OUTOFMEMORY;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    // VariantClear frees this string, so it must be a copy and not the caller's. Passing the
    // length keeps embedded nulls.
    value.bstrVal = SysAllocStringLen(descriptor, SysStringLen(descriptor));
    hr = command->put_Param(SectionCmd_Param_Section, &value);
    VariantClear(&value);
    if (FAILED(hr))
        return hr;
    ComPtr<IDataChangeCommandTransmitter> transmitter;
    hr = editor.getTransmitter(transmitter.put());
    if (FAILED(hr))
        return hr;
    if (!transmitter)
        return E_POINTER;
    return transmitter->Transmit(command.get());
}

void warn(HWND owner, UINT textId, std::initializer_list<long> numbers)
{
    std::u16string pattern = editorString(textId), text;
    auto next = numbers.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Numbers are filled in by hand, so a text with too many places cannot read past the list:
        // "%d x %d" with only 640 becomes "640 x %d". Surplus numbers are ignored.
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u'd' && next != numbers.end()) {
            for (char c : std::to_string(*next++))
                text += char16_t(c);
            ++i;
        } else {
            text += pattern[i];
        }
    }
    MessageBoxW(owner, text.c_str(), applicationName().c_str(), MB_ICONWARNING);
}

} // namespace SnapshotScreen
