/*
 * Shows a modal message whose check box can silence it for good, and keeps that choice in the
 * registry. setUp has to run before DoModal, because it fetches the product name that gives the
 * caption and selects the registry key. On WM_INITDIALOG the dialog either ends at once, when the
 * stored bit is set, or arranges its buttons. OK goes through WM_CLOSE with a nonzero wParam, so
 * that the check box is stored while the controls still exist, and the dialog ends after that.
 */
#include "QuillsetEditor/editor/CheckBoxWarningDialog.h"

#include "QuillsetEditor/RegistryKey.h"
#include "QuillsetEditor/editor/EditorResources.h"
#include "host/interfaces/ServerInterfaces.h"

using Platform::ComBSTR;
using Platform::ComPtr;

CCheckBoxWarningDialog::CCheckBoxWarningDialog(const std::u16string& valueName, const std::u16string& message,
                                               VARIANT_BOOL hasCancel)
    : _ownerWindow(nullptr), _valueName(valueName), _message(message), _hasCancel(hasCancel)
{
}

// A step that fails returns early and leaves the later members untouched; without a product name
// the dialog still shows, but with an empty caption.
void CCheckBoxWarningDialog::setUp(IDispatch* viewer)
{
    ComPtr<IQvViewer> plain;
    if (!viewer || FAILED(plain.queryFrom(viewer)) || !plain)
        return;
    VARIANT object;
    VariantInit(&object);
    // punkVal serves for VT_DISPATCH too, since IDispatch derives from IUnknown.
    if (SUCCEEDED(plain->get_ReservedProperty20(&object)) && (object.vt == VT_DISPATCH || object.vt == VT_UNKNOWN) &&
        object.punkVal)
        _viewer.queryFrom(object.punkVal);
    VariantClear(&object);
    if (!_viewer)
        return;
    VARIANT window;
    VariantInit(&window);
    if (FAILED(_viewer->get__ClientWindow(&window)))
        return;
    // The handle travels as a bare pointer in VT_BYREF, so VariantClear frees nothing behind it.
    _ownerWindow = window.vt == VT_BYREF ? static_cast<HWND>(window.byref) : nullptr;
    VariantClear(&window);

    ComPtr<IQvViewerUtility> utility;
    ComPtr<IQvServiceHandler> handler;
    ComPtr<IQvKvxViewer> kvxViewer;
    BSTR product = nullptr;
    if (SUCCEEDED(utility.createInstance(kViewerUtilityProgId)) && utility &&
        SUCCEEDED(utility->ServiceHandlerOf(static_cast<IDispatch*>(_viewer.get()), handler.put())) && handler &&
        SUCCEEDED(handler.queryInterface(kvxViewer)) && kvxViewer && SUCCEEDED(kvxViewer->get_ProductName(&product)))
        _productName = ComBSTR::Attach(product);
}

INT_PTR CCheckBoxWarningDialog::DoModal(HWND owner)
{
    return doModal(editorResourceModule(), kTemplate, owner);
}

INT_PTR CCheckBoxWarningDialog::onMessage(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        _initialize();
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        if (LOWORD(wParam) == IDOK) {
            // SendMessageW returns only after WM_CLOSE has been handled, so the check box is read
            // before the dialog ends.
            SendMessageW(window(), WM_CLOSE, 1, 0);
            endDialog(0);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            // Escape arrives as IDCANCEL too, even with the button hidden; without a cancel choice
            // it is swallowed and the dialog stays.
            if (_hasCancel)
                endDialog(2);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        if (wParam)
            _storeSuppression();
        return TRUE;
    default:
        return FALSE;
    }
}

void CCheckBoxWarningDialog::_initialize()
{
    SetWindowTextW(window(), _productName.get() ? _productName.get() : u"");
    SetDlgItemTextW(window(), kMessage, _message.get() ? _message.get() : u"");
    RegistryKey key;
    // Without a product the default product's setting is read.
    LPCOLESTR product = _productName.empty() ? nullptr : _productName.get();
    if (openSuppressWarningsKey(key, product) == ERROR_SUCCESS && key.key() && !_valueName.empty()) {
        DWORD value = 0;
        // Bit 0 alone decides: a stored 3 ends the dialog as confirmed, a stored 2 shows it.
        if (key.QueryDWORDValue(_valueName.get(), value) == ERROR_SUCCESS && (value & 1)) {
            ShowWindow(window(), SW_HIDE);
            endDialog(0);
            return;
        }
    }
    if (_hasCancel) {
        HWND ok = item(IDOK);
        RECT rect;
        if (ok && GetWindowRect(ok, &rect)) {
            POINT topLeft{rect.left, rect.top};
            POINT bottomRight{rect.right, rect.bottom};
            // MoveWindow wants a child's position in client coordinates, while GetWindowRect
            // answers in screen coordinates.
            ScreenToClient(window(), &topLeft);
            ScreenToClient(window(), &bottomRight);
            // An OK button from 200 to 275 moves to 400 - 275 - 10 = 115 and ends at 190, 10
            // pixels before its old left edge.
            int width = bottomRight.x - topLeft.x;
            int height = bottomRight.y - topLeft.y;
            // One button width and 10 pixels further left.
            MoveWindow(ok, 2 * topLeft.x - bottomRight.x - 10, topLeft.y, width, height, FALSE);
        }
    } else {
        ShowWindow(item(IDCANCEL), SW_HIDE);
    }
}

LONG CCheckBoxWarningDialog::_storeSuppression()
{
    if (IsDlgButtonChecked(window(), kSuppress) != BST_CHECKED || _valueName.empty() || _productName.empty())
        return ERROR_SUCCESS;
    RegistryKey key;
    LONG error = openSuppressWarningsKey(key, _productName.get());
    if (error != ERROR_SUCCESS)
        return error;
    if (!key.key())
        return ERROR_BADKEY;
    // The other bits of the value survive: a stored 4 becomes 5, and a value that cannot be read
    // becomes 1.
    DWORD value = 0;
    if (key.QueryDWORDValue(_valueName.get(), value) != ERROR_SUCCESS)
        value = 0;
    return key.SetDWORDValue(_valueName.get(), value | 1);
}
