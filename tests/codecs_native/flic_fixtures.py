#!/usr/bin/python3
"""Makes the FLI and FLC fixtures of the native codec tests in a folder.

Run with Debian's Python (PIL). No tool writes FLIC files, so each chunk
kind is put together byte by byte here; PIL decodes every file, and its
first frame, as RGB, is written next to it as NAME.ppm for the tests to
compare with.
"""
import os
import struct
import sys

from PIL import Image

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
W, H = 13, 7  # odd: literal and run chunks get odd lengths, padded to even
# Pixels use only the entries every palette sets: PIL starts from a gray ramp.


def chunk(kind, data, pad=True):
    """A chunk whose size counts a padding byte after odd data."""
    padding = b"\0" if pad and len(data) % 2 else b""
    return struct.pack("<IH", 6 + len(data) + len(padding), kind) + data + padding


def frame(*chunks):
    body = b"".join(chunks)
    return struct.pack("<IHH8x", 16 + len(body), 0xF1FA, len(chunks)) + body


def flic(name, magic, frames, before=b"", frame_count=None, width=W, height=H):
    body = before + b"".join(frames)
    header = struct.pack("<IHHHHHH", 128 + len(body), magic, frame_count or len(frames), width, height, 8, 0)
    header += b"\0" * (128 - len(header))
    with open(os.path.join(out, name), "wb") as f:
        f.write(header + body)
    try:
        with Image.open(os.path.join(out, name)) as im:
            im.convert("RGB").save(os.path.join(out, name + ".ppm"))
    except Exception:
        pass


def palette6():
    # Two packets: entries 0 to 15, then after a skip of 4 entries 20 to 22.
    data = struct.pack("<H", 2) + bytes([0, 16])
    data += b"".join(bytes([i * 4 % 64, 63 - i * 3, (i * 7) % 64]) for i in range(16))
    data += bytes([4, 3]) + bytes([63, 0, 31, 1, 2, 3, 10, 20, 30])
    return chunk(11, data)


def palette8():
    # Count 0 stands for 256 entries.
    data = struct.pack("<HBB", 1, 0, 0) + b"".join(bytes([i, 255 - i, (i * 5) % 256]) for i in range(256))
    return chunk(4, data)


def byte_run(width=W, height=H):
    rows = b""
    for y in range(height):
        row = bytes([3])
        # -3: three literal bytes; 5: one byte five times; the rest literal.
        row += bytes([256 - 3, y, y + 1, y + 2]) + bytes([5, 8 + y])
        rest = width - 8
        row += bytes([256 - rest]) + bytes((x * 3 + y) % 16 for x in range(rest))
        rows += row
    return chunk(15, rows)


def literal():
    return chunk(16, bytes((x + 2 * y) % 16 for y in range(H) for x in range(W)))


def byte_delta():
    # From row 2, two lines: a copy and a fill of -5; then -128 on a wide picture.
    data = struct.pack("<HH", 2, 2)
    data += bytes([2, 1, 3, 7, 8, 9, 2, 256 - 5, 4])
    data += bytes([1, 0, 256 - 13, 6])
    return chunk(12, data)


def word_delta():
    # Line 1: skip 2 rows, set the last pixel, then two packets (a copy of
    # two words, a fill of three words). Line 2: one packet of one word.
    data = struct.pack("<H", 2)
    data += struct.pack("<HHH", 0x10000 - 2, 0x8000 | 21, 2)
    data += bytes([1, 2, 5, 6, 7, 8]) + bytes([1, 256 - 3, 17, 18])
    data += struct.pack("<H", 1) + bytes([3, 1, 19, 20])
    return chunk(7, data)


flic("brun_pal6.fli", 0xAF11, [frame(palette6(), byte_run())])
flic("brun_pal8.flc", 0xAF12, [frame(palette8(), byte_run())])
flic("literal_then_delta.flc", 0xAF12, [frame(palette8(), literal(), byte_delta())])
flic("black_word_delta.flc", 0xAF12, [frame(palette8(), literal(), chunk(13, b""), word_delta())])
flic("two_frames.fli", 0xAF11, [frame(palette6(), literal()), frame(chunk(13, b""))])
flic("unknown_chunk.flc", 0xAF12, [frame(palette8(), chunk(18, b"\x01\x02\x03"), byte_run())])
wide = struct.pack("<HH", 0, 1) + bytes([1, 0, 128, 9])
flic("fill128.flc", 0xAF12, [frame(palette8(), chunk(12, wide))], width=131, height=1)
