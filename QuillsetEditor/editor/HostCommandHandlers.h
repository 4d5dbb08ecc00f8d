#ifndef QUILLSETEDITOR_EDITOR_HOSTCOMMANDHANDLERS_H
#define QUILLSETEDITOR_EDITOR_HOSTCOMMANDHANDLERS_H

#include "host/interfaces/CommandHandlerMap.h"

class QuillsetEditorImp;

// Enters the editor's handler of each named host command into the host's
// table: a name already there gets the handler appended to its list.
HRESULT registerHostCommandHandlers(CommandHandlerMap* table);

// The editor the viewer is bound to, or null.
QuillsetEditorImp* getEditorFromViewer(IDispatch* viewer);

#endif
