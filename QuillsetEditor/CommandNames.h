#ifndef QUILLSETEDITOR_COMMANDNAMES_H
#define QUILLSETEDITOR_COMMANDNAMES_H

#include "platform/com/Bstr.h"

// The host commands the component handles or enables, by name. The names
// are made once when the library is loaded and live until it is unloaded.
enum CommandName {
    kCommandNew,
    kCommandSave,
    kCommandSaveAs,
    kCommandDrumlinOpen,
    kCommandDrumlinSave,
    kCommandPrint,
    kCommandSaveMyViews,
    kCommandUpdateMyViews,
    kCommandRenameView,
    kCommandDeleteMyViews,
    kCommandDeleteAllMyViews,
    kCommandSnapshotTool,
    kCommandMarkups,
    kCommandMarkupTools,
    kCommandUndo,
    kCommandRedo,
    kCommandNameCount
};

// "NEW", "SAVE", ... "REDO"; the text stays the library's.
BSTR commandName(CommandName command);

#endif
