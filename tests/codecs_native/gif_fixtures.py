#!/usr/bin/python3
"""Makes the GIF fixtures of the native codec tests in a folder.

Run with Debian's Python (PIL). Files come from ImageMagick, netpbm's
pamtogif and PIL. The variants no tool writes on request (a local table of
4 entries behind a global one of 256, a table that fills without a clear
code, graphic control and application blocks placed by hand) are coded
here by a plain LZW coder; the tests check them against giftopnm too.
"""
import shutil
import struct

from PIL import Image

from fixture_folder import out, path, run  # noqa: F401


W, H = 61, 43
rgb = Image.new("RGB", (W, H))
rgb.putdata([((x * 7) % 256, (y * 11) % 256, ((x + y) * 5) % 256) for y in range(H) for x in range(W)])
p256 = rgb.quantize(200)
p256.convert("RGB").save(path("src256.ppm"))
for height in (10, 3):
    p256.crop((0, 0, W, height)).convert("RGB").save(path("src256_h%d.ppm" % height))

if shutil.which("convert"):
    run("convert src256.ppm GIF:im_plain.gif")
    run("convert src256.ppm -interlace GIF GIF:im_interlaced.gif")
    run("convert src256_h10.ppm -interlace GIF GIF:im_interlaced_h10.gif")
    run("convert src256_h3.ppm -interlace GIF GIF:im_interlaced_h3.gif")
    run("convert src256.ppm -transparent 'rgb(0,0,0)' -fuzz 30%% GIF:im_transparent.gif")
    run("convert src256.ppm -alpha set -fill none -draw 'rectangle 5,5 20,20' GIF:im_alpha.gif")
if shutil.which("pamtogif"):
    run("pamtogif src256.ppm > nb_plain.gif")
    run("pamtogif -interlace src256.ppm > nb_interlaced.gif")
    run("pamtogif -transparent=rgb:00/00/00 src256.ppm > nb_transparent.gif")
p256.save(path("pil.gif"))
p256.save(path("pil_interlaced.gif"), interlace=True)


def lzw(indexes, minimum, clear_when_full=True):
    """LZW codes of a GIF image, least significant bit first, in sub-blocks."""
    clear, end = 1 << minimum, (1 << minimum) + 1
    bits, count, data = 0, 0, bytearray()

    def put(code, size):
        nonlocal bits, count
        bits |= code << count
        count += size
        while count >= 8:
            data.append(bits & 255)
            bits >>= 8
            count -= 8

    table = {}
    size = minimum + 1
    nxt = end + 1
    put(clear, size)
    current = bytes([indexes[0]])
    for value in indexes[1:]:
        grown = current + bytes([value])
        if grown in table:
            current = grown
            continue
        put(table[current] if len(current) > 1 else current[0], size)
        if nxt < 4096:
            table[grown] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        elif clear_when_full:
            put(clear, size)
            table, size, nxt = {}, minimum + 1, end + 1
        current = bytes([value])
    put(table[current] if len(current) > 1 else current[0], size)
    put(end, size)
    if count:
        data.append(bits & 255)
    blocks = bytearray([minimum])
    for at in range(0, len(data), 255):
        piece = data[at:at + 255]
        blocks += bytes([len(piece)]) + piece
    return bytes(blocks + b"\0")


def gif(name, width, height, indexes, global_table=None, local_table=None, before=b"", minimum=8,
        clear_when_full=True, interlaced=False):
    screen = struct.pack("<HHBBB", width, height, 0, 0, 0)
    header = bytearray(b"GIF89a" + screen)
    if global_table:
        header[10] = 0x80 | (len(global_table).bit_length() - 2)
        header += b"".join(bytes(c) for c in global_table)
    descriptor = struct.pack("<BHHHHB", 0x2C, 0, 0, width, height, 0)
    descriptor = bytearray(descriptor)
    if interlaced:
        descriptor[9] |= 0x40
    if local_table:
        descriptor[9] = 0x80 | (len(local_table).bit_length() - 2)
        descriptor += b"".join(bytes(c) for c in local_table)
    with open(path(name), "wb") as f:
        f.write(bytes(header) + before + bytes(descriptor) + lzw(indexes, minimum, clear_when_full) + b"\x3b")


ramp = [(i, 255 - i, (i * 3) % 256) for i in range(256)]
four = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (250, 250, 250)]
gif("local4.gif", 17, 9, [(x + y) % 4 for y in range(9) for x in range(17)], ramp, four, minimum=2)
# A noisy picture fills the table several times; without clear codes the
# coder goes on with 12-bit codes and no new entries.
noise = [(x * 31 + y * 17 + (x * y) % 13) % 256 for y in range(120) for x in range(160)]
gif("full_table.gif", 160, 120, noise, ramp, clear_when_full=False)
gif("clear_when_full.gif", 160, 120, noise, ramp)
app = b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00" + b"\x05abcde\x02xy\x00"
transparent = b"\x21\xf9\x04\x01\x00\x00\x07\x00"
opaque = b"\x21\xf9\x04\x00\x00\x00\x07\x00"
small = [(x * 3 + y) % 256 for y in range(5) for x in range(6)]
gif("transparent7.gif", 6, 5, small, ramp, before=app + transparent)
gif("opaque.gif", 6, 5, small, ramp, before=opaque)
gif("transparent_kept.gif", 6, 5, small, ramp, before=transparent + app + opaque)
# Rows stored in file order hold their own number, so the order in which
# they land shows.
for height in (10, 3):
    gif("order_h%d.gif" % height, 4, height, [k for k in range(height) for _ in range(4)], ramp, interlaced=True)
