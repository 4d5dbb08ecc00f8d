/*
 * Runs a modal box that reads a password from one edit field and keeps it in the object. Only the
 * OK branch of onMessage stores text, and it does so before ending the dialog, so the caller can
 * read password() once DoModal has returned. The text stays until wipe() or destruction.
 */
#include "QuillsetEditor/editor/PasswordDialog.h"

#include "QuillsetEditor/editor/EditorResources.h"
#include "platform/win/Window.h"

#include <string.h>

#include <vector>

CPasswordDialog::~CPasswordDialog()
{
    wipe();
}

void CPasswordDialog::wipe()
{
    // The units are zeroed before clear(), which only sets the length to 0 and would leave them in
    // the buffer.
    if (!_password.empty())
        explicit_bzero(&_password[0], _password.size() * sizeof(char16_t));
    _password.clear();
}

INT_PTR CPasswordDialog::DoModal(HWND owner)
{
    return doModal(editorResourceModule(), kTemplate, owner);
}

INT_PTR CPasswordDialog::onMessage(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SetFocus(item(kPasswordField));
        // The focus is set here, not by the dialog.
        return FALSE;
    case WM_COMMAND:
        if (HIWORD(wParam) != 0)
            return FALSE;
        if (LOWORD(wParam) == IDOK) {
            HWND field = item(kPasswordField);
            int length = field ? GetWindowTextLengthW(field) : 0;
            // One unit more than the text holds the terminator: a length of 8 gives a buffer of 9,
            // of which 8 are stored.
            std::vector<char16_t> text(size_t(length > 0 ? length : 0) + 1, u'\0');
            UINT read = GetDlgItemTextW(window(), kPasswordField, text.data(), int(text.size()));
            wipe();
            _password.assign(text.data(), read);
            explicit_bzero(text.data(), text.size() * sizeof(char16_t));
            endDialog(IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            endDialog(IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            endDialog(IDCANCEL);
            return TRUE;
        }
        // Every other key reaching the dialog itself is consumed.
        return -1;
    default:
        return FALSE;
    }
}
