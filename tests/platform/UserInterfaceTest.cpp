/*
 * Tests message boxes, modal dialogs and window functions without a screen. A scripted service is
 * installed in place of the real user interface; tests queue answers in it, run the code that
 * asks, and then read the records it kept. RecordingDialog is the dialog side of this: the
 * scripted actions reach it as window messages, and it notes them and decides the result. The
 * dialog template comes from a test library that the fixture loads before each test and frees
 * afterwards.
 */
#include "PlatformTestSupport.h"

#include "component/TestComponent.h"

#include "platform/win/Library.h"
#include "platform/win/UserInterface.h"
#include "platform/win/WinError.h"

#include <vector>

using Platform::DialogAction;
using Platform::ScopedUserInterface;
using Platform::ScriptedUserInterface;

namespace {

// A made-up handle that serves as an owner, so tests can check that the same value arrives in the
// records.
HWND someWindow()
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
}

// A dialog that reports what it hears and ends as its messages say.
class RecordingDialog : public Platform::ModalDialog {
public:
    std::vector<UINT> messages;
    std::vector<int> commands;
    std::u16string typed;
    // Ends the dialog with 7 while WM_INITDIALOG is still being handled, before any scripted
    // action can run.
    bool endAtInit = false;
    // Returned as the answer to WM_CLOSE. While it is false the close counts as unhandled and the
    // close box turns into an IDCANCEL command.
    bool handleClose = false;
    // Tells the dialog's own WM_CLOSE, sent with wParam 1, from the one of the close box, which
    // carries 0. Each WM_CLOSE overwrites it.
    bool closedWithFlag = false;

protected:
    // Notes each message before acting on it, so the list shows the order of arrival. The return
    // value tells the dialog code whether the message was handled. OK ends with 100 or IDOK
    // depending on check box 11, and Cancel ends with IDCANCEL.
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        messages.push_back(message);
        switch (message) {
        case WM_INITDIALOG:
            SetWindowTextW(window(), u"Set at start");
            if (endAtInit)
                endDialog(7);
            return TRUE;
        case WM_COMMAND:
            commands.push_back(LOWORD(wParam));
            if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
                WCHAR text[64];
                // The text must be fetched here, while the controls exist; once doModal returns,
                // window() is null.
                GetDlgItemTextW(window(), 10, text, 64);
                typed = text;
                // SendMessageW runs the WM_CLOSE case below before it returns, so closedWithFlag
                // is set by the time the dialog ends.
                SendMessageW(window(), WM_CLOSE, 1, 0);
                endDialog(IsDlgButtonChecked(window(), 11) == BST_CHECKED ? 100 : IDOK);
            } else if (LOWORD(wParam) == IDCANCEL) {
                endDialog(IDCANCEL);
            }
            return TRUE;
        case WM_CLOSE:
            closedWithFlag = wParam != 0;
            return handleClose;
        default:
            return FALSE;
        }
    }
};

class UserInterfaceTest : public RegistrySandbox {
protected:
    void SetUp() override
    {
        library = LoadLibraryA(PLATFORM_TEST_COMPONENT);
        ASSERT_NE(library, nullptr);
    }
    void TearDown() override { FreeLibrary(library); }

    HMODULE library = nullptr;
    ScriptedUserInterface script;
    // Declared after script, so the script exists when it is installed and is destroyed only after
    // this guard.
    ScopedUserInterface installed{script};
};

} // namespace

TEST_F(UserInterfaceTest, MessageBoxesTakeScriptedAnswersThenSafeOnes)
{
    // One answer is queued for two boxes. The first takes IDYES; the second finds the queue empty
    // and gets the cautious IDNO. Its null caption is recorded as "Error".
    script.answerMessageBox(IDYES);
    EXPECT_EQ(MessageBoxW(someWindow(), u"Replace it?", u"Folivant", MB_YESNO | MB_ICONWARNING), IDYES);
    EXPECT_EQ(MessageBoxW(nullptr, u"Replace it?", nullptr, MB_YESNO), IDNO);
    ASSERT_EQ(script.messageBoxes().size(), 2u);
    const Platform::MessageBoxRecord& first = script.messageBoxes()[0];
    EXPECT_EQ(first.owner, someWindow());
    EXPECT_EQ(first.text, u"Replace it?");
    EXPECT_EQ(first.caption, u"Folivant");
    EXPECT_EQ(first.style, MB_YESNO | MB_ICONWARNING);
    EXPECT_EQ(script.messageBoxes()[1].caption, u"Error");

    const std::pair<UINT, int> safe[] = {{MB_OK, IDOK},           {MB_OKCANCEL, IDCANCEL}, {MB_ABORTRETRYIGNORE, IDABORT},
                                         {MB_YESNOCANCEL, IDCANCEL}, {MB_YESNO, IDNO},      {MB_RETRYCANCEL, IDCANCEL},
                                         {MB_CANCELTRYCONTINUE, IDCANCEL}};
    // The icon bits are added to show that the answer depends on the buttons alone.
    for (auto [style, answer] : safe)
        EXPECT_EQ(Platform::headlessAnswer(style | MB_ICONWARNING), answer) << style;
}

TEST_F(UserInterfaceTest, TheHeadlessServiceIsTheDefault)
{
    ScriptedUserInterface other;
    Platform::UserInterface* previous = Platform::setUserInterface(&other);
    EXPECT_EQ(previous, &script);
    EXPECT_EQ(&Platform::userInterface(), &other);
    // Null selects the built-in headless service, which is neither the script nor the other
    // object.
    Platform::setUserInterface(nullptr);
    Platform::UserInterface& headless = Platform::userInterface();
    EXPECT_NE(&headless, &other);
    // With nobody to show the box to, the headless service writes the caption and text to stderr,
    // which is captured to compare the exact line.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(nullptr, u"Nobody answers", u"Notice", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Notice: Nobody answers\n");
    RecordingDialog dialog;
    EXPECT_EQ(dialog.doModal(library, kTestDialog, nullptr), IDCANCEL) << "dialogs are cancelled";
    // The replaced service is put back by hand, so the fixture's guard finds the state it set up.
    Platform::setUserInterface(previous);
}

TEST_F(UserInterfaceTest, ADialogIsDrivenLikeAUser)
{
    // Control 1 is IDOK. Its click reads "secret" from field 10, sends the flagged close and, as
    // box 11 is checked by then, ends the dialog with 100.
    script.answerDialog({DialogAction::type(10, u"secret"), DialogAction::check(11, true), DialogAction::click(1)});
    RecordingDialog dialog;
    EXPECT_EQ(dialog.doModal(library, kTestDialog, someWindow()), 100);
    EXPECT_EQ(dialog.typed, u"secret");
    EXPECT_TRUE(dialog.closedWithFlag);
    EXPECT_EQ(dialog.messages.front(), WM_INITDIALOG);
    EXPECT_EQ(dialog.messages.back(), WM_DESTROY);
    EXPECT_EQ(dialog.window(), nullptr) << "the window is gone after the dialog";

    ASSERT_EQ(script.dialogs().size(), 1u);
    const Platform::DialogRecord& shown = script.dialogs()[0];
    EXPECT_EQ(shown.owner, someWindow());
    EXPECT_EQ(shown.templateId, kTestDialog);
    EXPECT_EQ(shown.caption, u"Set at start") << "what the dialog set up is what was shown";
    EXPECT_EQ(shown.actionsTaken, 3u);
    EXPECT_EQ(shown.result, 100);
    ASSERT_EQ(shown.controls.size(), 7u);
    EXPECT_EQ(shown.controls[1].id, 10);
    EXPECT_EQ(shown.controls[1].text, u"initial");
    EXPECT_FALSE(shown.controls[3].visible);
    EXPECT_FALSE(shown.controls[4].enabled);
    EXPECT_EQ(shown.controls[5].rect.left, 136);
}

TEST_F(UserInterfaceTest, HiddenAndDisabledControlsCannotBeUsed)
{
    // The first five actions aim at controls that cannot take them, such as typing into check box
    // 11 or checking text field 10, and are skipped without stopping the script. Field 10 keeps
    // "initial" and box 11 stays unchecked, so Return ends with IDOK and not with 100.
    script.answerDialog({DialogAction::click(12), DialogAction::click(13), DialogAction::type(11, u"no"),
                         DialogAction::check(10, true), DialogAction::click(99), DialogAction::pressKey(VK_RETURN)});
    RecordingDialog dialog;
    EXPECT_EQ(dialog.doModal(library, kTestDialog, nullptr), IDOK);
    EXPECT_EQ(dialog.typed, u"initial");
    EXPECT_EQ(script.dialogs()[0].actionsTaken, 1u) << "only the key reached the dialog";
    EXPECT_EQ(dialog.commands, std::vector<int>{IDOK}) << "Return left alone becomes OK";
}

TEST_F(UserInterfaceTest, EscapeAndTheCloseBoxCancel)
{
    // Each doModal call uses up one queued script, so Escape goes to the first dialog and the
    // close box to the second.
    script.answerDialog({DialogAction::pressKey(VK_ESCAPE)});
    script.answerDialog({DialogAction::close()});
    RecordingDialog escaped, closed;
    EXPECT_EQ(escaped.doModal(library, kTestDialog, nullptr), IDCANCEL);
    EXPECT_EQ(escaped.commands, std::vector<int>{IDCANCEL});
    EXPECT_EQ(closed.doModal(library, kTestDialog, nullptr), IDCANCEL);
    EXPECT_FALSE(closed.closedWithFlag);
    EXPECT_EQ(closed.commands, std::vector<int>{IDCANCEL}) << "an unhandled close becomes Cancel";
}

TEST_F(UserInterfaceTest, AScriptThatStopsEarlyIsCancelled)
{
    script.answerDialog({DialogAction::type(10, u"half")});
    RecordingDialog dialog;
    // The dialog claims to have handled WM_CLOSE but does not end itself. Running out of actions
    // must still finish it with IDCANCEL, or doModal would not return.
    dialog.handleClose = true;
    EXPECT_EQ(dialog.doModal(library, kTestDialog, nullptr), IDCANCEL);
    EXPECT_EQ(script.dialogs()[0].result, IDCANCEL);
    EXPECT_EQ(script.unusedAnswers(), 0u);
}

TEST_F(UserInterfaceTest, ADialogEndedAtItsStartIsNeverShown)
{
    // This script stays queued: the dialog ends with 7 during its initialisation, so no record is
    // made and one answer is left unused.
    script.answerDialog({DialogAction::click(1)});
    RecordingDialog dialog;
    dialog.endAtInit = true;
    EXPECT_EQ(dialog.doModal(library, kTestDialog, nullptr), 7);
    EXPECT_TRUE(script.dialogs().empty());
    EXPECT_EQ(script.unusedAnswers(), 1u);
}

TEST_F(UserInterfaceTest, WindowGeometryInClientAndScreenCoordinates)
{
    // Measures inside WM_INITDIALOG because the controls exist only while the dialog does, and
    // stores the results for checking afterwards. Ending there also means no script is needed.
    struct Geometry : Platform::ModalDialog {
        RECT okOnScreen{};
        POINT okInClient{};
        RECT moved{};
        INT_PTR onMessage(UINT message, WPARAM, LPARAM) override
        {
            if (message != WM_INITDIALOG)
                return FALSE;
            GetWindowRect(item(IDOK), &okOnScreen);
            okInClient = POINT{okOnScreen.left, okOnScreen.top};
            // GetWindowRect reports screen coordinates while MoveWindow expects the parent's
            // client coordinates. With the client area at (100, 50) on the screen, the button at
            // (236, 130) becomes (136, 80).
            ScreenToClient(window(), &okInClient);
            // The sum reduces to the button's left edge minus its width minus 10: 136 - 60 - 10 =
            // 66 in the client area, which is 166 on the screen.
            MoveWindow(item(IDOK), 2 * okInClient.x - okOnScreen.right + okOnScreen.left - okInClient.x - 10,
                       okInClient.y, 60, 24, FALSE);
            GetWindowRect(item(IDOK), &moved);
            ShowWindow(item(IDCANCEL), SW_HIDE);
            endDialog(0);
            return TRUE;
        }
    } dialog;
    dialog.doModal(library, kTestDialog, nullptr);
    EXPECT_EQ(dialog.okOnScreen.left, 100 + 136);
    EXPECT_EQ(dialog.okOnScreen.top, 50 + 80);
    EXPECT_EQ(dialog.okInClient.x, 136);
    EXPECT_EQ(dialog.moved.left, 100 + 136 - 60 - 10);
}

TEST_F(UserInterfaceTest, MissingTemplatesAndStaleWindows)
{
    // The error is reset first, so the code read below must come from the failed call.
    SetLastError(0);
    EXPECT_EQ(DialogBoxParamW(library, MAKEINTRESOURCEW(555), nullptr, nullptr, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // A template asked for by name fails in the same way as an unknown number.
    EXPECT_EQ(DialogBoxParamW(library, u"named", nullptr, nullptr, 0), -1);
    // No window was made for this handle. Each call must report failure through its return value
    // instead of following the handle as a pointer.
    HWND stale = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x99));
    EXPECT_FALSE(IsWindow(stale));
    EXPECT_FALSE(SetWindowTextW(stale, u"x"));
    EXPECT_EQ(GetDlgItem(stale, 1), nullptr);
    EXPECT_EQ(SendMessageW(stale, WM_CLOSE, 0, 0), 0);
}
