#ifndef QUILLSETEDITOR_CAPTURE_MARKUPCAPTURE_H
#define QUILLSETEDITOR_CAPTURE_MARKUPCAPTURE_H

#include "platform/win/Window.h"

#include <string>

// The markup-tools capture's lookups: the host's grid window beside the
// presenter, and the name of the package made from it.
namespace MarkupCapture {

// The first descendant of the presenter window's grandparent, in the
// platform's order, whose text is exactly "Grid Control"; null when none.
HWND findGridControl(HWND presenter);
// The document's file name without folder and extension, with "_markup".
std::u16string packageStem(const std::u16string& sourcePath);

} // namespace MarkupCapture

#endif
