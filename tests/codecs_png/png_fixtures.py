# Makes the PNG fixtures of the codec tests with independent writers
# (netpbm's pnmtopng, ImageMagick, PIL, and PNG files put together chunk by
# chunk here), and beside each the rows the codec must deliver for it:
# bitonal rows packed with a set bit black, gray rows one byte, palette rows
# one index, RGB rows red, green, blue, alpha; samples of low depths scaled
# to eight bits, sixteen-bit samples cut to their high byte.
#   python3 png_fixtures.py <folder>
import os
import random
import struct
import subprocess
import sys
import zlib

from PIL import Image

folder = sys.argv[1]
random.seed(40)
manifest = []


def path(name):
    return os.path.join(folder, name)


def level(sample, depth):
    if depth == 16:
        return sample >> 8
    return sample * 255 // ((1 << depth) - 1)


def bitonal_rows(rows, width):
    out = b""
    for row in rows:
        packed = bytearray((width + 7) // 8)
        for x, sample in enumerate(row):
            if sample == 0:
                packed[x // 8] |= 0x80 >> (x % 8)
        out += bytes(packed)
    return out


def expect(name, color_type, depth, width, height, rows, interlaced=0):
    """rows: per row a list of pixels, each a tuple of samples at depth."""
    data = b""
    if color_type == 0 and depth == 1:
        data = bitonal_rows([[p[0] for p in row] for row in rows], width)
    else:
        for row in rows:
            for p in row:
                if color_type == 3:
                    data += bytes([p[0]])
                elif color_type in (0, 4):
                    data += bytes([level(p[0], depth)])
                elif color_type == 2:
                    data += bytes([level(s, depth) for s in p[:3]]) + b"\xff"
                else:
                    data += bytes([level(s, depth) for s in p[:4]])
    open(path(name + ".rows"), "wb").write(data)
    manifest.append("%s %d %d %d %d %d" % (name, width, height, color_type, depth, interlaced))


def random_rows(width, height, channels, depth):
    top = (1 << depth) - 1
    return [[tuple(random.randint(0, top) for _ in range(channels)) for _ in range(width)] for _ in range(height)]


def write_pam(name, width, height, rows, depth, tupltype):
    channels = len(rows[0][0])
    maxval = (1 << depth) - 1
    header = "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n" % (
        width, height, channels, maxval, tupltype)
    packing = ">H" if depth > 8 else ">B"
    body = b"".join(struct.pack(packing, s) for row in rows for p in row for s in p)
    open(path(name), "wb").write(header.encode() + body)


def write_pnm(name, width, height, rows, depth):
    channels = len(rows[0][0])
    maxval = (1 << depth) - 1
    magic = "P5" if channels == 1 else "P6"
    packing = ">H" if depth > 8 else ">B"
    body = b"".join(struct.pack(packing, s) for row in rows for p in row for s in p)
    open(path(name), "wb").write(("%s\n%d %d\n%d\n" % (magic, width, height, maxval)).encode() + body)


def write_pbm(name, width, height, rows):
    # PBM stores black as 1; the rows hold PNG samples, white 1.
    body = bitonal_rows([[p[0] for p in row] for row in rows], width)
    open(path(name), "wb").write(("P4\n%d %d\n" % (width, height)).encode() + body)


def pnmtopng(source, target, *options):
    with open(path(target), "wb") as out:
        subprocess.run(["pnmtopng", "-force", *options, path(source)], stdout=out, stderr=subprocess.DEVNULL, check=True)


def magick(source, target, *options):
    subprocess.run(["convert", path(source), *options, path(target)], check=True)


# netpbm: low-depth gray, sixteen-bit gray and RGB, interlaced files, a key colour, gamma, texts.
for depth in (2, 4, 16):
    rows = random_rows(13, 5, 1, depth)
    write_pnm("gray%d.pgm" % depth, 13, 5, rows, depth)
    pnmtopng("gray%d.pgm" % depth, "gray%d.png" % depth)
    expect("gray%d" % depth, 0, depth, 13, 5, rows)
rows = random_rows(11, 4, 3, 16)
write_pnm("rgb16.ppm", 11, 4, rows, 16)
pnmtopng("rgb16.ppm", "rgb16.png")
expect("rgb16", 2, 16, 11, 4, rows)

for name, channels, depth in (("gray8i", 1, 8), ("rgb8i", 3, 8), ("gray2i", 1, 2)):
    rows = random_rows(37, 29, channels, depth)
    write_pnm(name + ".pnm", 37, 29, rows, depth)
    pnmtopng(name + ".pnm", name + ".png", "-interlace")
    pnmtopng(name + ".pnm", name + "p.png")
    color_type = 0 if channels == 1 else 2
    expect(name, color_type, depth, 37, 29, rows, 1)
    expect(name + "p", color_type, depth, 37, 29, rows, 0)
rows = random_rows(37, 29, 1, 1)
write_pbm("gray1i.pbm", 37, 29, rows)
pnmtopng("gray1i.pbm", "gray1i.png", "-interlace")
expect("gray1i", 0, 1, 37, 29, rows, 1)

# A key colour: pure red becomes transparent.
rows = random_rows(9, 6, 3, 8)
rows[2][3] = rows[4][0] = (255, 0, 0)
write_pnm("keyed.ppm", 9, 6, rows, 8)
pnmtopng("keyed.ppm", "keyed.png", "-transparent", "=rgb:ff/00/00")
data = bytearray()
for row in rows:
    for p in row:
        data += bytes(p) + (b"\x00" if p == (255, 0, 0) else b"\xff")
open(path("keyed.rows"), "wb").write(bytes(data))
manifest.append("keyed 9 6 2 8 0")

# Low-depth gray with a key: still one gray byte a pixel.
rows = random_rows(21, 3, 1, 2)
write_pnm("graykey.pgm", 21, 3, rows, 2)
pnmtopng("graykey.pgm", "graykey.png", "-transparent", "=rgb:aa/aa/aa")
expect("graykey", 0, 2, 21, 3, rows)

# A file gamma of 1.0 is corrected for a display of gamma 2.2.
rows = random_rows(16, 4, 1, 8)
write_pnm("gamma.pgm", 16, 4, rows, 8)
pnmtopng("gamma.pgm", "gamma.png", "-gamma", "1.0")
open(path("gamma.samples"), "wb").write(bytes(p[0] for row in rows for p in row))

open(path("texts.txt"), "w").write("Title A title\nWarning Mind the step\nOwnKeyword kept as a title\n")
pnmtopng("gray4.pgm", "texts.png", "-text", path("texts.txt"))
pnmtopng("gray4.pgm", "ztexts.png", "-ztxt", path("texts.txt"))

# PIL: bitonal, eight-bit gray, gray with alpha, RGB, RGBA and palettes of every depth.
def pil(name, mode, color_type, depth, width, height, **options):
    channels = {"1": 1, "L": 1, "LA": 2, "RGB": 3, "RGBA": 4, "P": 1}[mode]
    sample_depth = depth if mode in ("1", "P") else 8
    rows = random_rows(width, height, channels, sample_depth)
    image = Image.new(mode, (width, height))
    if mode == "1":
        image.putdata([255 if p[0] else 0 for row in rows for p in row])
    elif mode == "P":
        image.putpalette([random.randint(0, 255) for _ in range(3 << depth)])
        image.putdata([p[0] for row in rows for p in row])
    elif channels == 1:
        image.putdata([p[0] for row in rows for p in row])
    else:
        image.putdata([p for row in rows for p in row])
    image.save(path(name + ".png"), "PNG", **options)
    expect(name, color_type, depth, width, height, rows)
    if mode == "P":
        open(path(name + ".palette"), "wb").write(bytes(image.getpalette()[: 3 << depth]))


pil("gray1", "1", 0, 1, 21, 5)
pil("gray8", "L", 0, 8, 13, 5)
pil("graya8", "LA", 4, 8, 13, 5)
pil("rgb8", "RGB", 2, 8, 13, 5)
pil("rgba8", "RGBA", 6, 8, 13, 5)
for depth in (1, 2, 4, 8):
    pil("palette%d" % depth, "P", 3, depth, 19, 5, bits=depth)

# ImageMagick: sixteen-bit gray with alpha and RGBA.
for name, channels, tupltype, color_type in (("graya16", 2, "GRAYSCALE_ALPHA", 4), ("rgba16", 4, "RGB_ALPHA", 6)):
    rows = random_rows(10, 4, channels, 16)
    write_pam(name + ".pam", 10, 4, rows, 16, tupltype)
    magick(name + ".pam", name + ".png", "-define", "png:bit-depth=16", "-define", "png:color-type=%d" % color_type)
    expect(name, color_type, 16, 10, 4, rows)


# Chunks put together here, for what the tools above do not write.
def chunk(kind, data=b""):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def raw_png(width, height, depth, color_type, rows, chunks=(), interlace=0, compression=0, filter_method=0,
            idat_size=1 << 20):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color_type, compression, filter_method, interlace)
    scanlines = b"".join(b"\x00" + row for row in rows)
    data = zlib.compress(scanlines)
    idats = b"".join(chunk(b"IDAT", data[at:at + idat_size]) for at in range(0, len(data), idat_size))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + b"".join(chunks) + idats + chunk(b"IEND")


def save(name, data):
    open(path(name), "wb").write(data)


gray_rows = [bytes([x * 16 for x in range(4)]) for _ in range(2)]
save("chunks_gray.png", raw_png(4, 2, 8, 0, gray_rows, [
    chunk(b"gAMA", struct.pack(">I", 45455)),
    chunk(b"pHYs", struct.pack(">IIB", 2834, 5669, 1)),
    chunk(b"sBIT", bytes([5])),
    chunk(b"bKGD", struct.pack(">H", 200)),
    chunk(b"tRNS", struct.pack(">H", 32)),
    chunk(b"oFFs", struct.pack(">iiB", 120, 340, 1)),
    chunk(b"sCAL", b"\x01" + b"0.25\x000.5"),
    chunk(b"tEXt", b"Warning\x00Keep dry"),
    chunk(b"tEXt", b"Made up\x00Any text"),
    chunk(b"zTXt", b"Software\x00\x00" + zlib.compress(b"Some writer")),
    chunk(b"iTXt", b"Comment\x00\x00\x00\x00\x00Not read"),
]))
rgb_rows = [bytes([10, 20, 30, 40, 50, 60]) for _ in range(2)]
save("chunks_rgb.png", raw_png(2, 2, 8, 2, rgb_rows, [
    chunk(b"sRGB", bytes([2])),
    chunk(b"pHYs", struct.pack(">IIB", 3, 2, 0)),
    chunk(b"bKGD", struct.pack(">HHH", 12, 34, 56)),
    chunk(b"tRNS", struct.pack(">HHH", 40, 50, 60)),
]))
save("chunks_palette.png", raw_png(3, 1, 8, 3, [bytes([0, 1, 2])], [
    chunk(b"PLTE", bytes([1, 2, 3, 4, 5, 6, 7, 8, 9])),
    chunk(b"tRNS", bytes([0, 128])),
    chunk(b"bKGD", bytes([2])),
    chunk(b"hIST", struct.pack(">HHH", 1, 1, 1)),
]))
save("chunks_none.png", raw_png(2, 1, 8, 6, [bytes(8)]))
save("filter1.png", raw_png(2, 1, 8, 0, [bytes(2)], filter_method=1))
save("compression1.png", raw_png(2, 1, 8, 0, [bytes(2)], compression=1))
good = raw_png(2, 1, 8, 0, [bytes(2)])
save("badcrc.png", good[:29] + bytes([good[29] ^ 0xFF]) + good[30:])
save("headeronly.png", good[:33])
# Image data cut short, plain and interlaced.
noise = [bytes(random.randint(0, 255) for _ in range(192)) for _ in range(64)]
big = raw_png(64, 64, 8, 2, noise, idat_size=1000)
save("short.png", big[:len(big) // 2])
big = raw_png(64, 64, 8, 2, noise, interlace=1, idat_size=1000)
save("shorti.png", big[:len(big) // 2])
# A text chunk longer than an ancillary chunk may be.
save("bigtext.png", raw_png(2, 1, 8, 0, [bytes(2)], [chunk(b"tEXt", b"Comment\x00" + b"x" * 8000000)]))
# A header that asks for a million by a million interlaced RGBA pixels.
save("huge.png", raw_png(1000000, 1000000, 8, 6, [], interlace=1))

open(path("cases.txt"), "w").write("\n".join(manifest) + "\n")
