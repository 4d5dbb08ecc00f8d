#ifndef QUILLSETEDITOR_EDITOR_PASSWORDDIALOG_H
#define QUILLSETEDITOR_EDITOR_PASSWORDDIALOG_H

#include "platform/win/UserInterface.h"

#include <string>

// Asks for the password of a protected package being dropped.
class CPasswordDialog : public Platform::ModalDialog {
public:
    static constexpr UINT kTemplate = 209;
    static constexpr int kPasswordField = 196;

    CPasswordDialog() = default;
    ~CPasswordDialog() override;
    CPasswordDialog(const CPasswordDialog&) = delete;
    CPasswordDialog& operator=(const CPasswordDialog&) = delete;

    // 1 when confirmed, 2 when cancelled.
    INT_PTR DoModal(HWND owner);
    // What the field held on confirmation; empty before.
    const std::u16string& password() const { return _password; }
    // Overwrites the typed text, once the caller has what it needs of it.
    void wipe();

protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::u16string _password;
};

#endif
