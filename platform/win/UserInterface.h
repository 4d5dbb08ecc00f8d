#ifndef PLATFORM_WIN_USERINTERFACE_H
#define PLATFORM_WIN_USERINTERFACE_H

#include "platform/win/Window.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_CANCELTRYCONTINUE = 0x6;
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;

// Shows a message box through the user-interface service and returns the
// button pressed (IDOK, IDCANCEL, IDYES...). A null caption reads "Error".
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);

namespace Platform {

// A modal dialog as the user sees it, after its initialisation. The actions
// are those a person can take: each answers false, doing nothing, when the
// control is missing, hidden or disabled, or the dialog has ended.
class ShownDialog {
public:
    ShownDialog(HWND dialog, HWND owner, UINT templateId) : _dialog(dialog), _owner(owner), _templateId(templateId) {}

    HWND dialog() const { return _dialog; }
    HWND owner() const { return _owner; }
    UINT templateId() const { return _templateId; }
    bool ended() const;
    INT_PTR result() const;

    // Presses a button; a check box also toggles.
    bool click(int control);
    // Replaces the text of an edit field, as typing would.
    bool type(int control, const std::u16string& text);
    // Sets a check box by clicking it when its state differs.
    bool setCheck(int control, bool checked);
    // A key goes to the dialog first; an Escape or Return it leaves alone
    // becomes WM_COMMAND IDCANCEL or IDOK.
    bool pressKey(UINT key);
    // The close box: WM_CLOSE.
    bool close();

    std::u16string caption() const;
    std::vector<int> controls() const;
    std::u16string controlText(int control) const;
    bool controlVisible(int control) const;
    bool controlEnabled(int control) const;
    bool controlChecked(int control) const;
    RECT controlRect(int control) const;

private:
    HWND _dialog;
    HWND _owner;
    UINT _templateId;
};

// What the common save dialog shows: its owner, title, initial folder,
// proposed file name, filters (description, pattern) and flags.
struct FileDialogRequest {
    HWND owner = nullptr;
    std::u16string title;
    std::u16string initialFolder;
    std::u16string fileName;
    std::vector<std::pair<std::u16string, std::u16string>> filters;
    DWORD filterIndex = 0;
    DWORD flags = 0;
};

// Plays the user's part in message boxes and dialogs.
class UserInterface {
public:
    virtual ~UserInterface() = default;
    virtual int messageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style) = 0;
    // Called once the dialog is up; acts until it ends or gives up.
    virtual void runDialog(ShownDialog& dialog) = 0;
    // The path the user chose to save to; false when cancelled, as nobody
    // there does.
    virtual bool saveFileDialog(const FileDialogRequest& request, std::u16string& chosen);
};

// The answer nobody is there to give: the safe one of each box (OK alone,
// else Cancel, No, or Abort).
int headlessAnswer(UINT style);

// The default service: message boxes are written to the standard error
// stream and answered headlessly; dialogs are cancelled.
class HeadlessUserInterface : public UserInterface {
public:
    int messageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style) override;
    void runDialog(ShownDialog& dialog) override;
};

UserInterface& userInterface();
// Installs a service (null: the headless one) and returns the previous one.
UserInterface* setUserInterface(UserInterface* service);

class ScopedUserInterface {
public:
    explicit ScopedUserInterface(UserInterface& service) : _previous(setUserInterface(&service)) {}
    ~ScopedUserInterface() { setUserInterface(_previous); }
    ScopedUserInterface(const ScopedUserInterface&) = delete;
    ScopedUserInterface& operator=(const ScopedUserInterface&) = delete;

private:
    UserInterface* _previous;
};

struct DialogAction {
    enum Kind { Click, Type, Check, Key, Close } kind;
    int control;
    std::u16string text;
    bool checked;
    UINT key;

    static DialogAction click(int control) { return {Click, control, {}, false, 0}; }
    static DialogAction type(int control, const std::u16string& text) { return {Type, control, text, false, 0}; }
    static DialogAction check(int control, bool checked) { return {Check, control, {}, checked, 0}; }
    static DialogAction pressKey(UINT key) { return {Key, 0, {}, false, key}; }
    static DialogAction close() { return {Close, 0, {}, false, 0}; }
};

struct MessageBoxRecord {
    HWND owner;
    std::u16string text;
    std::u16string caption;
    UINT style;
    int answer;
};

struct ControlRecord {
    int id;
    std::u16string text;
    bool visible;
    bool enabled;
    bool checked;
    RECT rect;
};

struct FileDialogRecord {
    FileDialogRequest request;
    bool chosen;
    std::u16string path;
};

struct DialogRecord {
    HWND owner;
    UINT templateId;
    std::u16string caption;
    // The controls as shown, before the user acted.
    std::vector<ControlRecord> controls;
    // Actions taken; those refused by the dialog are not counted.
    size_t actionsTaken;
    INT_PTR result;
};

// Answers from a script and keeps what was shown. Message boxes take the
// scripted answers in order, dialogs the scripted action lists in order;
// when a script runs out the headless answers apply (a dialog left open is
// cancelled).
class ScriptedUserInterface : public UserInterface {
public:
    void answerMessageBox(int answer) { _answers.push_back(answer); }
    void answerDialog(std::vector<DialogAction> actions) { _scripts.push_back(std::move(actions)); }
    // The next save dialog chooses the path; cancelSaveDialog cancels it.
    void answerSaveDialog(const std::u16string& path) { _savePaths.push_back({true, path}); }
    void cancelSaveDialog() { _savePaths.push_back({false, std::u16string()}); }

    const std::vector<MessageBoxRecord>& messageBoxes() const { return _boxes; }
    const std::vector<DialogRecord>& dialogs() const { return _dialogs; }
    const std::vector<FileDialogRecord>& saveDialogs() const { return _saveDialogs; }
    size_t unusedAnswers() const { return _answers.size() + _scripts.size() + _savePaths.size(); }

    int messageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style) override;
    void runDialog(ShownDialog& dialog) override;
    bool saveFileDialog(const FileDialogRequest& request, std::u16string& chosen) override;

private:
    std::deque<int> _answers;
    std::deque<std::pair<bool, std::u16string>> _savePaths;
    std::vector<FileDialogRecord> _saveDialogs;
    std::deque<std::vector<DialogAction>> _scripts;
    std::vector<MessageBoxRecord> _boxes;
    std::vector<DialogRecord> _dialogs;
};

// A modal dialog class: derive, answer messages in onMessage, and run it
// with doModal. The dialog window exists from WM_INITDIALOG until doModal
// returns.
class ModalDialog {
public:
    virtual ~ModalDialog() = default;
    INT_PTR doModal(HINSTANCE resources, UINT templateId, HWND owner);
    HWND window() const { return _window; }

protected:
    // Answers TRUE for a message it handled.
    virtual INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    BOOL endDialog(INT_PTR result) { return EndDialog(_window, result); }
    HWND item(int id) const { return GetDlgItem(_window, id); }

private:
    static INT_PTR procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    HWND _window = nullptr;
};

} // namespace Platform

#endif
