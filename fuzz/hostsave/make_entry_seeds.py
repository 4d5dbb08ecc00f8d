#!/usr/bin/env python3
# Turns packages into seeds of the entry form the save fuzz target zips
# itself: a flags byte (1 encrypt under "fuzz", 2 store), then for each entry
# its name, byte 1, its bytes and byte 0.
#   python3 make_entry_seeds.py FLAGS OUT PACKAGE [PASSWORD]
# (the seeds entries-* of fuzz/corpus/hostsave were made so)
import sys
import zipfile

flags, out, package = int(sys.argv[1]), sys.argv[2], sys.argv[3]
password = sys.argv[4].encode() if len(sys.argv) > 4 else None
z = zipfile.ZipFile(package)
seed = bytes([flags])
for info in z.infolist():
    seed += info.filename.encode("utf-8", "surrogateescape") + b"\x01" + z.read(info, pwd=password) + b"\x00"
open(out, "wb").write(seed)
