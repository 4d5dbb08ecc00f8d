// The English resources of the editor and the capture tools: its string
// table and dialog descriptions, by the ids the component asks for.
#include "platform/win/Resources.h"
#include "platform/win/Window.h"

namespace {

using Platform::ResourceControl;
using Platform::ResourceDialog;
using Platform::ResourceString;
using Platform::ResourceTable;

// Keeps the texts, control lists and dialogs in constant arrays, joins them by pointer and count
// in one table, and hands that table out through an exported function. Some texts are format
// strings whose arguments must match: 864 takes one %s, 1324 two %d and 32902 one %d. Text 1373
// starts with a space so that a name can stand before it, and 269 is a file filter made of
// description and pattern pairs split by bars.
const ResourceString kStrings[] = {
    {261, u"Folivant"},
    {263, u"Incorrect Password"},
    {264, u"The password you entered is not correct. Please enter it again."},
    {268, u"Save As"},
    {269, u"KVX Packages (*.kvx)|*.kvx|All Files (*.*)|*.*|"},
    {864, u"The document \"%s\" was made by an earlier version. Saving it upgrades it to the current package "
          u"format, which earlier versions cannot open.\n\nDo you want to continue?"},
    {865, u"Suppress KVX Upgrade Warning"},
    {866, u"Suppress History Warning"},
    {942, u"Untitled"},
    {994, u"/Quorvex/"},
    {1020, u"You do not have permission to save in this location. Please choose another folder."},
    {1021, u"Documents cannot be saved in the symbol catalog folder. Please choose another location."},
    {1022, u"Saving this document adds a record of its conversion to its edit history.\n\nDo you want to continue?"},
    {1101, u"The file name is not valid. Please enter another name."},
    {1229, u"Sheet"},
    {1300, u"A sheet with this name already exists."},
    {1323, u"The width and the height must be greater than zero."},
    {1324, u"The capture cannot be larger than the screen (%d x %d pixels)."},
    {1326, u"Snapshot"},
    {1327, u"Snapshot Tool"},
    {1373, u" already exists.\nDo you want to replace it?"},
    {2072, u"The folder does not exist. Please choose another folder."},
    {2073, u"The network location cannot be reached. Please check the connection or choose another folder."},
    {32902, u"The display shows only %d colors. Set it to at least 65536 colors to take a snapshot."},
};

// Stands in for an id on a label with fixed text, such as the password prompt. The warning's
// message is empty here and has its own id, 2070, by which it can be reached.
const uint32_t kStatic = 0xFFFF;
const uint32_t kShown = WS_CHILD | WS_VISIBLE;
// WS_TABSTOP lets the Tab key reach the control; labels go without it.
const uint32_t kInput = WS_CHILD | WS_VISIBLE | WS_TABSTOP;

// The warning with a check box that suppresses it. OK and Cancel share one
// place: with Cancel shown the code moves OK one button width to the left,
// without it Cancel is hidden.
const ResourceControl kWarningControls[] = {
    {2070, Platform::kControlStatic, kShown, 12, 12, 336, 72, u""},
    {2071, Platform::kControlCheckBox, kInput, 12, 92, 336, 20, u"Do not show this message again"},
    {1, Platform::kControlDefaultButton, kInput, 276, 124, 72, 24, u"OK"},
    {2, Platform::kControlButton, kInput, 276, 124, 72, 24, u"Cancel"},
};

// Ids 1 and 2 are IDOK and IDCANCEL. Cancel ends at 236 + 72 = 308, which leaves the same margin
// of 12 in the 320 wide dialog as on the left.
const ResourceControl kPasswordControls[] = {
    {kStatic, Platform::kControlStatic, kShown, 12, 12, 296, 36,
     u"This package is protected by a password. Enter the password to open it:"},
    {196, Platform::kControlEdit, kInput | ES_PASSWORD, 12, 52, 296, 22, u""},
    {1, Platform::kControlDefaultButton, kInput, 156, 88, 72, 24, u"OK"},
    {2, Platform::kControlButton, kInput, 236, 88, 72, 24, u"Cancel"},
};

// The counts are taken from the arrays, so a control added above needs no change here.
const ResourceDialog kDialogs[] = {
    {209, 0, 200, 200, 320, 124, u"Package Password", kPasswordControls,
     sizeof kPasswordControls / sizeof kPasswordControls[0]},
    {2069, 0, 200, 200, 360, 160, u"", kWarningControls, sizeof kWarningControls / sizeof kWarningControls[0]},
};

const ResourceTable kTable = {
    Platform::kResourceTableMagic, Platform::kResourceTableVersion, kStrings, sizeof kStrings / sizeof kStrings[0],
    kDialogs, sizeof kDialogs / sizeof kDialogs[0],
};

} // namespace

// The result points to static data, so the caller must not free it.
extern "C" const Platform::ResourceTable* PlatformResourceTable()
{
    return &kTable;
}
