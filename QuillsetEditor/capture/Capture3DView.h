#ifndef QUILLSETEDITOR_CAPTURE_CAPTURE3DVIEW_H
#define QUILLSETEDITOR_CAPTURE_CAPTURE3DVIEW_H

#include "platform/com/Dispatch.h"

// The markup-tools capture: photographs the host's "Grid Control" window
// beside the viewer's presenter, turns it into a one-sheet package named
// after the document with "_markup", drops it as the sheet "3D Markup" and
// shows it. Sets handled when it took care of the command.
HRESULT capture3DViewToMarkupSheet(IDispatch* viewer, VARIANT_BOOL* handled);

#endif
