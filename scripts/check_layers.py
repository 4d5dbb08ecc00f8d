#!/usr/bin/env python3
"""Checks that every project include runs down the floors of the tree.

A folder may include its own files and those of the floors below it, never
those of its own floor's other folders or of a floor above. A folder the
floors below do not name is an error too, so that a new folder is given its
place before it is built on.

    scripts/check_layers.py [TREE]    check TREE (default: the tree this script is in)
    scripts/check_layers.py --self-test
"""

import os
import re
import sys
import tempfile

# Lowest first. A unit is a folder of the tree; the longest unit a path
# starts with is the one it belongs to.
FLOORS = [
    ["platform"],
    ["kvxcore", "pixlore"],
    ["kvx", "y2d", "QvUtil", "resources", "imaging"],
    ["kvxapp"],
    # The stand-in host: the interfaces it declares, below what implements them.
    ["host/interfaces"],
    ["host"],
    # The editing component.
    ["QuillsetEditor"],
    # The command line above the component.
    ["kvxhost"],
    ["tests"],
    ["bench", "fuzz"],
]

# Folders without sources of the system's layers.
IGNORED = {".git", ".ci", "build", "scripts", "cmake"}

SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def floor_map():
    floors = {}
    for number, units in enumerate(FLOORS):
        for unit in units:
            floors[unit] = number
    return floors


def unit_of(path, floors):
    """The unit a path of the tree belongs to, or None."""
    best = None
    for unit in floors:
        if path == unit or path.startswith(unit + "/"):
            if best is None or len(unit) > len(best):
                best = unit
    return best


def resolve(tree, source, included):
    """The tree path an include names: beside the including file first, as
    the compiler looks, then from the top of the tree; None for a header
    outside the tree (a system or generated one)."""
    here = os.path.dirname(source)
    for candidate in (os.path.join(here, included), included):
        normal = os.path.normpath(candidate)
        if not normal.startswith("..") and os.path.isfile(os.path.join(tree, normal)):
            return normal.replace(os.sep, "/")
    return None


def sources(tree):
    for root, folders, files in os.walk(tree):
        relative = os.path.relpath(root, tree)
        if relative == ".":
            folders[:] = [f for f in folders if f not in IGNORED and not f.startswith("build")]
        for name in files:
            if name.endswith(SOURCE_ENDINGS):
                path = os.path.normpath(os.path.join(relative, name)).replace(os.sep, "/")
                yield path


def check(tree):
    """The problems found, one text each."""
    floors = floor_map()
    problems = []
    for source in sorted(sources(tree)):
        if "/" not in source:
            problems.append(f"{source}: a source at the top of the tree has no floor")
            continue
        own = unit_of(source, floors)
        if own is None:
            problems.append(f"{source}: its folder has no floor in scripts/check_layers.py")
            continue
        with open(os.path.join(tree, source), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(tree, source, match.group(1))
                if target is None:
                    continue
                other = unit_of(target, floors)
                if other is None or other == own:
                    continue
                if floors[other] >= floors[own]:
                    where = "above" if floors[other] > floors[own] else "beside"
                    problems.append(f"{source}:{number}: includes {target}, from {other}/ {where} {own}/")
    return problems


def self_test():
    """The checker against small trees: one that keeps the floors, and one
    of each fault it must find."""
    cases = [
        ("down the floors", {"kvxhost/Main.cpp": '#include "host/viewer/Viewer.h"',
                             "host/viewer/Viewer.h": '#include "host/interfaces/Api.h"\n#include "kvxcore/A.h"',
                             "host/interfaces/Api.h": '#include "platform/com/Unknown.h"',
                             "kvxcore/A.h": '#include <vector>\n#include "B.h"', "kvxcore/B.h": "",
                             "platform/com/Unknown.h": ""}, []),
        ("up a floor", {"host/document/Doc.cpp": '#include "QuillsetEditor/raster/Raster.h"',
                        "QuillsetEditor/raster/Raster.h": ""}, ["host/document/Doc.cpp:1"]),
        ("beside on its floor", {"kvx/A.cpp": '\n#include "y2d/Stream.h"', "y2d/Stream.h": ""}, ["kvx/A.cpp:2"]),
        ("from the interfaces into the host", {"host/interfaces/Api.h": '#include "../viewer/Viewer.h"',
                                               "host/viewer/Viewer.h": ""}, ["host/interfaces/Api.h:1"]),
        ("a folder without a floor", {"newarea/A.cpp": '#include "kvxcore/A.h"', "kvxcore/A.h": ""},
         ["newarea/A.cpp:"]),
    ]
    failed = 0
    for name, files, expected in cases:
        with tempfile.TemporaryDirectory() as tree:
            for path, content in files.items():
                os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
                with open(os.path.join(tree, path), "w") as out:
                    out.write(content + "\n")
            found = check(tree)
        matched = len(found) == len(expected) and all(p.startswith(e) for p, e in zip(found, expected))
        if not matched:
            failed += 1
            print(f"self-test {name}: expected {expected}, found {found}")
    return failed


def main(arguments):
    if arguments[1:] == ["--self-test"]:
        return 1 if self_test() else 0
    if len(arguments) > 2:
        print(__doc__.strip())
        return 2
    tree = arguments[1] if len(arguments) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(os.path.abspath(tree))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the floors")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
