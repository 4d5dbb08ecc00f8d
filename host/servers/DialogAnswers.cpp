/*
 * Scripts how a user answers the password and warning dialogs, handing each answer to the scripted
 * user interface as a list of dialog actions.
 */
#include "host/servers/DialogAnswers.h"

namespace KVXHost {

using Platform::DialogAction;

void typePassword(Platform::ScriptedUserInterface& user, const std::u16string& password)
{
    user.answerDialog({DialogAction::type(kPasswordField, password), DialogAction::click(IDOK)});
}

void cancelPassword(Platform::ScriptedUserInterface& user)
{
    user.answerDialog({DialogAction::pressKey(VK_ESCAPE)});
}

void confirmWarning(Platform::ScriptedUserInterface& user, bool suppressFromNowOn)
{
    // The box comes before OK in the list so that the choice is in place when the dialog is
    // accepted.
    user.answerDialog({DialogAction::check(kSuppressWarningBox, suppressFromNowOn), DialogAction::click(IDOK)});
}

void cancelWarning(Platform::ScriptedUserInterface& user)
{
    user.answerDialog({DialogAction::click(IDCANCEL)});
}

} // namespace KVXHost
