#!/usr/bin/env python3
"""Checks that every include inside a subsystem split into family folders
(y2d/, kvxcore/) runs to its own folder or a lower floor, but for the ties
the floors name. Prints the folders with their file and line counts; exits
1 on an include that runs up, or on a folder the floors do not name.

    scripts/family-floors.py SUBSYSTEM [REPOSITORY]
"""
import os
import re
import sys

# Lowest first; folders on one floor do not include each other.
Y2D_FLOORS = [
    ["stream"],
    ["values"],
    ["compression"],
    ["attributes"],
    ["patterns", "nodes", "blocks", "drawables"],
    ["info", "text"],
    ["settings"],
    ["rendition"],
    ["factory"],
]

# The stream holds its renditions, its file name, its definition lists and
# its block directory, makes its coders and writes the pending drawable.
Y2D_TIES = {
    "stream/Stream.h": {
        "rendition/AttributeState.h",
        "values/StreamString.h",
        "attributes/Layer.h",
        "nodes/NodeList.h",
        "patterns/DashPatternList.h",
        "blocks/Directory.h",
    },
    "stream/Stream.cpp": {"compression/Compressor.h", "drawables/Drawable.h"},
    "stream/StreamCompression.cpp": {"compression/LZCoder.h", "compression/ZlibCoder.h"},
    "stream/StreamBlocks.cpp": {"blocks/Directory.h"},
}

# posix/ implements what the floors below it declare.
KVXCORE_FLOORS = [
    ["base"],
    ["strings", "threads"],
    ["containers"],
    ["files"],
    ["streams"],
    ["zip"],
    ["posix"],
]

SUBSYSTEMS = {
    "y2d": (Y2D_FLOORS, Y2D_TIES),
    "kvxcore": (KVXCORE_FLOORS, {}),
}


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[1] not in SUBSYSTEMS:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    subsystem = sys.argv[1]
    FLOORS, TIES = SUBSYSTEMS[subsystem]
    INCLUDE = re.compile(r'^\s*#\s*include\s+"' + subsystem + r'/([^"]+)"', re.M)
    root = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..")
    top = os.path.join(root, subsystem)
    floor = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}
    faults = []
    counts = {}
    for folder in sorted(os.listdir(top)):
        path = os.path.join(top, folder)
        if not os.path.isdir(path):
            continue
        if folder not in floor:
            faults.append(f"{subsystem}/{folder}/ stands on no floor")
            continue
        files = lines = 0
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(path, name), encoding="utf-8") as source:
                text = source.read()
            files += 1
            lines += text.count("\n")
            here = f"{folder}/{name}"
            for target in INCLUDE.findall(text):
                there = target.split("/")[0]
                if there == target:
                    faults.append(f"{subsystem}/{here}: {subsystem}/{target} is in no folder")
                elif there not in floor:
                    faults.append(f"{subsystem}/{here}: {subsystem}/{target} stands on no floor")
                elif floor[there] > floor[folder] or (floor[there] == floor[folder] and there != folder):
                    if target not in TIES.get(here, ()):
                        faults.append(f"{subsystem}/{here}: includes {subsystem}/{target} from above")
        counts[folder] = (files, lines)
    for level, folders in enumerate(FLOORS, 1):
        for folder in folders:
            files, lines = counts.get(folder, (0, 0))
            print(f"{level}  {subsystem}/{folder + '/':14} {files:3} files {lines:6} lines")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
