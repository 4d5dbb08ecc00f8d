#!/usr/bin/python3
"""Makes the CCITT fixtures of the coder tests in a folder.

A page of text, lines and blocks (odd width, so rows end inside a byte) as
PBM; its group 3 code from pbmtog3, and from libtiff (tiffcp -c g3, g3:2d
and g4) with the one strip cut out of the TIFF file as raw code, its bit
order noted in the name.
"""

from PIL import Image, ImageDraw

from fixture_folder import out, path, run  # noqa: F401


W, H = 1001, 150
page = Image.new("1", (W, H), 1)
draw = ImageDraw.Draw(page)
for line in range(6):
    draw.text((10 + line * 7, 5 + line * 20), "CCITT page line %d: the quick brown fox 0123456789" % line, fill=0)
draw.rectangle((700, 10, 990, 60), fill=0)
draw.rectangle((720, 20, 760, 40), fill=1)
draw.line((0, 140, 1000, 100), fill=0, width=3)
for x in range(0, W, 3):
    page.putpixel((x, 145), 0)
page.putpixel((W - 1, 0), 0)
page.save(path("page.pbm"))

run("pbmtog3 -nofixedwidth page.pbm > page_mh.g3")
run("pnmtotiff -miniswhite page.pbm > page.tif")
for name, compression in (("g3", "g3"), ("g3_2d", "g3:2d"), ("g4", "g4")):
    run("tiffcp -c %s -r 100000 page.tif page_%s.tif" % (compression, name))
    try:
        tiff = Image.open(path("page_%s.tif" % name))
        offset = tiff.tag_v2[273]
        count = tiff.tag_v2[279]
        offset = offset[0] if isinstance(offset, tuple) else offset
        count = count[0] if isinstance(count, tuple) else count
        fill = tiff.tag_v2.get(266, 1)
        with open(path("page_%s.tif" % name), "rb") as f:
            f.seek(offset)
            data = f.read(count)
        with open(path("strip_%s_%s.raw" % (name, "msb" if fill == 1 else "lsb")), "wb") as f:
            f.write(data)
    except Exception:
        pass

# CALS files of the page from ImageMagick and GDAL.
run("convert page.pbm CALS:page_im.cal")
run("gdal_translate -q -of CALS page.tif page_gdal.cal")

# An IG4 file of the page: libtiff's group 4 strips of 40 rows, least
# significant bit first, behind the rows and columns, then a header block, the
# strip directory, a block of two raster edits and the trailer.
import struct

run("tiffcp -c g4 -f lsb2msb -r 40 page.tif page_g4_lsb.tif")
try:
    tiff = Image.open(path("page_g4_lsb.tif"))
    offsets = list(tiff.tag_v2[273])
    counts = list(tiff.tag_v2[279])
    with open(path("page_g4_lsb.tif"), "rb") as f:
        raw = f.read()
    strips = [raw[o:o + c] for o, c in zip(offsets, counts)]
    data = struct.pack(">HH", H, W)
    strip_offsets = []
    for strip in strips:
        strip_offsets.append(len(data))
        data += strip
    end = len(data)
    header_at = len(data)
    data += struct.pack("<IHHddddd", 0, H, W, 100.0, 200.0, 2.0, 300.0, 90.0) + struct.pack("<IhhH", 0, 1, 0, 0x0101)
    data += bytes(208 - (len(data) - header_at))
    directory_at = len(data)
    data += struct.pack("<hhI", len(strips), 40, 0) + b"".join(struct.pack("<i", o) for o in strip_offsets)
    data += bytes(1032 - (len(data) - directory_at))
    edits_at = len(data)
    rectangle = struct.pack("<bBhI", 0, 4, 0, 0) + struct.pack("<6d", 1, 2, 3, 4, 0, 0) + bytes(112)
    circle = struct.pack("<bBhI", 2, 0, 0, 0) + struct.pack("<6d", 5, 6, 7, 0, 0, 0) + bytes(112)
    data += rectangle + circle
    entries = [(1, 5, 0, 0, end), (2, 0, 0, header_at, 208), (3, 0, 0, directory_at, 1032), (5, 0, 2, edits_at, 336)]
    trailer = bytes(8) + bytes([0x1A, 0x1A, 0x55, 0x64, 0x73, 0x82, 0x43, 0x4A]) + bytes(6)
    trailer += struct.pack("<h", len(entries))
    for kind, file_kind, records, offset, size in entries:
        trailer += struct.pack("<hhhhii", kind, file_kind, 0, records, offset, size)
    trailer += bytes(344 - len(trailer))
    with open(path("page.ig4"), "wb") as f:
        f.write(data + trailer)
except Exception:
    pass
