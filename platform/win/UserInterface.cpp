/*
 * Routes message boxes and dialogs to a replaceable service that plays the user's part. One atomic
 * pointer selects the service; while it is null, a shared headless instance answers. The scripted
 * service consumes queued answers from the front, records what was shown, and falls back on the
 * headless behaviour when a queue is empty. ModalDialog connects a C++ object to the dialog
 * procedure by sending its own address through the initialisation parameter.
 */
#include "platform/win/UserInterface.h"

#include "platform/win/CodePage.h"

#include <atomic>
#include <cstdio>

namespace Platform {

namespace {

HeadlessUserInterface& headless()
{
    // Allocated once and not deleted, so references to it stay usable while other static objects
    // are destroyed at exit.
    static HeadlessUserInterface* service = new HeadlessUserInterface;
    return *service;
}

std::atomic<UserInterface*>& current()
{
    // Null stands for the headless service; userInterface() and setUserInterface() both turn it
    // into a real object before returning it.
    static std::atomic<UserInterface*> service{nullptr};
    return service;
}

} // namespace

int headlessAnswer(UINT style)
{
    // The mask drops the icon bits: MB_YESNO | MB_ICONHAND is 0x14, which masks to 0x4 and answers
    // IDNO.
    switch (style & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNO:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

int HeadlessUserInterface::messageBox(HWND, const std::u16string& text, const std::u16string& caption, UINT style)
{
    std::fprintf(stderr, "%s: %s\n", toUtf8(caption).c_str(), toUtf8(text).c_str());
    return headlessAnswer(style);
}

void HeadlessUserInterface::runDialog(ShownDialog& dialog)
{
    // A Cancel button that is missing, hidden or disabled refuses the click, and the close box is
    // tried instead.
    if (!dialog.click(IDCANCEL))
        dialog.close();
}

bool UserInterface::saveFileDialog(const FileDialogRequest&, std::u16string& chosen)
{
    chosen.clear();
    return false;
}

bool ScriptedUserInterface::saveFileDialog(const FileDialogRequest& request, std::u16string& chosen)
{
    // An empty queue leaves this default in place, so the request counts as cancelled and is still
    // recorded.
    std::pair<bool, std::u16string> answer{false, std::u16string()};
    if (!_savePaths.empty()) {
        answer = _savePaths.front();
        _savePaths.pop_front();
    }
    _saveDialogs.push_back(FileDialogRecord{request, answer.first, answer.second});
    chosen = answer.first ? answer.second : std::u16string();
    return answer.first;
}

UserInterface& userInterface()
{
    UserInterface* service = current().load();
    return service ? *service : headless();
}

UserInterface* setUserInterface(UserInterface* service)
{
    // The exchange swaps both pointers in one step. Returning the headless service instead of null
    // lets a caller hand the result straight back to restore it.
    UserInterface* previous = current().exchange(service);
    return previous ? previous : &headless();
}

int ScriptedUserInterface::messageBox(HWND owner, const std::u16string& text, const std::u16string& caption,
                                      UINT style)
{
    int answer = headlessAnswer(style);
    if (!_answers.empty()) {
        answer = _answers.front();
        _answers.pop_front();
    }
    _boxes.push_back(MessageBoxRecord{owner, text, caption, style, answer});
    return answer;
}

void ScriptedUserInterface::runDialog(ShownDialog& dialog)
{
    // The controls are captured before the first action runs, because the actions below can change
    // their text, state and visibility.
    DialogRecord record{dialog.owner(), dialog.templateId(), dialog.caption(), {}, 0, 0};
    for (int id : dialog.controls())
        record.controls.push_back(ControlRecord{id, dialog.controlText(id), dialog.controlVisible(id),
                                                dialog.controlEnabled(id), dialog.controlChecked(id),
                                                dialog.controlRect(id)});
    std::vector<DialogAction> actions;
    if (!_scripts.empty()) {
        actions = std::move(_scripts.front());
        _scripts.pop_front();
    }
    for (const DialogAction& action : actions) {
        // An earlier action may have ended the dialog; the remaining ones are dropped, not kept
        // for the next dialog.
        if (dialog.ended())
            break;
        bool taken = false;
        switch (action.kind) {
        case DialogAction::Click:
            taken = dialog.click(action.control);
            break;
        case DialogAction::Type:
            taken = dialog.type(action.control, action.text);
            break;
        case DialogAction::Check:
            taken = dialog.setCheck(action.control, action.checked);
            break;
        case DialogAction::Key:
            taken = dialog.pressKey(action.key);
            break;
        case DialogAction::Close:
            taken = dialog.close();
            break;
        }
        if (taken)
            ++record.actionsTaken;
    }
    if (!dialog.ended())
        headless().runDialog(dialog);
    record.result = dialog.ended() ? dialog.result() : IDCANCEL;
    _dialogs.push_back(std::move(record));
}

INT_PTR ModalDialog::doModal(HINSTANCE resources, UINT templateId, HWND owner)
{
    // The object's address arrives as the lParam of WM_INITDIALOG, where procedure() picks it up.
    INT_PTR result = DialogBoxParamW(resources, MAKEINTRESOURCEW(templateId), owner, &ModalDialog::procedure,
                                     reinterpret_cast<LPARAM>(this));
    _window = nullptr;
    return result;
}

INT_PTR ModalDialog::procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    ModalDialog* self;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<ModalDialog*>(lParam);
        // Stored before onMessage runs, so that messages sent from inside the initialisation
        // handler already find the object.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        self->_window = dialog;
    } else {
        self = reinterpret_cast<ModalDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    }
    // The slot reads 0 until WM_INITDIALOG has filled it; a message before that is reported as
    // unhandled.
    return self ? self->onMessage(message, wParam, lParam) : FALSE;
}

} // namespace Platform

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style)
{
    return Platform::userInterface().messageBox(owner, text ? text : u"", caption ? caption : u"Error", style);
}
