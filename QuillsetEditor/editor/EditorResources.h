#ifndef QUILLSETEDITOR_EDITOR_EDITORRESOURCES_H
#define QUILLSETEDITOR_EDITOR_EDITORRESOURCES_H

#include "platform/win/WinTypes.h"

#include <string>

// The localized resource library the editor's texts and dialog templates
// come from; the module loads it when the component is attached.
HINSTANCE editorResourceModule();
// Returns the module used before; the caller keeps both loaded.
HINSTANCE setEditorResourceModule(HINSTANCE module);

// String id of the resource library; empty when it has none.
std::u16string editorString(UINT id);

// The application's name (string 261), the caption of the editor's boxes.
inline std::u16string applicationName()
{
    return editorString(261);
}

#endif
