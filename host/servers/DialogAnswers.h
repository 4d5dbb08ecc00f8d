#ifndef KVXHOST_SERVERS_DIALOGANSWERS_H
#define KVXHOST_SERVERS_DIALOGANSWERS_H

#include "platform/win/UserInterface.h"

#include <string>

namespace KVXHost {

// The user's part in the editor's two dialogs, scripted for the next
// dialog shown: the package-password dialog (template 209: edit field 196)
// and the warning with its check box (template 2069: check box 2071).
inline constexpr int kPasswordField = 196;
inline constexpr int kSuppressWarningBox = 2071;

void typePassword(Platform::ScriptedUserInterface& user, const std::u16string& password);
// Escape, as the user leaves the dialog.
void cancelPassword(Platform::ScriptedUserInterface& user);
void confirmWarning(Platform::ScriptedUserInterface& user, bool suppressFromNowOn);
void cancelWarning(Platform::ScriptedUserInterface& user);

} // namespace KVXHost

#endif
