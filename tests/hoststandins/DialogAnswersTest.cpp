// The scripted answers to the editor's two dialogs fit the dialogs as the
// localized resource library lays them out.
#include "StandInTestSupport.h"

#include "host/servers/DialogAnswers.h"
#include "platform/win/Library.h"

namespace {

// What the procedure read from the dialog at the moment OK was pressed. Leaving by Cancel writes
// nothing here, so the defaults remain.
struct Outcome {
    std::u16string typed;
    bool checked = false;
};

// A dialog procedure doing the least the editor's own dialogs do.
INT_PTR answerProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // The Outcome pointer arrives in lParam with this message alone, so it is parked in the
        // dialog's own user slot, where the later WM_COMMAND finds it again.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    auto* outcome = reinterpret_cast<Outcome*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (LOWORD(wParam) == IDOK) {
        // 64 counts characters with the terminator, so a longer entry would be cut to 63.
        OLECHAR text[64] = {};
        GetDlgItemTextW(dialog, KVXHost::kPasswordField, text, 64);
        outcome->typed = text;
        outcome->checked = IsDlgButtonChecked(dialog, KVXHost::kSuppressWarningBox) == BST_CHECKED;
        // The 1 here and the 2 for Cancel are what DialogBoxParamW returns, and so what show()
        // hands to the tests.
        EndDialog(dialog, 1);
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 2);
        return TRUE;
    }
    return FALSE;
}

class DialogAnswersTest : public StandInTest {
protected:
    void SetUp() override
    {
        std::u16string path = wideOf(QUILLSET_RESOURCE_LIBRARY);
        resources = LoadLibraryW(path.c_str());
        ASSERT_NE(resources, nullptr);
    }
    void TearDown() override { FreeLibrary(resources); }

    // Runs the dialog modally and returns after EndDialog, so the outcome can be a local of the
    // test. The answers have to be queued in the scoped user interface beforehand, as nobody is
    // there to press a button.
    INT_PTR show(UINT templateId, Outcome& outcome)
    {
        return DialogBoxParamW(resources, MAKEINTRESOURCEW(templateId), nullptr, &answerProcedure,
                               reinterpret_cast<LPARAM>(&outcome));
    }

    HMODULE resources = nullptr;
    Platform::ScriptedUserInterface user;
};

} // namespace

TEST_F(DialogAnswersTest, ThePasswordIsTypedOrTheDialogLeft)
{
    Platform::ScopedUserInterface scope(user);
    KVXHost::typePassword(user, u"op3n sesame");
    KVXHost::cancelPassword(user);
    Outcome typed, left;
    EXPECT_EQ(show(209, typed), 1);
    EXPECT_EQ(typed.typed, u"op3n sesame");
    // The scripted answers are used up in the order they were queued: the typed password went to
    // the first dialog, the cancel goes to this one.
    EXPECT_EQ(show(209, left), 2);
    ASSERT_EQ(user.dialogs().size(), 2u);
    EXPECT_EQ(user.dialogs()[0].actionsTaken, 2u) << "both actions fitted the dialog";
    EXPECT_EQ(user.unusedAnswers(), 0u);
}

TEST_F(DialogAnswersTest, TheWarningIsConfirmedWithOrWithoutItsBoxOrCancelled)
{
    Platform::ScopedUserInterface scope(user);
    KVXHost::confirmWarning(user, true);
    // The same template is shown with its box left alone, so the checked state read below comes
    // from this answer and not from the one before.
    KVXHost::confirmWarning(user, false);
    KVXHost::cancelWarning(user);
    Outcome suppressed, plain, cancelled;
    EXPECT_EQ(show(2069, suppressed), 1);
    EXPECT_TRUE(suppressed.checked);
    EXPECT_EQ(show(2069, plain), 1);
    EXPECT_FALSE(plain.checked);
    EXPECT_EQ(show(2069, cancelled), 2);
    ASSERT_EQ(user.dialogs().size(), 3u);
    EXPECT_EQ(user.dialogs()[0].actionsTaken, 2u);
}
