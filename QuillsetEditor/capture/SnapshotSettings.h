#ifndef QUILLSETEDITOR_CAPTURE_SNAPSHOTSETTINGS_H
#define QUILLSETEDITOR_CAPTURE_SNAPSHOTSETTINGS_H

#include "platform/win/WinTypes.h"

#include <string>

// The snapshot tool's settings below the user's preferences, subkey
// "SnapshotTool": the last frame and the configured pixel density.
namespace SnapshotSettings {

// The frame kept from the last use; a system error code when the key or one
// of "Left", "Top", "Right" and "Bottom" is missing (the frame is then left).
LONG loadFrame(RECT& frame);
// Writes the four values in order, stopping at the first failure.
LONG saveFrame(const RECT& frame);

// The density unit of a "PixelDensityUnits" name, compared without regard
// to case: 2 per inch, 1 per centimetre, -1 for a name outside the table.
int densityUnitFromName(const std::u16string& name);

} // namespace SnapshotSettings

#endif
