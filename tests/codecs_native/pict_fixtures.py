#!/usr/bin/python3
"""Makes the PICT fixtures of the native codec tests in a folder.

Run with Debian's Python (PIL). Files come from ImageMagick (direct 32-bit
pixel maps, 8-bit packed pixel maps) and netpbm's ppmtopict (8-bit packed
pixel maps), narrow and wide enough for two-byte row counts. The opcodes and
pixel kinds no tool writes (bitmaps, which ImageMagick does not draw either, 2- and 4-bit maps, 16-bit and
alpha direct pixels, regions, transfer modes, odd offsets, scaled or vector
only pictures) are built here byte by byte.
"""
import shutil
import struct

from PIL import Image

from fixture_folder import out, path, run  # noqa: F401


def picture(width, height, rgb):
    image = Image.new("RGB", (width, height))
    image.putdata([rgb(x, y) for y in range(height) for x in range(width)])
    return image


colours = picture(61, 43, lambda x, y: ((x * 7) % 256, (y * 11) % 256, ((x + y) * 5) % 256))
colours.save(path("src.ppm"))
colours.quantize(200).convert("RGB").save(path("src256.ppm"))
wide = picture(300, 40, lambda x, y: ((x * 3) % 256, (y * 13) % 256, (x * y) % 256))
wide.save(path("wide.ppm"))
wide.quantize(100).convert("RGB").save(path("wide256.ppm"))
# Long runs and short ones, so rows pack in both kinds of run.
runs = picture(97, 21, lambda x, y: (255, 0, 0) if x < 40 else ((x * 9) % 256, y * 12, 7))
runs.save(path("runs.ppm"))
runs.quantize(50).convert("RGB").save(path("runs256.ppm"))

if shutil.which("convert"):
    run("convert src.ppm PICT:im_rgb.pict")
    run("convert wide.ppm PICT:im_wide.pict")
    run("convert runs.ppm PICT:im_runs.pict")
    run("convert src256.ppm -type Palette PICT:im_palette.pict")
    run("convert wide256.ppm -type Palette PICT:im_palette_wide.pict")
    run("convert runs256.ppm -type Palette PICT:im_palette_runs.pict")
    # Widths about where ImageMagick's and QuickDraw's rules for a one-byte
    # row count part: RGB rows of 3 x width bytes, opaque RGBA rows of 4 x width
    # and indexed rows of width bytes, against 250 row bytes.
    for width in (63, 64, 66, 67, 84):
        picture(width, 5, lambda x, y: ((x * 7 + y) % 256, (y * 11 + x * x) % 256, ((x + y) * 5) % 256)).save(
            path("w%d.ppm" % width))
        run("convert w%d.ppm PICT:im_rgb_%d.pict" % (width, width))
    for width in (50, 51, 62, 63):
        opaque = picture(width, 5, lambda x, y: ((x * 5) % 256, (y * 23 + x) % 256, (x * y) % 256)).convert("RGBA")
        opaque.save(path("a%d.png" % width))
        run("convert a%d.png PICT:im_rgba_%d.pict" % (width, width))
    picture(220, 5, lambda x, y: (x % 3 * 120, y * 50, 0)).save(path("p220.ppm"))
    run("convert p220.ppm -type Palette PICT:im_palette_220.pict")
if shutil.which("ppmtopict"):
    run("ppmtopict src256.ppm > nb_palette.pict")
    run("ppmtopict wide256.ppm > nb_wide.pict")
    run("ppmtopict runs256.ppm > nb_runs.pict")


# Hand-built pictures.
def be16(*values):
    return b"".join(struct.pack(">H", v & 0xFFFF) for v in values)


def rect(top, left, bottom, right):
    return be16(top, left, bottom, right)


def packbits(row):
    """PackBits runs of a row of bytes: repeats of 3 or more, literals else."""
    data, at = bytearray(), 0
    while at < len(row):
        run_end = at
        while run_end < len(row) and row[run_end] == row[at] and run_end - at < 128:
            run_end += 1
        if run_end - at >= 3:
            data += bytes([257 - (run_end - at), row[at]])
            at = run_end
            continue
        start = at
        while at < len(row) and at - start < 128:
            if at + 2 < len(row) and row[at] == row[at + 1] == row[at + 2]:
                break
            at += 1
        data += bytes([at - start - 1]) + bytes(row[start:at])
    return bytes(data)


def packed_rows(rows, row_bytes):
    data = bytearray()
    for row in rows:
        packed = packbits(row)
        data += (be16(len(packed)) if row_bytes > 250 else bytes([len(packed)])) + packed
    return bytes(data)


def v2(frame, body):
    """A version 2 picture: header, the frame, version and header opcodes, body, end."""
    data = bytes(512) + be16(0) + rect(*frame) + be16(0x0011, 0x02FF, 0x0C00) + bytes(24) + body
    if len(data) % 2:
        data += b"\0"
    return data + be16(0x00FF)


def v1(frame, body):
    return bytes(512) + be16(0) + rect(*frame) + b"\x11\x01" + body + b"\xff"


def pixmap_record(bounds, pixel_size, pixel_type=0, components=1, component_size=None):
    component_size = pixel_size if component_size is None else component_size
    return (rect(*bounds) + be16(0, 0) + struct.pack(">III", 0, 0x480000, 0x480000) +
            be16(pixel_type, pixel_size, components, component_size) + struct.pack(">III", 0, 0, 0))


def colour_table(entries, device=False):
    data = struct.pack(">I", 0) + be16(0x8000 if device else 0, len(entries) - 1)
    for index, (r, g, b) in enumerate(entries):
        data += be16(index, r, g, b)
    return data


def indexed_map(bounds, pixel_size, table, rows, source=None, destination=None, mode=0, region=False, stored=False):
    """Opcode 0x98 (0x99 with a region, 0x90 unpacked) of an indexed pixel map."""
    width = bounds[3] - bounds[1]
    row_bytes = (width * pixel_size + 7) // 8
    row_bytes += row_bytes % 2
    source = source or bounds
    destination = destination or bounds
    opcode = (0x90 if stored else 0x98) | (1 if region else 0)
    data = be16(opcode, 0x8000 | row_bytes) + pixmap_record(bounds, pixel_size) + colour_table(table)
    data += rect(*source) + rect(*destination) + be16(mode)
    if region:
        data += be16(10) + rect(*bounds)
    packed = [bytes(row) + bytes(row_bytes - len(row)) for row in rows]
    if stored or row_bytes < 8:
        data += b"".join(packed)
    else:
        data += packed_rows(packed, row_bytes)
    return data


def direct_bits(bounds, pixel_size, components, rows, mode=0, destination=None):
    """Opcode 0x9A; rows hold the unpacked row bytes (component planes for 32 bits)."""
    width = bounds[3] - bounds[1]
    row_bytes = width * pixel_size // 8
    data = be16(0x009A) + struct.pack(">I", 0xFF) + be16(0x8000 | row_bytes)
    data += pixmap_record(bounds, pixel_size, 16, components, 5 if pixel_size == 16 else 8)
    data += rect(*bounds) + rect(*(destination or bounds)) + be16(mode)
    if pixel_size == 16:
        rows = [bytes(row) for row in rows]
        data += b"".join(
            (be16(len(p)) if row_bytes > 250 else bytes([len(p)])) + p for p in (packbits16(row) for row in rows))
    else:
        data += packed_rows([bytes(row) for row in rows], row_bytes)
    return data


def packbits16(row):
    """Literal runs of 2-byte units."""
    data, units = bytearray(), [row[i:i + 2] for i in range(0, len(row), 2)]
    for at in range(0, len(units), 128):
        chunk = units[at:at + 128]
        data += bytes([len(chunk) - 1]) + b"".join(chunk)
    return bytes(data)


def save(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


grey4 = [(0xFFFF, 0xFFFF, 0xFFFF), (0xAAAA, 0x5555, 0x0000), (0x5555, 0x0000, 0xAAAA), (0, 0, 0)]
frame = (0, 0, 6, 10)
bounds = frame

# 8-bit indexes 0..3 in a checked pattern, through a region opcode.
rows8 = [[(x + y) % 4 for x in range(10)] for y in range(6)]
save("indexed8.pict", v2(frame, indexed_map(bounds, 8, grey4, rows8, region=True)))
# 2- and 4-bit maps: the same indexes packed.
def pack_small(row, size):
    per = 8 // size
    data = bytearray((len(row) * size + 7) // 8)
    for x, value in enumerate(row):
        data[x // per] |= value << (8 - size * (x % per + 1))
    return data
save("indexed2.pict", v2(frame, indexed_map(bounds, 2, grey4, [pack_small(r, 2) for r in rows8])))
save("indexed4.pict", v2(frame, indexed_map(bounds, 4, grey4, [pack_small(r, 4) for r in rows8])))

# Version 1 bitmaps: a stored one of 2 row bytes and a packed one of 8.
def bitmap(opcode, bounds, rows, row_bytes):
    data = bytes([opcode]) + be16(row_bytes) + rect(*bounds) + rect(*bounds) + rect(*bounds) + be16(0)
    padded = [bytes(r) + bytes(row_bytes - len(r)) for r in rows]
    if opcode == 0x98 and row_bytes >= 8:
        data += b"".join(bytes([len(packbits(r))]) + packbits(r) for r in padded)
    else:
        data += b"".join(padded)
    return data
bits = [[0b10110000 ^ (y * 0x11 & 0xFF), 0b01000000] for y in range(5)]
save("bitmap_v1.pict", v1((0, 0, 5, 10), bitmap(0x90, (0, 0, 5, 10), bits, 2)))
wide_bits = [[(x * 37 + y * 11) & 0xFF for x in range(8)] for y in range(4)]
save("bitmap_v1_packed.pict", v1((0, 0, 4, 64), bitmap(0x98, (0, 0, 4, 64), wide_bits, 8)))
# Opcode 0x90 keeps rows of 8 and more bytes unpacked.
save("bitmap_v1_stored_wide.pict", v1((0, 0, 4, 64), bitmap(0x90, (0, 0, 4, 64), wide_bits, 8)))

# 16-bit direct pixels: 0x7FFF white, then primaries.
pixels16 = [0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x0000, 0x4210]
save("direct16.pict", v2((0, 0, 1, 6), direct_bits((0, 0, 1, 6), 16, 3, [b"".join(be16(p) for p in pixels16)])))
# 32-bit direct pixels with alpha: planes alpha, red, green, blue.
argb = [bytes([9] * 4) + bytes([10, 20, 30, 40]) + bytes([50, 60, 70, 80]) + bytes([90, 100, 110, 120])]
save("direct32_alpha.pict", v2((0, 0, 1, 4), direct_bits((0, 0, 1, 4), 32, 4, argb)))
# Two pixel maps: RGB output, the second drawn over the first's right half.
half = (0, 5, 6, 10)
save("two_maps.pict", v2(frame, indexed_map(bounds, 8, grey4, rows8) +
                         indexed_map(half, 8, grey4, [[3] * 5 for _ in range(6)])))

# Transfer modes: white and black and grey drawn over a base of the four colours.
base = [[x % 4 for x in range(8)] for _ in range(1)]
over = [[0, 3, 1, 2, 0, 3, 1, 2]]
for mode in (1, 2, 3, 4, 5, 6, 7, 32, 33, 34, 35, 36, 37, 38, 39, 8):
    body = indexed_map((0, 0, 1, 8), 8, grey4, base) + be16(0x001F, 0x8000, 0x8000, 0x8000)
    body += indexed_map((0, 0, 1, 8), 8, grey4, over, mode=mode)
    save("mode%d.pict" % mode, v2((0, 0, 1, 8), body))

# Opcodes the walk must step over: 0x0180 skips 3 bytes, 0x0200 skips 4,
# a comment of odd length leaves the next opcode at an odd offset, a long
# comment, a polygon, a region and a colour.
skips = be16(0x0180) + b"\xee" * 3 + b"\0" + be16(0x0200) + b"\xee" * 4 + be16(0x00A1, 5, 3) + b"\xee\xee\xee"
skips += b"\xee" + be16(0x00A0, 7) + be16(0x0070, 12) + bytes(10) + be16(0x001A, 1, 2, 3)
save("skips.pict", v2(frame, skips + indexed_map(bounds, 8, grey4, rows8)))
# Long text and a region of its size word alone, which ImageMagick reads otherwise.
text = be16(0x0081, 2) + be16(0x0028) + bytes(4) + b"\x03abc"
save("skips_text.pict", v2(frame, text + indexed_map(bounds, 8, grey4, rows8)))

# Unsupported: a destination wider than the source, and vector drawing only.
save("scaled.pict", v2(frame, indexed_map(bounds, 8, grey4, rows8, destination=(0, 0, 6, 20))))
save("vector.pict", v2(frame, be16(0x0030) + rect(1, 1, 4, 4) + be16(0x0031) + rect(1, 1, 4, 4)))
# A device table (top flag bit): entries land at their positions.
device = [(0x1111, 0x2222, 0x3333), (0x4444, 0x5555, 0x6666)]
dev = be16(0x0098, 0x8002) + pixmap_record((0, 0, 1, 2), 8) + struct.pack(">I", 0) + be16(0x8000, 1)
dev += be16(9, *device[0]) + be16(9, *device[1]) + rect(0, 0, 1, 2) * 2 + be16(0) + bytes([0, 1])
save("device_table.pict", v2((0, 0, 1, 2), dev))
