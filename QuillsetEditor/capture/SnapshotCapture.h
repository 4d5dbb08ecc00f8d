#ifndef QUILLSETEDITOR_CAPTURE_SNAPSHOTCAPTURE_H
#define QUILLSETEDITOR_CAPTURE_SNAPSHOTCAPTURE_H

#include "QuillsetEditor/capture/SnapshotGeometry.h"
#include "platform/com/ComTypes.h"

#include <string>

class QuillsetEditor;

// The snapshot toolbar's capture, from the selection on the screen to the
// sheet in the document.
namespace SnapshotCapture {

// S_OK for a depth of 16 bits or more; S_FALSE with the number of colours
// the warning names for 15 bits or less; E_FAIL for no depth.
HRESULT checkColourDepth(LONG& colours);

// Creates "Snapshot N.tif" in the folder exclusively, N the first number
// from the process's counter up to 9998 whose file could be made; the
// counter goes on after it. The section name is "Snapshot N".
HRESULT reserveSnapshotFile(const std::u16string& folder, std::u16string& path, std::u16string& sectionName);

// Copies the selection's area of the screen into a new snapshot file in
// the temporary folder, at the configured or the display's density.
HRESULT captureToFile(const SnapshotGeometry::Selection& selection, std::u16string& path,
                      std::u16string& sectionName);

// Drops the snapshot after the named section; the file is removed once the
// drop succeeded and kept otherwise.
HRESULT dropSnapshot(QuillsetEditor& editor, const std::u16string& insertAfter, const std::u16string& path,
                     const std::u16string& sectionName);

} // namespace SnapshotCapture

#endif
