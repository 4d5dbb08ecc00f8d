#!/usr/bin/env python3
"""Writes the seed corpus of the y3dhandlers fuzz target: 3D streams built
byte by byte here, plain, deflated by the target, or deflated by zlib."""
import os
import struct
import sys
import zlib

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'corpus', 'y3dhandlers')
os.makedirs(out, exist_ok=True)


def floats(*values):
    return struct.pack('<%df' % len(values), *values)


colour = bytes([0x22, 0xF8, 0xD6, 0x34,      # geometry mask 0x34D6F8, three bytes
                0xE7, 0x03])                  # channels 0x3E7: diffuse..mirror, emission, gloss, index, env, bump
colour += bytes([0, 0x40, 0x80, 0xFF])        # diffuse as a colour
colour += bytes([4]) + b'wood'                # specular named
colour += bytes([0, 1, 2, 3])                 # mirror as a colour
colour += bytes([0, 9, 9, 9])                 # emission as a colour
colour += floats(12.5, 3.0)                   # gloss, index
colour += bytes([3]) + b'sky' + bytes([5]) + b'grain'
cut = bytes([0x2F]) + struct.pack('<i', 2) + floats(1, 0, 0, -1, 0, 1, 0, 2.5)
modelling = bytes([0x25]) + floats(*range(12))
texture = bytes([0x24]) + floats(*[0.5] * 12)
visibility = bytes([0x56, 0x81, 0x56, 0x00, 0x80, 0x34, 0x12, 0x01, 0x7B])
stream = colour + cut + modelling + texture + visibility

seeds = {
    'plain_bytewise': bytes([0, 0]) + stream,
    'plain_large_pieces': bytes([3, 255]) + stream,
    'deflated_by_target': bytes([1, 6]) + stream,
    'zlib_then_plain': bytes([2, 9]) + zlib.compress(colour + cut, 9) + visibility,
    'zlib_stored': bytes([2, 0]) + zlib.compress(stream, 0),
    'old_version_plane': bytes([4, 3]) + bytes([0x2F]) + floats(0, 0, 1, 5) + visibility,
    'hostile_plane_count': bytes([0, 4]) + bytes([0x2F]) + struct.pack('<I', 0xFFFFFFFF) + floats(1, 2, 3, 4),
    'large_plane_count': bytes([1, 200]) + bytes([0x2F]) + struct.pack('<I', 0x07FFFFFF) + floats(1, 2, 3, 4),
    'truncated_colour': bytes([0, 2]) + colour[:14],
    'broken_zlib': bytes([2, 1]) + bytes([0x78, 0x9C, 0xFF, 0xFF, 0x00, 0x12]),
    'names_only': bytes([0, 5, 0x22, 0x00, 0x80, 0x03, 0]) + bytes([255]) + b'n' * 255,
    'unknown_opcode': bytes([0, 7]) + visibility + bytes([0x3E, 1, 2, 3]),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
