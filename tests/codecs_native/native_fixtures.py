#!/usr/bin/python3
"""Makes the BMP, PCX and Targa fixtures of the native codec tests in a folder.

Run with Debian's Python (PIL). Files come from ImageMagick, netpbm and PIL;
the few variants no tool writes (4-bit run-length rows, move codes, rows
stored top row first, hand-made Targa packets) are put together byte by byte
here. Tools that are missing leave their files out; the tests skip those.
"""
import shutil
import struct

from PIL import Image

from fixture_folder import out, path, run  # noqa: F401


W, H = 37, 23  # odd sizes: every row is padded


def pattern():
    im = Image.new("RGB", (W, H))
    im.putdata([((x * 7) % 256, (y * 11) % 256, ((x + y) * 5) % 256) for y in range(H) for x in range(W)])
    return im


rgb = pattern()
rgb.save(path("src.ppm"))
gray = rgb.convert("L")
gray.save(path("src.pgm"))
mono = gray.point(lambda v: 255 if v > 100 else 0).convert("1")
mono.save(path("src.pbm"))
p16 = rgb.quantize(16)
p16.convert("RGB").save(path("src16.ppm"))
p256 = rgb.quantize(200)
p256.convert("RGB").save(path("src256.ppm"))

# BMP ---------------------------------------------------------------------
if shutil.which("convert"):
    run("convert src.ppm BMP3:im3_24.bmp")
    run("convert src.ppm im_v5.bmp")
    run("convert src256.ppm -type Palette -compress RLE BMP3:im_rle8.bmp")
    run("convert src.ppm -define bmp:subtype=RGB565 im_565.bmp")
    run("convert src.ppm -define bmp:subtype=RGB555 im_555.bmp")
if shutil.which("ppmtobmp"):
    run("ppmtobmp -bpp=1 src.pbm > nb_1.bmp")
    run("ppmtobmp -bpp=4 src16.ppm > nb_4.bmp")
    run("ppmtobmp -bpp=8 src256.ppm > nb_8.bmp")
    run("ppmtobmp -bpp=8 src.pgm > nb_8gray.bmp")
    run("ppmtobmp -bpp=24 src.ppm > nb_24.bmp")
    run("ppmtobmp -os2 -bpp=8 src256.ppm > nb_os2_8.bmp")
    run("ppmtobmp -os2 -bpp=24 src.ppm > nb_os2_24.bmp")
mono.save(path("pil_1.bmp"))
gray.save(path("pil_L.bmp"))
p256.save(path("pil_P.bmp"))
rgb.save(path("pil_rgb.bmp"))
rgba = rgb.copy()
rgba.putalpha(200)
rgba.save(path("pil_rgba.bmp"))


def bmp(name, width, height, bits, compression, palette, data, colors_used=None):
    """A BMP file with a 40-byte information header; height may be negative."""
    colors = len(palette) if colors_used is None else colors_used
    offset = 54 + 4 * len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(data), 2835, 2835, colors, 0)
    head = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    pal = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    with open(path(name), "wb") as f:
        f.write(head + info + pal + data)


pal16 = [(i * 16, 255 - i * 16, (i * 40) % 256) for i in range(16)]
# 4-bit run-length rows, 9 x 4: runs, odd literal runs with their pads, a run
# that ends exactly at the row's end followed by its end of line.
rle4 = bytes([
    9, 0x12, 0, 0,                          # row 0: 1 2 1 2 1 2 1 2 1
    0, 5, 0x34, 0x56, 0x70, 0, 4, 0x89, 0, 0,  # row 1: literal 3 4 5 6 7, pad; run 8 9 8 9
    0, 3, 0xAB, 0xC0, 6, 0xDE, 0, 0,        # row 2: literal A B C, no pad; run D E D E D E
    2, 0xFF, 0, 9, 0x12, 0x34, 0x56, 0x78, 0x90, 0, 0, 1,  # row 3: run F F, then literal of 9 cut by the row
])
bmp("hand_rle4.bmp", 9, 4, 4, 2, pal16, rle4)
pal256 = [((i * 3) % 256, (i * 5) % 256, (i * 7) % 256) for i in range(256)]
# 8-bit run-length rows with a move code: the pixels passed over are index 0.
rle8_delta = bytes([
    3, 10, 0, 2, 2, 1, 2, 20, 0, 0,  # row 0: 10 10 10, move right 2 and up 1; row 1 from column 5: 20 20
    1, 30, 0, 0,                     # row 2: 30
    0, 3, 40, 41, 42, 0, 0, 1,       # row 3: literal 40 41 42, pad; end of picture
])
bmp("hand_rle8_delta.bmp", 8, 4, 8, 1, pal256, rle8_delta)
# Rows stored top row first.
top_rows = b"".join(bytes([(x * 3 + y * 50) % 256 for x in range(6)]) + b"\0\0" for y in range(3))
bmp("hand_topdown.bmp", 6, -3, 8, 0, pal256, top_rows)
# 16 bits without bit fields: 5-5-5; 0x7FFF is white.
rows555 = b"".join(struct.pack("<4H", 0x7FFF, 0x7C00, 0x03E0, 0x001F) for _ in range(2))
bmp("hand_555.bmp", 4, 2, 16, 0, [], rows555)

# PCX ---------------------------------------------------------------------
if shutil.which("ppmtopcx"):
    run("ppmtopcx -8bit src256.ppm > nb_8.pcx")
    run("ppmtopcx -24bit src.ppm > nb_24.pcx")
    run("ppmtopcx -planes=1 src.pbm > nb_1.pcx")
    run("ppmtopcx -planes=4 src16.ppm > nb_4planes.pcx")
    run("ppmtopcx -packed src16.ppm > nb_4packed.pcx")
if shutil.which("convert"):
    run("convert src.ppm PCX:im_24.pcx")
    run("convert src256.ppm -type Palette PCX:im_8.pcx")
mono.save(path("pil_1.pcx"))
gray.save(path("pil_L.pcx"))
p256.save(path("pil_P.pcx"))
rgb.save(path("pil_rgb.pcx"))

# Targa -------------------------------------------------------------------
if shutil.which("ppmtotga"):
    run("ppmtotga -rgb -norle src.ppm > nb_24.tga")
    run("ppmtotga -rgb src.ppm > nb_24rle.tga")
    run("ppmtotga -cmap -norle src256.ppm > nb_cmap.tga")
    run("ppmtotga -cmap src256.ppm > nb_cmaprle.tga")
    run("ppmtotga -mono -norle src.pgm > nb_mono.tga")
    run("ppmtotga -mono src.pgm > nb_monorle.tga")
if shutil.which("convert"):
    run("convert src.ppm TGA:im_24.tga")
    run("convert src.ppm -compress RLE TGA:im_24rle.tga")
rgb.save(path("pil_rgb.tga"))
rgb.save(path("pil_rgbrle.tga"), compression="tga_rle")
rgba.save(path("pil_rgba.tga"))
gray.save(path("pil_L.tga"))
p256.save(path("pil_P.tga"))


def tga(name, image_type, width, height, depth, descriptor, data, cmap=b"", cmap_len=0, cmap_bits=0, footer=False):
    head = struct.pack("<BBBHHBHHHHBB", 0, 1 if cmap_len else 0, image_type, 0, cmap_len, cmap_bits, 0, 0, width,
                       height, depth, descriptor)
    tail = struct.pack("<II", 0, 0) + b"TRUEVISION-XFILE.\0" if footer else b""
    with open(path(name), "wb") as f:
        f.write(head + cmap + data + tail)


# 16 bits, run-length packets across rows: a run of 10 in rows of 4.
packets = bytes([0x89]) + struct.pack("<H", 0x0421) + bytes([0x01]) + struct.pack("<2H", 0x7FFF, 0x7C00)
tga("hand_16rle.tga", 10, 4, 3, 16, 0x20, packets)
# Top-right origin, 32 bits with alpha, raw, with the footer.
px32 = b"".join(bytes((x * 40, y * 60, 100, 50 + x)) for y in range(2) for x in range(3))
tga("hand_32_topright.tga", 2, 3, 2, 32, 0x38, px32, footer=True)
