#ifndef QUILLSETEDITOR_CAPTURE3DVIEW_H
#define QUILLSETEDITOR_CAPTURE3DVIEW_H

#include "platform/com/Dispatch.h"

// Captures the viewer's 3D view as a one-sheet package and drops it into
// the open document. Not built yet: answers E_NOTIMPL and leaves the
// handled flag and the document as they were.
HRESULT capture3DViewToMarkupSheet(IDispatch* viewer, VARIANT_BOOL* handled);

#endif
