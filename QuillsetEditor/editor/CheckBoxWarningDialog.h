#ifndef QUILLSETEDITOR_EDITOR_CHECKBOXWARNINGDIALOG_H
#define QUILLSETEDITOR_EDITOR_CHECKBOXWARNINGDIALOG_H

#include "host/interfaces/ViewerInterfaces.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/win/UserInterface.h"

// A modal warning with a check box that suppresses it from then on. The
// suppression is bit 0 of a registry value below the product's
// suppress-warnings key; a warning already suppressed ends at once as
// confirmed.
class CCheckBoxWarningDialog : public Platform::ModalDialog {
public:
    static constexpr UINT kTemplate = 2069;
    static constexpr int kMessage = 2070;
    static constexpr int kSuppress = 2071;

    // Raises Platform::HResultError(E_OUTOFMEMORY) when a text cannot be copied.
    CCheckBoxWarningDialog(const std::u16string& valueName, const std::u16string& message, VARIANT_BOOL hasCancel);

    // The owner window, the viewer and the product name, from the viewer.
    void setUp(IDispatch* viewer);
    // 0 when confirmed or suppressed, 2 when cancelled.
    INT_PTR DoModal(HWND owner);

    HWND ownerWindow() const { return _ownerWindow; }
    const Platform::ComBSTR& productName() const { return _productName; }

protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void _initialize();
    LONG _storeSuppression();

    HWND _ownerWindow;
    Platform::ComPtr<IQvQuillsetViewer> _viewer;
    Platform::ComBSTR _productName;
    Platform::ComBSTR _valueName;
    Platform::ComBSTR _message;
    VARIANT_BOOL _hasCancel;
};

#endif
